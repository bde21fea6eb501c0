#include "pdu/concat_decode.hpp"

#include <algorithm>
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

constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
std::uint64_t fnv(std::uint64_t h, std::uint8_t b) { return (h ^ b) * kFnvPrime; }

// Most octets before the user data: service-centre field (1 + 12), first
// octet, TP-OA (2 + 10), TP-PID, TP-DCS, TP-SCTS (7), TP-UDL.
constexpr std::size_t kMaxHeadOctets = 13 + 1 + 12 + 2 + 7 + 1;
constexpr std::size_t kMaxUserData = 140;

// Turns the leading hex pairs of the text into octets, at most max of them,
// and returns how many: it stops at the first pair that is not hex, where
// HexReader would fail. Blocks of eight pairs are checked once; a block with
// a fault is read again pair by pair to find it.
std::size_t hex_to_octets(const char *hex, std::size_t len, std::uint8_t *out, std::size_t max) {
    const std::size_t n = std::min(len / 2, max);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        unsigned all = 0;
        for (std::size_t k = i; k < i + 8; ++k) {
            const unsigned v = hex_octet(hex + 2 * k);
            all |= v;
            out[k] = static_cast<std::uint8_t>(v);
        }
        if (all & kNotHex) break;
    }
    for (; i < n; ++i) {
        const unsigned v = hex_octet(hex + 2 * i);
        if (v & kNotHex) return i;
        out[i] = static_cast<std::uint8_t>(v);
    }
    return n;
}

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

// Readers of the user data after its header, straight from its hex text
// into units; false when a digit is not hex.

// UTF-16 units, high octet first, from hex holding octets octets; an odd
// last octet is checked but has no partner.
bool read_ucs2(const char *hex, std::size_t octets, std::uint16_t *units) {
    unsigned all = 0;
    for (std::size_t i = 0; i < octets / 2; ++i) {
        const unsigned hi = hex_octet(hex + 4 * i), lo = hex_octet(hex + 4 * i + 2);
        all |= hi | lo;
        units[i] = static_cast<std::uint16_t>(hi << 8 | (lo & 0xFF));
    }
    if (octets % 2 != 0) all |= hex_octet(hex + 2 * (octets - 1));
    return (all & kNotHex) == 0;
}

// 8-bit data, one unit per octet.
bool read_octets(const char *hex, std::size_t octets, std::uint16_t *units) {
    unsigned all = 0;
    for (std::size_t i = 0; i < octets; ++i) {
        const unsigned v = hex_octet(hex + 2 * i);
        all |= v;
        units[i] = static_cast<std::uint8_t>(v);
    }
    return (all & kNotHex) == 0;
}

// Septets [skip, udl) of packed 7-bit data whose hex holds octets octets:
// seven octets hold eight septets, so the octets are read a group of seven
// at a time (the first group the one holding septet skip) and unpacked from
// one number.
bool read_septets(const char *hex, std::size_t octets, std::size_t skip, std::size_t udl, std::uint16_t *units) {
    unsigned all = 0;
    for (std::size_t group = skip / 8; 7 * group < octets; ++group) {
        const std::size_t first = 7 * group, count = std::min<std::size_t>(7, octets - first);
        std::uint64_t w = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const unsigned v = hex_octet(hex + 2 * (first + j));
            all |= v;
            w |= static_cast<std::uint64_t>(v & 0xFF) << 8 * j;
        }
        const std::size_t base = 8 * group;
        const std::size_t from = std::max(base, skip), to = std::min(base + 8, udl);
        for (std::size_t i = from; i < to; ++i) units[i - skip] = static_cast<std::uint8_t>(w >> 7 * (i - base) & 0x7F);
    }
    return (all & kNotHex) == 0;
}

