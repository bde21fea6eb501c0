// A plain reading of SMS-SUBMIT PDUs of long texts, written apart from the
// library's encoder: the tests and the fuzz target decode what the encoder
// wrote and put the parts together again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvane::test {

// The default alphabet in UTF-8, one character per code; the escape (0x1B)
// stands as a space here and is handled before the lookup.
inline const std::vector<std::string> &gsm7_chars() {
    static const std::vector<std::string> table = [] {
        const char *const all[128] = {
            "@", "£", "$", "¥", "è", "é", "ù", "ì", "ò", "Ç", "\n", "Ø", "ø", "\r", "Å", "å",
            "Δ", "_", "Φ", "Γ", "Λ", "Ω", "Π", "Ψ", "Σ", "Θ", "Ξ", " ", "Æ", "æ", "ß", "É",
            " ", "!", "\"", "#", "¤", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
            "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
            "¡", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
            "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "Ä", "Ö", "Ñ", "Ü", "§",
            "¿", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
            "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "ä", "ö", "ñ", "ü", "à"};
        return std::vector<std::string>(all, all + 128);
    }();
    return table;
}

// The extension table after an escape; "" for a code without a character.
inline std::string gsm7_extension(unsigned code) {
    switch (code) {
    case 0x0A: return "\f";
    case 0x14: return "^";
    case 0x28: return "{";
    case 0x29: return "}";
    case 0x2F: return "\\";
    case 0x3C: return "[";
    case 0x3D: return "~";
    case 0x3E: return "]";
    case 0x40: return "|";
    case 0x65: return "\xE2\x82\xAC";
    default: return "";
    }
}

inline void append_utf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// What one SMS-SUBMIT says.
struct ReadSubmit {
    bool ok = false;
    std::string why;           // when not ok
    unsigned first_octet = 0;
    std::string destination;   // digits, '+' in front for type 0x91
    unsigned dcs = 0;
    std::vector<std::uint8_t> header;  // user data header without its length octet
    bool has_concat = false;
    bool ref16 = false;  // element 08
    unsigned reference = 0, count = 0, seq = 0;
    std::size_t size = 0;      // septets (escapes counted) or UTF-16 units of the text
    std::string text;          // UTF-8
};

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline bool hex_bytes(const std::string &hex, std::vector<std::uint8_t> &out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

// The text of user data: the header (when udhi) then 7-bit or UCS-2.
// ud holds the user data octets, udl its TP-UDL.
inline bool read_user_data(const std::vector<std::uint8_t> &ud, unsigned udl, bool udhi, bool ucs2, ReadSubmit &r) {
    std::size_t head = 0;
    if (udhi) {
        if (ud.empty() || ud[0] + 1u > ud.size()) return (r.why = "header length", false);
        head = ud[0] + 1u;
        r.header.assign(ud.begin() + 1, ud.begin() + static_cast<std::ptrdiff_t>(head));
        for (std::size_t i = 0; i + 1 < r.header.size();) {
            unsigned iei = r.header[i], len = r.header[i + 1];
            if (i + 2 + len > r.header.size()) return (r.why = "element length", false);
            if (iei == 0x00 && len == 3) {
                r.has_concat = true;
                r.reference = r.header[i + 2];
                r.count = r.header[i + 3];
                r.seq = r.header[i + 4];
            } else if (iei == 0x08 && len == 4) {  // 16-bit reference
                r.has_concat = r.ref16 = true;
                r.reference = r.header[i + 2] << 8 | r.header[i + 3];
                r.count = r.header[i + 4];
                r.seq = r.header[i + 5];
            }
            i += 2 + len;
        }
    }
    if (ucs2) {
        if (udl != ud.size() || (udl - head) % 2 != 0) return (r.why = "UCS-2 length", false);
        std::vector<std::uint16_t> units;
        for (std::size_t i = head; i < ud.size(); i += 2) units.push_back(static_cast<std::uint16_t>(ud[i] << 8 | ud[i + 1]));
        r.size = units.size();
        for (std::size_t i = 0; i < units.size(); ++i) {
            std::uint32_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                    return (r.why = "lone high surrogate", false);
                u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00u);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return (r.why = "lone low surrogate", false);
            }
            append_utf8(r.text, u);
        }
        return true;
    }
    // 7-bit: udl counts septets, the header's included; the text starts on
    // the first septet boundary after the header.
    const std::size_t head_septets = (head * 8 + 6) / 7;
    if (udl < head_septets || (udl * 7 + 7) / 8 != ud.size()) return (r.why = "7-bit length", false);
    std::vector<unsigned> codes;
    for (std::size_t k = head_septets; k < udl; ++k) {
        const std::size_t bit = k * 7;
        unsigned v = ud[bit / 8] >> (bit % 8);
        if (bit % 8 > 1) v |= static_cast<unsigned>(ud[bit / 8 + 1]) << (8 - bit % 8);
        codes.push_back(v & 0x7F);
    }
    r.size = codes.size();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == 0x1B) {
            if (i + 1 >= codes.size()) return (r.why = "escape at the end", false);
            std::string e = gsm7_extension(codes[++i]);
            if (e.empty()) return (r.why = "unknown extension code", false);
            r.text += e;
        } else {
            r.text += gsm7_chars()[codes[i]];
        }
    }
    return true;
}

// Reads a hex SMS-SUBMIT with its service-centre field.
inline ReadSubmit read_submit(const std::string &hex) {
    ReadSubmit r;
    std::vector<std::uint8_t> b;
    if (!hex_bytes(hex, b)) return (r.why = "hex", r);
    std::size_t p = 0;
    auto need = [&](std::size_t n) { return p + n <= b.size(); };
    if (!need(1)) return (r.why = "smsc", r);
    p += 1 + b[0];
    if (!need(3)) return (r.why = "header", r);
    r.first_octet = b[p++];
    if ((r.first_octet & 0x03) != 0x01) return (r.why = "not a submit", r);
    ++p;  // TP-MR
    const unsigned digits = b[p++];
    if (!need(1 + (digits + 1) / 2)) return (r.why = "address", r);
    const unsigned toa = b[p++];
    if (toa == 0x91) r.destination = "+";
    for (unsigned i = 0; i < digits; ++i) {
        unsigned nib = (b[p + i / 2] >> (i % 2 ? 4 : 0)) & 0xF;
        r.destination += "0123456789*#abc?"[nib];
    }
    p += (digits + 1) / 2;
    if (!need(2)) return (r.why = "pid", r);
    ++p;  // TP-PID
    r.dcs = b[p++];
    const unsigned vpf = (r.first_octet >> 3) & 3;
    p += vpf == 0 ? 0 : vpf == 2 ? 1 : 7;
    if (!need(1)) return (r.why = "udl", r);
    const unsigned udl = b[p++];
    std::vector<std::uint8_t> ud(b.begin() + static_cast<std::ptrdiff_t>(std::min(p, b.size())), b.end());
    if (r.dcs != 0x00 && r.dcs != 0x08) return (r.why = "dcs", r);
    r.ok = read_user_data(ud, udl, (r.first_octet & 0x40) != 0, r.dcs == 0x08, r);
    return r;
}

}  // namespace telvane::test
