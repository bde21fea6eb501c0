#include "pdu/concat_decode.hpp"

#include <cstring>

#include "pdu/hex.hpp"

namespace telvane::pdu {
namespace {

// The default alphabet (TS 23.038 6.2.1), read direction; 0x1B is the escape.
constexpr std::uint16_t kDefault[128] = {
    0x40,   0xA3,   0x24,   0xA5,   0xE8,   0xE9,   0xF9,   0xEC,   0xF2,   0xC7, 0x0A, 0xD8, 0xF8, 0x0D, 0xC5, 0xE5,
    0x394,  0x5F,   0x3A6,  0x393,  0x39B,  0x3A9,  0x3A0,  0x3A8,  0x3A3,  0x398, 0x39E, 0x20, 0xC6, 0xE6, 0xDF, 0xC9,
    ' ',    '!',    '"',    '#',    0xA4,   '%',    '&',    '\'',   '(',    ')',  '*',  '+',  ',',  '-',  '.',  '/',
    '0',    '1',    '2',    '3',    '4',    '5',    '6',    '7',    '8',    '9',  ':',  ';',  '<',  '=',  '>',  '?',
    0xA1,   'A',    'B',    'C',    'D',    'E',    'F',    'G',    'H',    'I',  'J',  'K',  'L',  'M',  'N',  'O',
    'P',    'Q',    'R',    'S',    'T',    'U',    'V',    'W',    'X',    'Y',  'Z',  0xC4, 0xD6, 0xD1, 0xDC, 0xA7,
    0xBF,   'a',    'b',    'c',    'd',    'e',    'f',    'g',    'h',    'i',  'j',  'k',  'l',  'm',  'n',  'o',
    'p',    'q',    'r',    's',    't',    'u',    'v',    'w',    'x',    'y',  'z',  0xE4, 0xF6, 0xF1, 0xFC, 0xE0,
};

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kIeConcat8 = 0x00;
constexpr std::uint8_t kIeConcat16 = 0x08;

std::uint64_t fnv(std::uint64_t h, std::uint8_t b) { return (h ^ b) * 1099511628211ull; }
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;

// The alphabet TP-DCS names (TS 23.038 4); reserved and compressed codings
// are handed over as octets.
Alphabet alphabet_of(std::uint8_t dcs) {
    switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:  // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7:  // the same, marked for automatic deletion
        if (dcs & 0x20) return Alphabet::octets;  // compressed
        switch (dcs >> 2 & 3) {
        case 0: return Alphabet::gsm7;
        case 2: return Alphabet::ucs2;
        default: return Alphabet::octets;
        }
    case 0xC: case 0xD: return Alphabet::gsm7;  // message waiting, discard / store
    case 0xE: return Alphabet::ucs2;            // message waiting, store, UCS-2
    case 0xF: return (dcs & 0x04) ? Alphabet::octets : Alphabet::gsm7;
    default: return Alphabet::octets;           // reserved groups
    }
}

// Unpacks septet i of packed 7-bit data (LSB first).
std::uint8_t septet_at(const std::uint8_t *octets, std::size_t i) {
    const std::size_t bit = 7 * i;
    const std::size_t o = bit / 8;
    const unsigned shift = bit % 8;
    unsigned v = octets[o] >> shift;
    if (shift > 1) v |= static_cast<unsigned>(octets[o + 1]) << (8 - shift);
    return static_cast<std::uint8_t>(v & 0x7F);
}

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// TP-OA: '+' for an international number, semi-octet digits (* # a b c for
// A..E), or an alphanumeric name packed in 7 bits.
bool read_sender(HexReader &r, char *out, std::size_t cap) {
    std::uint8_t digits = 0, type = 0;
    if (!r.octet(digits) || !r.octet(type)) return false;
    const std::size_t octets = (digits + 1u) / 2u;
    if (octets > 10) return false;  // TP-OA holds 2..12 octets
    std::uint8_t raw[10];
    for (std::size_t i = 0; i < octets; ++i)
        if (!r.octet(raw[i])) return false;
    std::size_t k = 0;
    if ((type >> 4 & 7) == 5) {  // alphanumeric
        const std::size_t septets = digits * 4u / 7u;
        char16_t name[12];
        std::size_t units = 0;
        bool escape = false;
        for (std::size_t i = 0; i < septets && units < 12; ++i) {
            const std::uint8_t c = septet_at(raw, i);
            if (escape) {
                const std::int32_t e = gsm7_extension_char(c);
                name[units++] = static_cast<char16_t>(e >= 0 ? e : static_cast<std::int32_t>(gsm7_char(c)));
                escape = false;
            } else if (c == kEscape) {
                escape = true;
            } else {
                name[units++] = static_cast<char16_t>(gsm7_char(c));
            }
        }
        Utf8Joiner j(out, cap);
        std::uint16_t u[12];
        for (std::size_t i = 0; i < units; ++i) u[i] = name[i];
        j.append(Alphabet::ucs2, u, units);
        j.finish();
        return true;
    }
    if ((type >> 4 & 7) == 1 && k + 1 < cap) out[k++] = '+';
    static const char kDigits[] = "0123456789*#abc";
    for (std::size_t i = 0; i < digits && k + 1 < cap; ++i) {
        const unsigned d = i % 2 == 0 ? raw[i / 2] & 0xF : raw[i / 2] >> 4;
        if (d == 0xF) break;  // filler
        out[k++] = kDigits[d];
    }
    out[k] = '\0';
    return true;
}

// TP-SCTS: semi-octets swapped; the time zone's sign is bit 3 of its first digit.
bool read_timestamp(HexReader &r, char *out, std::size_t cap) {
    std::uint8_t v[7];
    for (std::uint8_t &b : v)
        if (!r.octet(b)) return false;
    // "yy/MM/dd,hh:mm:ss+zz": six swapped digit pairs, the sign, two digits.
    char t[21];
    static const char kSeparators[] = "//,::";
    for (int i = 0; i < 6; ++i) {
        t[3 * i] = hex_digit(v[i] & 0xF);
        t[3 * i + 1] = hex_digit(v[i] >> 4);
        if (i < 5) t[3 * i + 2] = kSeparators[i];
    }
    const unsigned quarters = (v[6] & 0x7) * 10u + (v[6] >> 4);  // at most 7 * 10 + 15
    t[17] = (v[6] & 0x8) ? '-' : '+';
    t[18] = static_cast<char>('0' + quarters / 10);
    t[19] = static_cast<char>('0' + quarters % 10);
    t[20] = '\0';
    if (cap == 0) return true;
    const std::size_t n = cap < sizeof t ? cap - 1 : sizeof t - 1;
    std::memcpy(out, t, n);
    out[n] = '\0';
    return true;
}

}  // namespace