// The fingerprint of a part's alphabet and units (ReceivedPart::content),
// kept in memory only. Four units (eight bytes) to a step, each step one to
// one for a given word, so two texts of the same alphabet and length that
// differ in their last word never match; the alphabet and the length go in
// first.
std::uint64_t content_fingerprint(Alphabet alphabet, const std::uint16_t *units, std::size_t n) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
    const auto step = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * kOdd;
        return h ^ h >> 32;
    };
    std::uint64_t h = step(0, static_cast<std::uint64_t>(alphabet) << 32 | n);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        h = step(h, word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, units + i, 2 * (n - i));
    return step(h, tail);
}

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// TP-OA: '+' for an international number, semi-octet digits (* # a b c for
// A..E), or an alphanumeric name packed in 7 bits. raw holds the address
// octets after the length and type (at most 10, checked by the caller). The
// whole field is written, zeros after the text.
constexpr std::size_t kSenderSize = sizeof(ReceivedPart::sender);
static_assert(kSenderSize >= 1 + 20 + 1, "'+', 20 digits and the terminator");
void write_sender(std::uint8_t digits, std::uint8_t type, const std::uint8_t *raw, char (&out)[kSenderSize]) {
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
        std::memset(out, 0, kSenderSize);
        Utf8Joiner j(out, kSenderSize);
        std::uint16_t u[12];
        for (std::size_t i = 0; i < units; ++i) u[i] = name[i];
        j.append(Alphabet::ucs2, u, units);
        j.finish();
        return;
    }
    // Two digits per octet until a filler digit (F), which ends the number;
    // an odd last digit and the octet with a filler one by one.
    static const char kDigits[] = "0123456789*#abc";
    if ((type >> 4 & 7) == 1) out[k++] = '+';
    std::size_t i = 0;
    for (; i + 2 <= digits; i += 2) {
        const std::uint8_t b = raw[i / 2];
        if ((b & 0x0F) == 0x0F || (b & 0xF0) == 0xF0) break;
        out[k] = kDigits[b & 0xF], out[k + 1] = kDigits[b >> 4];
        k += 2;
    }
    for (; i < digits; ++i) {
        const unsigned d = i % 2 == 0 ? raw[i / 2] & 0xF : raw[i / 2] >> 4;
        if (d == 0xF) break;
        out[k++] = kDigits[d];
    }
    std::memset(out + k, 0, kSenderSize - k);  // the terminator and the rest of the field
}

// TP-SCTS (7 octets): semi-octets swapped; the time zone's sign is bit 3 of
// its first digit. The whole field is written, zeros after the text.
constexpr std::size_t kTimestampSize = sizeof(ReceivedPart::timestamp);
static_assert(kTimestampSize >= 21, "\"yy/MM/dd,hh:mm:ss+zz\" and the terminator");
void write_timestamp(const std::uint8_t *v, char (&t)[kTimestampSize]) {
    // "yy/MM/dd,hh:mm:ss+zz": six swapped digit pairs, the sign, two digits.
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
    for (std::size_t i = 20; i < kTimestampSize; ++i) t[i] = '\0';
}

