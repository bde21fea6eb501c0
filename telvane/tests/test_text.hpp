// Small text builders shared by the unit tests and the modem tests.
#pragma once

#include <string>

#include "kivo_test/hex.hpp"

namespace telvane::test {

inline std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Bytes as hexadecimal text, two uppercase digits each (as in a PDU).
inline std::string to_hex(const std::string &s) { return kivo_test::hexOf(s); }

}  // namespace telvane::test
