// Small text builders shared by the unit tests and the modem tests.
#pragma once

#include <string>

#include "kivo_test/hex.hpp"

namespace telvane::test {

// Characters that test the cut of long texts (UTF-8).
inline const std::string kEuro = "\xE2\x82\xAC";           // GSM 7-bit extension table: two septets
inline const std::string kZhong = "\xE4\xB8\xAD";          // U+4E2D, one UCS-2 unit
inline const std::string kGrin = "\xF0\x9F\x98\x80";      // U+1F600, a surrogate pair
// Every character of the extension table (form feed ^ { } \ [ ~ ] | euro).
inline const char *const kExtensions[] = {"\f", "^", "{", "}", "\\", "[", "~", "]", "|", "\xE2\x82\xAC"};

inline std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Bytes as hexadecimal text, two uppercase digits each (as in a PDU).
inline std::string to_hex(const std::string &s) { return kivo_test::hexOf(s); }

}  // namespace telvane::test