// UTF-8 of a code point that is not a surrogate, written at o; returns the end.
char *put_utf8(char *o, std::uint32_t cp) {
    if (cp < 0x80) {
        o[0] = static_cast<char>(cp);
        return o + 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<char>(0xC0 | cp >> 6), o[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return o + 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<char>(0xE0 | cp >> 12), o[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        o[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return o + 3;
    }
    o[0] = static_cast<char>(0xF0 | cp >> 18), o[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    o[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F)), o[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return o + 4;
}

// The extension table (TS 23.038 6.2.1.1): the character of a code after an
// escape, -1 where it has none.
constexpr std::int32_t extension_of(std::uint8_t code) {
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

// The UTF-8 of each code, made at compile time from the tables above: alone
// (at most two bytes, the default alphabet's largest code point being
// U+03A9) and after an escape (the extension character, or the default one
// where there is none: at most three bytes, the euro sign's). The bytes in
// bits 0-23, the length in bits 24-31.
struct Gsm7Utf8Table {
    std::uint32_t code[128];
    std::uint32_t escaped[128];
};
constexpr std::uint32_t utf8_word(std::uint32_t cp) {
    if (cp < 0x80) return cp | 1u << 24;
    if (cp < 0x800) return (0xC0 | cp >> 6) | (0x80 | (cp & 0x3F)) << 8 | 2u << 24;
    return (0xE0 | cp >> 12) | (0x80 | (cp >> 6 & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16 | 3u << 24;
}
constexpr Gsm7Utf8Table make_gsm7_utf8() {
    Gsm7Utf8Table t{};
    for (int c = 0; c < 128; ++c) {
        const std::int32_t e = extension_of(static_cast<std::uint8_t>(c));
        t.code[c] = utf8_word(kDefault[c]);
        t.escaped[c] = utf8_word(e >= 0 ? static_cast<std::uint32_t>(e) : kDefault[c]);
    }
    return t;
}
constexpr Gsm7Utf8Table kGsm7Utf8 = make_gsm7_utf8();
constexpr bool all_below_u0800() {
    for (std::uint16_t cp : kDefault)
        if (cp >= 0x800) return false;
    return true;
}
static_assert(all_below_u0800(), "every default-alphabet character is one or two bytes of UTF-8");

// Octets as upper-case hex digits at o; returns the end.
char *octets_to_hex(char *o, const std::uint16_t *units, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        *o++ = hex_digit(units[i] >> 4);
        *o++ = hex_digit(units[i]);
    }
    return o;
}

}  // namespace

std::uint32_t gsm7_char(std::uint8_t code) { return kDefault[code & 0x7F]; }

std::int32_t gsm7_extension_char(std::uint8_t code) { return extension_of(code); }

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
    // The fields before the user data are read in one step; each then checks
    // that the octets it needs were there (valid hex, within the text), so
    // the outcome is that of reading them one by one. Then the user data
    // header, then the rest of the user data. part is written only at the end.
    std::uint8_t o[kMaxHeadOctets];
    const std::size_t pairs = hex == nullptr ? 0 : len / 2;
    const std::size_t avail = hex_to_octets(hex, 2 * pairs, o, kMaxHeadOctets);
    std::size_t at = 0;
    const auto have = [&](std::size_t n) { return at <= avail && avail - at >= n; };

    if (!have(1) || o[0] > 12) return PduKind::bad;  // service-centre address: length in octets, skipped
    at = 1u + o[0];
    if (!have(1)) return PduKind::bad;
    const std::uint8_t first = o[at++];  // TP-MTI, TP-MMS, TP-RP, TP-UDHI, TP-SRI
    if ((first & 3) == 2) return PduKind::report;
    if ((first & 3) == 1) return PduKind::submit;

    if (!have(2)) return PduKind::bad;  // TP-OA: digits, type, semi-octets
    const std::uint8_t oa_digits = o[at], oa_type = o[at + 1];
    const std::size_t oa_octets = (oa_digits + 1u) / 2u;
    if (oa_octets > 10) return PduKind::bad;  // TP-OA holds 2..12 octets
    at += 2;
    if (!have(oa_octets)) return PduKind::bad;
    const std::uint8_t *oa = o + at;
    at += oa_octets;
    if (!have(10)) return PduKind::bad;  // TP-PID, TP-DCS, TP-SCTS, TP-UDL
    const std::uint8_t pid = o[at], dcs = o[at + 1], udl = o[at + 9];
    const std::uint8_t *scts = o + at + 2;
    at += 10;
    const Alphabet alphabet = alphabet_of(dcs);
    const bool septets = alphabet == Alphabet::gsm7;
    if (septets ? udl > 160 : udl > 140) return PduKind::bad;
    const std::size_t ud_octets = septets ? (7u * udl + 7u) / 8u : udl;
    if (pairs - at < ud_octets) return PduKind::bad;  // at <= avail <= pairs
    const char *ud_hex = hex + 2 * at;
    // What follows the user data (padding some modems add) is not read.

    struct {
        bool concat = false, ref16 = false;
        std::uint16_t ref = 0;
        std::uint8_t count = 0, seq = 0;
    } c;
    std::size_t header = 0;  // octets of the user data header with its length octet
    if (first & 0x40) {      // TP-UDHI
        std::uint8_t ud[kMaxUserData];
        if (ud_octets == 0 || hex_to_octets(ud_hex, 2, ud, 1) != 1) return PduKind::bad;
        header = ud[0] + 1u;
        if (header > ud_octets || hex_to_octets(ud_hex, 2 * header, ud, header) != header) return PduKind::bad;
        std::size_t i = 1;
        while (i < header) {
            if (i + 2 > header) return PduKind::bad;
            const std::uint8_t iei = ud[i], iel = ud[i + 1];
            const std::uint8_t *data = ud + i + 2;
            if (i + 2 + iel > header) return PduKind::bad;
            if (iei == kIeConcat8 && iel == 3) {
                c.concat = true, c.ref16 = false, c.ref = data[0], c.count = data[1], c.seq = data[2];
            } else if (iei == kIeConcat16 && iel == 4) {
                c.concat = true, c.ref16 = true;
                c.ref = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
                c.count = data[2], c.seq = data[3];
            }
            i += 2u + iel;
        }
    }
    // The header and its fill bits take whole septets.
    const std::size_t skip = septets ? (header * 8 + 6) / 7 : 0;
    if (skip > udl) return PduKind::bad;

    std::uint16_t units[kMaxPartUnits];
    std::size_t n = 0;
    bool read = false;
    switch (alphabet) {
    case Alphabet::gsm7:
        read = read_septets(ud_hex, ud_octets, skip, udl, units);
        n = udl - skip;
        break;
    case Alphabet::ucs2:
        read = read_ucs2(ud_hex + 2 * header, ud_octets - header, units);
        n = (ud_octets - header) / 2;
        break;
    case Alphabet::octets:
        read = read_octets(ud_hex + 2 * header, ud_octets - header, units);
        n = ud_octets - header;
        break;
    }
    if (!read) return PduKind::bad;

    write_sender(oa_digits, oa_type, oa, part.sender);
    write_timestamp(scts, part.timestamp);
    part.pid = pid;
    part.dcs = dcs;
    part.alphabet = alphabet;
    part.concat = c.concat, part.ref16 = c.ref16, part.ref = c.ref, part.count = c.count, part.seq = c.seq;
    std::copy(units, units + n, part.units);
    std::fill(part.units + n, part.units + kMaxPartUnits, std::uint16_t{0});
    part.n = n;
    part.content = content_fingerprint(alphabet, units, n);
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
    bytes(b, static_cast<std::size_t>(put_utf8(b, cp) - b));
}

bool Utf8Joiner::room_for(std::size_t n, std::size_t per_unit, std::size_t extra) const {
    if (cut_ || len_ >= cap_) return false;
    const std::size_t room = cap_ - len_ - 1;  // the terminator's byte kept
    return room >= extra && n <= (room - extra) / per_unit;
}

// The runs keep the waiting escape or high surrogate in a local: the
// characters they write could otherwise alias the member.
char *Utf8Joiner::gsm7_run(char *o, const std::uint16_t *units, std::size_t n) {
    bool escape = escape_;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = static_cast<std::uint8_t>(units[i] & 0x7F);
        // Two bytes are stored (a one-byte character's second byte is
        // overwritten by the next character or the terminator), the third
        // only for the euro sign.
        if (escape) {
            escape = false;
            const std::uint32_t u = kGsm7Utf8.escaped[c];
            o[0] = static_cast<char>(u);
            o[1] = static_cast<char>(u >> 8);
            if (u >> 24 == 3) o[2] = static_cast<char>(u >> 16);
            o += u >> 24;
        } else if (c == kEscape) {
            escape = true;
        } else {
            const std::uint32_t u = kGsm7Utf8.code[c];
            o[0] = static_cast<char>(u);
            o[1] = static_cast<char>(u >> 8);
            o += u >> 24;
        }
    }
    escape_ = escape;
    return o;
}

char *Utf8Joiner::ucs2_run(char *o, const std::uint16_t *units, std::size_t n) {
    std::uint32_t high = high_;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = units[i];
        if (high != 0) {
            const std::uint32_t h = high;
            high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                o = put_utf8(o, 0x10000 + ((h - 0xD800u) << 10) + (u - 0xDC00u));
                continue;
            }
            o = put_utf8(o, 0xFFFD);
        }
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u < 0x800) {
            o[0] = static_cast<char>(0xC0 | u >> 6), o[1] = static_cast<char>(0x80 | (u & 0x3F));
            o += 2;
        } else if (u < 0xD800 || u > 0xDFFF) {
            o[0] = static_cast<char>(0xE0 | u >> 12), o[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
            o[2] = static_cast<char>(0x80 | (u & 0x3F));
            o += 3;
        } else if (u <= 0xDBFF) {
            high = u;
        } else {
            o = put_utf8(o, 0xFFFD);  // a lone low surrogate
        }
    }
    high_ = static_cast<std::uint16_t>(high);
    return o;
}

void Utf8Joiner::flush() {
    escape_ = false;  // a lone escape has no character
    if (high_ != 0) code_point(0xFFFD);
    high_ = 0;
}

void Utf8Joiner::append(Alphabet a, const std::uint16_t *units, std::size_t n) {
    if (a != Alphabet::gsm7) escape_ = false;
    if (a != Alphabet::ucs2 && high_ != 0) flush();
    // When the worst case fits, the characters are written without a check
    // each and the terminator once; else one by one below, cut where they
    // stop fitting. A septet gives at most two bytes (an escape waiting from
    // the last part: three), a UTF-16 unit three (after a waiting high
    // surrogate: three more), an octet two hex digits.
    if (n > 0) {
        char *o = nullptr;
        if (a == Alphabet::gsm7 && room_for(n, 2, 1))
            o = gsm7_run(out_ + len_, units, n);
        else if (a == Alphabet::ucs2 && room_for(n, 3, 3))
            o = ucs2_run(out_ + len_, units, n);
        else if (a == Alphabet::octets && room_for(n, 2, 0))
            o = octets_to_hex(out_ + len_, units, n);
        if (o != nullptr) {
            len_ = static_cast<std::size_t>(o - out_);
            out_[len_] = '\0';
            return;
        }
    }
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
