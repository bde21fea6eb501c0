/*
 * Pins the form of SysErrorText results: known codes keep the trailing CR LF, unknown ones give an
 * empty string.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "errors.hpp"

namespace {

TEST(SysErrorText, KnownCodesCarryTheSystemLineEnd) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                     ERROR_SERVICE_DOES_NOT_EXIST, ERROR_SERVICE_EXISTS}) {
    const std::string text = Orin::SysErrorText(code);
    // Must stop the test here: on a shorter text, size() - 2 could wrap and make substr throw.
    ASSERT_GE(text.size(), 3u) << code;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << code;
    EXPECT_EQ(text.find('\0'), std::string::npos) << code;
  }
}

TEST(SysErrorText, UnknownCodeGivesEmptyText) {
  EXPECT_EQ(Orin::SysErrorText(0x2FFFFFFFu), "");
  EXPECT_EQ(Orin::SysErrorText(0xFFFFFFFFu), "");
}

}  // namespace
