// SMS-STATUS-REPORT PDUs for the tests, written field by field.
#pragma once

#include <cstdio>
#include <string>

namespace telvane::test {

struct ReportPdu {
    std::string smsc = "00";      // service-centre field, hex as written
    unsigned first = 0x06;        // TP-MTI 10, TP-MMS
    unsigned mr = 0;              // TP-MR
    std::string ra = "8613912345678";
    unsigned ra_type = 0x91;      // TP-RA type of address
    std::string scts = "61121610153032";  // 14 semi-octet digits as read: yymmddhhmmss and zone
    std::string dt = "61121610154532";
    unsigned st = 0;              // TP-ST
    std::string tail;             // TP-PI and what follows, hex as written
};

inline std::string octet_hex(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Digits as semi-octets: each pair swapped, an odd last one completed by F.
inline std::string semi_octets(std::string digits) {
    if (digits.size() % 2 != 0) digits += 'F';
    std::string out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out += digits[i + 1];
        out += digits[i];
    }
    return out;
}

inline std::string report_hex(const ReportPdu &p) {
    std::string ra_digits;
    for (char c : p.ra) ra_digits += c == '*' ? 'A' : c == '#' ? 'B' : c;
    return p.smsc + octet_hex(p.first) + octet_hex(p.mr) + octet_hex(static_cast<unsigned>(p.ra.size())) +
           octet_hex(p.ra_type) + semi_octets(ra_digits) + semi_octets(p.scts) + semi_octets(p.dt) + octet_hex(p.st) +
           p.tail;
}

}  // namespace telvane::test
