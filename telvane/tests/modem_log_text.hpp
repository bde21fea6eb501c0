// The text= fields of the simulated modem's log back to bytes.
#pragma once

#include <string>

namespace telvane::test {

// Reverse of the modem's escaping: \n \r \t \\ \xNN; anything else literal.
inline std::string unescape(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        if (n == 'n') out += '\n';
        else if (n == 'r') out += '\r';
        else if (n == 't') out += '\t';
        else if (n == '\\') out += '\\';
        else if (n == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += '\\';
            out += n;
        }
    }
    return out;
}

}  // namespace telvane::test
