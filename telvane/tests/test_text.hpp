// Small text builders shared by the unit tests and the modem tests.
#pragma once

#include <string>

namespace telvane::test {

inline std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Bytes as hexadecimal text, two uppercase digits each (as in a PDU).
inline std::string to_hex(const std::string &s) {
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

}  // namespace telvane::test