std::uint32_t gsm7_char(std::uint8_t code) { return kDefault[code & 0x7F]; }

std::int32_t gsm7_extension_char(std::uint8_t code) {
    switch (code) {
    case 0x0A: return 0x0C;
    case 0x14: return '^';
    case 0x28: return '{';
    case 0x29: return '}';
    case 0x2F: return '\\';
    case 0x3C: return '[';
    case 0x3D: return '~';
    case 0x3E: return ']';
    case 0x40: return '|';
    case 0x65: return 0x20AC;
    default: return -1;
    }
}

std::uint64_t pdu_fingerprint(const char *hex, std::size_t len) {
    std::uint64_t h = kFnvBasis;
    for (std::size_t i = 0; i < len; ++i) {
        char c = hex[i];
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        h = fnv(h, static_cast<std::uint8_t>(c));
    }
    return h;
}

PduKind decode_received(const char *hex, std::size_t len, ReceivedPart &part) {
    HexReader r(hex, len);
    std::uint8_t v = 0;
    std::uint8_t smsc_len = 0;  // service-centre address: length in octets, then skipped
    if (!r.octet(smsc_len) || smsc_len > 12) return PduKind::bad;
    for (std::size_t i = 0; i < smsc_len; ++i)
        if (!r.octet(v)) return PduKind::bad;
    std::uint8_t first = 0;  // TP-MTI, TP-MMS, TP-RP, TP-UDHI, TP-SRI
    if (!r.octet(first)) return PduKind::bad;
    if ((first & 3) == 2) return PduKind::report;
    if ((first & 3) == 1) return PduKind::submit;

    ReceivedPart p;
    if (!read_sender(r, p.sender, sizeof p.sender)) return PduKind::bad;
    if (!r.octet(p.pid) || !r.octet(p.dcs)) return PduKind::bad;
    if (!read_timestamp(r, p.timestamp, sizeof p.timestamp)) return PduKind::bad;
    std::uint8_t udl = 0;
    if (!r.octet(udl)) return PduKind::bad;
    p.alphabet = alphabet_of(p.dcs);
    const bool septets = p.alphabet == Alphabet::gsm7;
    if (septets ? udl > 160 : udl > 140) return PduKind::bad;
    const std::size_t ud_octets = septets ? (7u * udl + 7u) / 8u : udl;
    std::uint8_t ud[140];
    for (std::size_t i = 0; i < ud_octets; ++i)
        if (!r.octet(ud[i])) return PduKind::bad;
    // What follows the user data (padding some modems add) is not read.

    std::size_t header = 0;  // octets of the user data header with its length octet
    if (first & 0x40) {      // TP-UDHI
        if (ud_octets == 0) return PduKind::bad;
        header = ud[0] + 1u;
        if (header > ud_octets) return PduKind::bad;
        std::size_t i = 1;
        while (i < header) {
            if (i + 2 > header) return PduKind::bad;
            const std::uint8_t iei = ud[i], iel = ud[i + 1];
            const std::uint8_t *data = ud + i + 2;
            if (i + 2 + iel > header) return PduKind::bad;
            if (iei == kIeConcat8 && iel == 3) {
                p.concat = true, p.ref16 = false, p.ref = data[0], p.count = data[1], p.seq = data[2];
            } else if (iei == kIeConcat16 && iel == 4) {
                p.concat = true, p.ref16 = true;
                p.ref = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
                p.count = data[2], p.seq = data[3];
            }
            i += 2u + iel;
        }
    }

    switch (p.alphabet) {
    case Alphabet::gsm7: {
        // The header and its fill bits take whole septets.
        const std::size_t skip = (header * 8 + 6) / 7;
        if (skip > udl) return PduKind::bad;
        for (std::size_t i = skip; i < udl; ++i) p.units[p.n++] = septet_at(ud, i);
        break;
    }
    case Alphabet::ucs2:
        // An odd last octet has no partner: dropped.
        for (std::size_t i = header; i + 1 < ud_octets; i += 2)
            p.units[p.n++] = static_cast<std::uint16_t>(ud[i] << 8 | ud[i + 1]);
        break;
    case Alphabet::octets:
        for (std::size_t i = header; i < ud_octets; ++i) p.units[p.n++] = ud[i];
        break;
    }
    std::uint64_t h = fnv(kFnvBasis, static_cast<std::uint8_t>(p.alphabet));
    for (std::size_t i = 0; i < p.n; ++i) h = fnv(fnv(h, static_cast<std::uint8_t>(p.units[i] >> 8)),
                                                  static_cast<std::uint8_t>(p.units[i]));
    p.content = h;
    part = p;
    return PduKind::deliver;
}

