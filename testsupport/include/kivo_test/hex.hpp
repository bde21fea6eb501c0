// Bytes as hexadecimal text, two uppercase digits each (as in a PDU or a
// program's hex-encoded report).
#pragma once

#include <string>

namespace kivo_test {

inline std::string hexOf(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace kivo_test
