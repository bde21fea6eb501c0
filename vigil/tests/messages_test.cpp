/*
 * Checks the wording of the texts that msg builds for service actions. A table pairs each built
 * text with the full string expected, and one loop compares them, so a change of wording means
 * changing the table as well.
 */
#include <gtest/gtest.h>

#include "messages.hpp"

namespace {

TEST(Messages, ActionTexts) {
  // Carries its own line break; the StopFailed row expects it at the end unchanged, with nothing
  // added after it.
  const std::string sysText = "The system cannot find the file specified.\r\n";
  // The StartFailed row with 4294967295, the largest 32-bit value, needs the number printed as
  // unsigned; as a signed int it would read -1. An empty argument leaves its label standing with
  // nothing after it.
  struct Case {
    std::string built, expected;
  } cases[] = {
      {msg::InstallExists("mysrv"),
       "CSrvApp::_InstallSrv() - the service already exist.\n  service name = mysrv"},
      {msg::NotExist(msg::kRemoveSrv, "mysrv"),
       "CSrvApp::_RemoveSrv() - service dose not exist.\n  servcie name = mysrv"},
      {msg::NotExist(msg::kStartSrv, "mysrv"),
       "CSrvApp::_StartSrv() - service dose not exist.\n  servcie name = mysrv"},
      {msg::NotExist(msg::kStopSrv, ""),
       "CSrvApp::_StopSrv() - service dose not exist.\n  servcie name = "},
      {msg::kAlreadyRunning, "service already running"},
      {msg::kAlreadyStopped, "service already stoped"},
      {msg::InstallFailed(6, "The handle is invalid.\r\n"),
       "CSrvApp::_InstallSrv() - error create service\n"
       "  error number = 6\n  error description = The handle is invalid.\r\n"},
      {msg::OpenFailed(msg::kStartSrv, "s", 5, "Access denied.\r\n"),
       "CSrvApp::_StartSrv() - unable open the service.\n  service name = s\n"
       "  error number = 5\n  error description = Access denied.\r\n"},
      {msg::OpenFailed(msg::kStopSrv, "s", 5, ""),
       "CSrvApp::_StopSrv() - unable open the service.\n  service name = s\n"
       "  error number = 5\n  error description = "},
      {msg::StopFailed("s", 1062, sysText),
       "CSrvApp::_StopSrv() - unable stop the service.\n  service name = s\n"
       "  error number = 1062\n  error description = " + sysText},
      {msg::StartFailed("s", 4294967295u, ""),
       "CSrvApp::_StartSrv() - unable start the service.\n  service name = s\n"
       "  error number = 4294967295\n  error description = "},
      {msg::RemoveFailed(1072, "x\r\n"),
       "CSrvApp::_RemoveSrv() - cannt remove service\n"
       "  error number = 1072\n  error description = x\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

}  // namespace