void Utf8Joiner::bytes(const char *b, std::size_t n) {
    if (cut_ || len_ + n + 1 > cap_) {
        cut_ = true;
        return;
    }
    std::memcpy(out_ + len_, b, n);
    len_ += n;
    out_[len_] = '\0';
}

void Utf8Joiner::code_point(std::uint32_t cp) {
    if (cp < 0x80 && !cut_ && len_ + 2 <= cap_) {  // one byte and the terminator
        out_[len_++] = static_cast<char>(cp);
        out_[len_] = '\0';
        return;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    char b[4];
    std::size_t n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp), n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | cp >> 6), b[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | cp >> 12), b[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | cp >> 18), b[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F)), b[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
    }
    bytes(b, n);
}

void Utf8Joiner::flush() {
    escape_ = false;  // a lone escape has no character
    if (high_ != 0) code_point(0xFFFD);
    high_ = 0;
}

void Utf8Joiner::append(Alphabet a, const std::uint16_t *units, std::size_t n) {
    if (a != Alphabet::gsm7) escape_ = false;
    if (a != Alphabet::ucs2 && high_ != 0) flush();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t u = units[i];
        switch (a) {
        case Alphabet::gsm7: {
            const std::uint8_t c = static_cast<std::uint8_t>(u & 0x7F);
            if (escape_) {
                escape_ = false;
                const std::int32_t e = gsm7_extension_char(c);
                // No extension character: the default one is read (an escape
                // before an escape reads as a space).
                code_point(e >= 0 ? static_cast<std::uint32_t>(e) : gsm7_char(c));
            } else if (c == kEscape) {
                escape_ = true;
            } else {
                code_point(gsm7_char(c));
            }
            break;
        }
        case Alphabet::ucs2:
            if (high_ != 0) {
                if (u >= 0xDC00 && u <= 0xDFFF) {
                    code_point(0x10000 + ((high_ - 0xD800u) << 10) + (u - 0xDC00u));
                    high_ = 0;
                    continue;
                }
                code_point(0xFFFD);
                high_ = 0;
            }
            if (u >= 0xD800 && u <= 0xDBFF)
                high_ = u;
            else
                code_point(u);  // a lone low surrogate becomes U+FFFD
            break;
        case Alphabet::octets: {
            const char b[2] = {hex_digit(u >> 4), hex_digit(u)};
            bytes(b, 2);
            break;
        }
        }
    }
}

}  // namespace telvane::pdu
