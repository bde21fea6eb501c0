// SMS-DELIVER PDUs written the plain way for the tests of the long-message
// receiver: fields given one by one, septets packed bit by bit after the
// header's fill bits. Independent of the library's codecs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telvane::test {

struct Deliver {
    std::string sender = "8613912345678";  // digits; or the name when alnum
    int type = 0x91;                       // TON/NPI octet (0xD0 alphanumeric)
    int dcs = 0x00;
    int pid = 0x00;
    std::string scts = "24010512345300";   // 14 semi-octet digits as written (yyMMddhhmmsszz)
    std::vector<std::uint8_t> udh;         // information elements, without the length octet
    std::vector<std::uint16_t> units;      // septets, UTF-16 units or octets
    std::string smsc = "0891683108200505F0";
};

inline std::vector<std::uint8_t> concat8(int ref, int count, int seq) {
    return {0x00, 0x03, static_cast<std::uint8_t>(ref), static_cast<std::uint8_t>(count),
            static_cast<std::uint8_t>(seq)};
}
inline std::vector<std::uint8_t> concat16(int ref, int count, int seq) {
    return {0x08, 0x04, static_cast<std::uint8_t>(ref >> 8), static_cast<std::uint8_t>(ref),
            static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(seq)};
}

inline void put_octet(std::string &out, unsigned v) {
    static const char d[] = "0123456789ABCDEF";
    out += d[v >> 4 & 0xF];
    out += d[v & 0xF];
}

// Septets packed LSB first into octets, starting bit_offset bits in.
inline std::vector<std::uint8_t> pack_septets(const std::vector<std::uint16_t> &s, std::size_t bit_offset) {
    std::vector<bool> bits(bit_offset, false);
    for (std::uint16_t c : s)
        for (int b = 0; b < 7; ++b) bits.push_back((c >> b & 1) != 0);
    std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | 1u << (i % 8));
    return out;
}

inline bool is_septets(int dcs) { return (dcs & 0xCC) == 0x00 || (dcs & 0xF4) == 0xF0; }

inline std::string build_deliver(const Deliver &d) {
    std::string out = d.smsc;
    put_octet(out, d.udh.empty() ? 0x04 : 0x44);  // SMS-DELIVER, TP-MMS; TP-UDHI with a header
    if (d.type == 0xD0) {
        // Alphanumeric: the name's septets (plain ASCII letters and digits here).
        std::vector<std::uint16_t> s(d.sender.begin(), d.sender.end());
        const auto packed = pack_septets(s, 0);
        put_octet(out, static_cast<unsigned>((s.size() * 7 + 3) / 4));
        put_octet(out, 0xD0);
        for (auto o : packed) put_octet(out, o);
    } else {
        put_octet(out, static_cast<unsigned>(d.sender.size()));
        put_octet(out, static_cast<unsigned>(d.type));
        std::string digits = d.sender;
        if (digits.size() % 2) digits += 'F';
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            out += digits[i + 1];
            out += digits[i];
        }
    }
    put_octet(out, static_cast<unsigned>(d.pid));
    put_octet(out, static_cast<unsigned>(d.dcs));
    for (std::size_t i = 0; i < 14; i += 2) {
        out += d.scts[i + 1];
        out += d.scts[i];
    }
    std::vector<std::uint8_t> header;
    if (!d.udh.empty()) {
        header.push_back(static_cast<std::uint8_t>(d.udh.size()));
        header.insert(header.end(), d.udh.begin(), d.udh.end());
    }
    std::vector<std::uint8_t> ud = header;
    std::size_t udl;
    if (is_septets(d.dcs)) {
        const std::size_t header_septets = (header.size() * 8 + 6) / 7;
        const auto packed = pack_septets(d.units, header_septets * 7);
        for (std::size_t i = header.size(); i < packed.size(); ++i) ud.push_back(packed[i]);
        udl = header_septets + d.units.size();
    } else if ((d.dcs & 0x0C) == 0x08 || (d.dcs & 0xF0) == 0xE0) {
        for (auto u : d.units) {
            ud.push_back(static_cast<std::uint8_t>(u >> 8));
            ud.push_back(static_cast<std::uint8_t>(u));
        }
        udl = ud.size();
    } else {
        for (auto u : d.units) ud.push_back(static_cast<std::uint8_t>(u));
        udl = ud.size();
    }
    put_octet(out, static_cast<unsigned>(udl));
    for (auto o : ud) put_octet(out, o);
    return out;
}

// Septets of plain ASCII text whose characters share their code with the
// default alphabet (letters, digits, space and . , ! ?).
inline std::vector<std::uint16_t> ascii_septets(const std::string &s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint16_t> utf16(const std::u16string &s) { return {s.begin(), s.end()}; }

}  // namespace telvane::test
