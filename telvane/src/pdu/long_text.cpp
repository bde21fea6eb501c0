#include "pdu/long_text.hpp"

#include <algorithm>
#include <cstring>

namespace telvane::pdu {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

// The default alphabet, codes 0x00..0x7F (0x1B, the escape, has no character:
// its 0xFFFF only holds the place, and every table made from this one skips it,
// so that U+FFFF has no code and takes UCS-2 like any character without one).
constexpr std::uint16_t kGsm7[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8,
    0x000D, 0x00C5, 0x00E5, 0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398,
    0x039E, 0xFFFF, 0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x00A1,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7, 0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

// The extension table's characters: form feed ^ { } \ [ ~ ] | and the euro sign.
struct Extension {
    std::uint16_t cp;
    std::uint8_t code;
};
constexpr Extension kGsm7Extension[] = {
    {0x000C, 0x0A}, {0x005E, 0x14}, {0x007B, 0x28}, {0x007D, 0x29}, {0x005C, 0x2F},
    {0x005B, 0x3C}, {0x007E, 0x3D}, {0x005D, 0x3E}, {0x007C, 0x40}, {0x20AC, 0x65},
};

constexpr std::uint8_t kConcat8 = 0x00;    // IEI: concatenation, 8-bit reference
constexpr std::uint8_t kConcat16 = 0x08;   // IEI: concatenation, 16-bit reference
constexpr std::uint8_t kValidity = 0xA7;   // TP-VP relative: 24 hours

// The well-formed UTF-8 sequences by their first byte: how many bytes, and
// the range of the second byte (which rules out overlong forms, surrogate
// code points and values past U+10FFFF); further bytes are 0x80..0xBF.
struct LeadByte {
    std::uint8_t length;  // 0: no sequence begins with this byte
    std::uint8_t low, high;
};
struct LeadBytes {
    LeadByte at[256];
};
constexpr LeadBytes make_lead_bytes() {
    LeadBytes t{};
    for (int b = 0; b < 0x80; ++b) t.at[b] = {1, 0, 0};
    for (int b = 0xC2; b <= 0xDF; ++b) t.at[b] = {2, 0x80, 0xBF};
    for (int b = 0xE0; b <= 0xEF; ++b) t.at[b] = {3, 0x80, 0xBF};
    t.at[0xE0].low = 0xA0;
    t.at[0xED].high = 0x9F;
    for (int b = 0xF0; b <= 0xF4; ++b) t.at[b] = {4, 0x80, 0xBF};
    t.at[0xF0].low = 0x90;
    t.at[0xF4].high = 0x8F;
    return t;
}
constexpr LeadBytes kLeadBytes = make_lead_bytes();

// Bytes of the well-formed sequence at p (avail >= 1 bytes left), 0 when
// there is none: a bad byte, an overlong form, a surrogate code point, a
// value past U+10FFFF, a cut sequence. Each length is returned on its own
// branch, so the next position waits on a predicted branch, not on the
// table look-up.
inline std::size_t sequence_length(const unsigned char *p, std::size_t avail) {
    if (p[0] < 0x80) return 1;
    const LeadByte lead = kLeadBytes.at[p[0]];
    if (lead.length == 0 || avail < lead.length || p[1] < lead.low || p[1] > lead.high) return 0;
    if (lead.length == 2) return 2;
    if ((p[2] & 0xC0) != 0x80) return 0;
    if (lead.length == 3) return 3;
    return (p[3] & 0xC0) == 0x80 ? 4 : 0;
}

// Whether a well-formed three-byte sequence begins at p (3 bytes left).
inline bool three_bytes(const unsigned char *p) {
    if ((p[0] & 0xF0) != 0xE0) return false;
    const LeadByte lead = kLeadBytes.at[p[0]];
    return p[1] >= lead.low && p[1] <= lead.high && (p[2] & 0xC0) == 0x80;
}

inline std::uint32_t code_point3(const unsigned char *p) {
    return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
}

// Whether four well-formed three-byte sequences begin at p (12 bytes
// left), tested on two words (bytes 0..7 and 4..11) with two branches
// instead of some twenty: the shape of each byte (1110xxxx leads at 0, 3,
// 6 and 9, 10xxxxxx elsewhere), then, per lead, the second byte's range
// for E0 (A0..BF: not overlong) and ED (80..9F: not a surrogate), both
// told by its bit 5.
inline bool four_three_bytes(const unsigned char *p) {
    const std::uint64_t a = word_at(p), b = word_at(p + 4);
    if ((a & 0xC0F0C0C0F0C0C0F0u) != 0x80E08080E08080E0u || (b & 0xC0C0F0C0C0F0C0C0u) != 0x8080E08080E08080u)
        return false;
    // A byte per character: the lead's low nibble, the second byte's bit 5.
    const std::uint32_t nibble = static_cast<std::uint32_t>((a & 0x0F) | (a >> 16 & 0x0F00) | (a >> 32 & 0x0F0000) |
                                                            (b >> 16 & 0x0F000000));
    const std::uint32_t bit5 = static_cast<std::uint32_t>((a >> 8 & 0x20) | (a >> 24 & 0x2000) | (a >> 40 & 0x200000) |
                                                          (b >> 24 & 0x20000000));
    constexpr std::uint32_t kHigh = 0x80808080u, kLow7 = 0x7F7F7F7Fu;  // bytes below 0x80: + 0x7F sets bit 7 unless 0
    const std::uint32_t lead_e0 = ~(nibble + kLow7) & kHigh;
    const std::uint32_t lead_ed = ~((nibble ^ 0x0D0D0D0Du) + kLow7) & kHigh;
    const std::uint32_t high_second = (bit5 + kLow7) & kHigh;
    return ((lead_e0 & ~high_second) | (lead_ed & high_second)) == 0;
}

// How many well-formed three-byte sequences follow one another from p, at
// most max (3 * max bytes left): four at a time while they can be, the bound
// taken once, not per character.
inline std::size_t three_byte_run(const unsigned char *p, std::size_t max) {
    std::size_t k = 0;
    while (k + 4 <= max && four_three_bytes(p + 3 * k)) k += 4;
    while (k < max && three_bytes(p + 3 * k)) ++k;
    return k;
}

// A character read from UTF-8: its code point and the bytes it took (0 at
// a bad sequence).
struct Utf8Char {
    std::uint32_t cp;
    std::size_t bytes;
};

inline Utf8Char decode(const unsigned char *p, std::size_t avail) {
    switch (sequence_length(p, avail)) {
    case 1: return {p[0], 1};
    case 2: return {(p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu), 2};
    case 3: return {code_point3(p), 3};
    case 4: return {(p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu), 4};
    default: return {0, 0};
    }
}

inline const unsigned char *bytes_of(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Runs of ASCII are taken eight bytes at a time: one word load tells
// whether all eight are below 0x80 (memcpy: any alignment, either byte order).
constexpr std::size_t kBlock = 8;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
inline bool ascii_block(const unsigned char *p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & kHighBits) == 0;
}

// Eight bytes of text copied out before a block is converted: the compiler
// then need not read them again after each byte written to the output.
struct Block {
    explicit Block(const unsigned char *p) { std::memcpy(b, p, kBlock); }
    unsigned char b[kBlock];
};

// Whether to try a block at pos: an ASCII byte with eight bytes left, past
// the last block that could not be taken whole (its characters go one by
// one, rather than each being summed again as the start of a block).
inline bool try_block(const unsigned char *s, std::size_t pos, std::size_t end, std::size_t blocks_from) {
    return s[pos] < 0x80 && pos >= blocks_from && end - pos >= kBlock;
}

// gsm7_code of every code point below 0x400 (Latin and Greek, where all but
// the euro sign lie), made at compile time: planning and encoding look up
// each character once.
constexpr std::uint32_t kInverseSize = 0x400;
struct Gsm7Inverse {
    std::int16_t code[kInverseSize];
};
constexpr Gsm7Inverse make_gsm7_inverse() {
    Gsm7Inverse t{};
    for (std::int16_t &c : t.code) c = -1;
    for (const Extension &e : kGsm7Extension)
        if (e.cp < kInverseSize) t.code[e.cp] = static_cast<std::int16_t>(0x1B00 | e.code);
    for (int c = 127; c >= 0; --c)  // the lowest code wins, and a default code before an extension
        if (c != kEscape && kGsm7[c] < kInverseSize) t.code[kGsm7[c]] = static_cast<std::int16_t>(c);
    return t;
}
constexpr Gsm7Inverse kGsm7Inverse = make_gsm7_inverse();

// The few code points from 0x400 up that the tables hold (only the euro
// sign; the escape's place holder is skipped), in the same order of
// preference: default codes first, then the extension table.
struct HighCode {
    std::uint32_t cp;
    std::int16_t code;
};
constexpr std::size_t count_high_codes() {
    std::size_t n = 0;
    for (int c = 0; c < 128; ++c) n += c != kEscape && kGsm7[c] >= kInverseSize;
    for (const Extension &e : kGsm7Extension) n += e.cp >= kInverseSize;
    return n;
}
struct HighCodes {
    HighCode at[count_high_codes()];
};
constexpr HighCodes make_high_codes() {
    HighCodes t{};
    std::size_t n = 0;
    for (int c = 0; c < 128; ++c)
        if (c != kEscape && kGsm7[c] >= kInverseSize) t.at[n++] = {kGsm7[c], static_cast<std::int16_t>(c)};
    for (const Extension &e : kGsm7Extension)
        if (e.cp >= kInverseSize) t.at[n++] = {e.cp, static_cast<std::int16_t>(0x1B00 | e.code)};
    return t;
}
constexpr HighCodes kHighCodes = make_high_codes();

inline int gsm7_code_inline(std::uint32_t cp) {
    if (cp < kInverseSize) return kGsm7Inverse.code[cp];
    for (const HighCode &h : kHighCodes.at)
        if (h.cp == cp) return h.code;
    return -1;
}

// Per byte of text: the septets of its character when it is ASCII (1, 2
// for the extension table, kNoCode when it has none or the byte is not
// ASCII), and its code when that is one septet (kNotSingle otherwise).
// Every byte has an entry, so that a block needs no separate test for ASCII.
constexpr std::uint8_t kNoCode = 0x40;  // so that eight widths add up past any real sum (16)
constexpr std::uint8_t kNotSingle = 0x80;
struct ByteGsm7 {
    std::uint8_t width[256];
    std::uint8_t single[256];
};
constexpr ByteGsm7 make_byte_gsm7() {
    ByteGsm7 t{};
    for (int c = 0; c < 256; ++c) {
        const int code = c < 0x80 ? kGsm7Inverse.code[c] : -1;
        t.width[c] = code < 0 ? kNoCode : code > 0x7F ? 2 : 1;
        t.single[c] = code < 0 || code > 0x7F ? kNotSingle : static_cast<std::uint8_t>(code);
    }
    return t;
}
constexpr ByteGsm7 kByteGsm7 = make_byte_gsm7();

// Septets of eight bytes; kNoCode or more when one has no code or is not ASCII.
inline unsigned block_septets(const unsigned char *p) {
    unsigned sum = 0;
    for (std::size_t k = 0; k < kBlock; ++k) sum += kByteGsm7.width[p[k]];
    return sum;
}

// The one-septet codes of eight bytes in a word, the first lowest; a byte
// of it is kNotSingle (so kHighBits shows) where a character has no such code.
inline std::uint64_t block_codes(const unsigned char *p) {
    std::uint64_t codes = 0;
    for (unsigned k = 0; k < kBlock; ++k) codes |= std::uint64_t{kByteGsm7.single[p[k]]} << (8 * k);
    return codes;
}

// The GSM 7-bit code (as gsm7_code) of the character at p, avail bytes left.
inline int gsm7_of(const unsigned char *p, std::size_t avail, std::size_t &bytes) {
    if (p[0] < 0x80) {
        bytes = 1;
        return kGsm7Inverse.code[p[0]];
    }
    const Utf8Char c = decode(p, avail);
    bytes = c.bytes;
    return c.bytes == 0 ? -1 : gsm7_code_inline(c.cp);
}

// One walk over the text in one alphabet: the whole size and the greedy
// cut at once (a part ends where the next character no longer fits, so an
// escape stays with its code and a surrogate pair stays whole). Stops at a
// bad sequence (bad, at its offset) or, in the default alphabet, at the
// first character without a code there (not_gsm7).
struct Walk {
    std::size_t total = 0;  // septets or units of the whole text
    std::size_t parts = 1;  // of the cut; past kMaxLongParts: too long
    std::size_t last = 0;   // septets or units in the last part
    std::uint16_t size[kMaxLongParts];       // of the parts before the last, as far as parts goes
    std::uint16_t begin[kMaxLongParts + 1];  // of the parts after the first, as far as parts goes
    bool bad = false;
    bool not_gsm7 = false;
    std::size_t bad_offset = 0;
};

// Ends the current part (used septets or units) before the character at at.
void end_part(Walk &w, std::size_t at, std::size_t used) {
    if (w.parts > kMaxLongParts) return;
    w.size[w.parts - 1] = static_cast<std::uint16_t>(used);
    if (++w.parts <= kMaxLongParts) w.begin[w.parts - 1] = static_cast<std::uint16_t>(at);
}

// Counts a character of width septets or units at offset at into the part
// being filled (used) and the whole (total); the part ends before it when it
// no longer fits.
inline void count(Walk &w, std::size_t room, std::size_t at, std::size_t width, std::size_t &used,
                  std::size_t &total) {
    if (used + width > room) {
        end_part(w, at, used);
        used = 0;
    }
    total += width;
    used += width;
}

void walk_gsm7(const unsigned char *s, std::size_t len, std::size_t room, Walk &w) {
    std::size_t total = 0, used = 0, pos = 0, blocks_from = 0;
    while (pos < len) {
        if (try_block(s, pos, len, blocks_from)) {
            // Eight characters that all have codes and fit: no cut among them.
            const unsigned septets = block_septets(s + pos);
            if (septets < kNoCode && used + septets <= room) {
                total += septets;
                used += septets;
                pos += kBlock;
                continue;
            }
            blocks_from = pos + kBlock;
        }
        std::size_t bytes;
        const int code = gsm7_of(s + pos, len - pos, bytes);
        if (bytes == 0) {
            w.bad = true;
            w.bad_offset = pos;
            return;
        }
        if (code < 0) {
            w.not_gsm7 = true;
            return;
        }
        count(w, room, pos, code > 0x7F ? 2 : 1, used, total);
        pos += bytes;
    }
    w.total = total;
    w.last = used;
}

void walk_ucs2(const unsigned char *s, std::size_t len, std::size_t room, Walk &w) {
    std::size_t total = 0, used = 0, pos = 0, blocks_from = 0;
    while (pos < len) {
        if (try_block(s, pos, len, blocks_from)) {
            if (used + kBlock <= room && ascii_block(s + pos)) {
                total += kBlock;
                used += kBlock;
                pos += kBlock;
                continue;
            }
            blocks_from = pos + kBlock;
        }
        // A run of three-byte characters (most CJK text), one unit each, while
        // the part has room.
        if (used < room) {
            const std::size_t run = three_byte_run(s + pos, std::min(room - used, (len - pos) / 3));
            used += run;
            total += run;
            pos += 3 * run;
        }
        if (pos == len) break;
        const std::size_t bytes = sequence_length(s + pos, len - pos);
        if (bytes == 0) {
            w.bad = true;
            w.bad_offset = pos;
            return;
        }
        count(w, room, pos, bytes == 4 ? 2 : 1, used, total);  // past U+FFFF: a surrogate pair
        pos += bytes;
    }
    w.total = total;
    w.last = used;
}

// plan = LongPlan{} with ref16, field by field: a block clear of the whole
// structure costs more than the planning of a short text.
void reset(LongPlan &plan, bool ref16) {
    plan.error = PlanError::none;
    plan.encoding = LongEncoding::gsm7;
    plan.parts = 0;
    plan.length = 0;
    plan.bad_offset = 0;
    plan.ref16 = ref16;
    std::memset(plan.size, 0, sizeof plan.size);
    std::memset(plan.begin, 0, sizeof plan.begin);
}

}  // namespace

int gsm7_code(std::uint32_t cp) { return gsm7_code_inline(cp); }

bool plan_long_text(const char *utf8, LongPlan &plan, bool ref16) {
    reset(plan, ref16);
    if (utf8 == nullptr || utf8[0] == '\0') {
        plan.error = PlanError::empty;
        return false;
    }
    const std::size_t len = strnlen(utf8, kMaxLongBytes + 1);
    if (len > kMaxLongBytes) {
        plan.error = PlanError::too_long;
        return false;
    }
    plan.length = len;

    // The default alphabet while every character has a code there; at the
    // first one without, the text is walked again in UCS-2 (which also finds
    // a bad sequence anywhere after it).
    plan.encoding = LongEncoding::gsm7;
    Walk gsm7, ucs2;
    walk_gsm7(bytes_of(utf8), len, ref16 ? kSeptetsPerPart16 : kSeptetsPerPart, gsm7);
    const Walk &w = gsm7.not_gsm7 ? ucs2 : gsm7;
    if (gsm7.not_gsm7) {
        plan.encoding = LongEncoding::ucs2;
        walk_ucs2(bytes_of(utf8), len, ref16 ? kUnitsPerPart16 : kUnitsPerPart, ucs2);
    }
    if (w.bad) {
        plan.encoding = LongEncoding::gsm7;
        plan.error = PlanError::bad_utf8;
        plan.bad_offset = w.bad_offset;
        return false;
    }
    const std::size_t single = plan.encoding == LongEncoding::gsm7 ? kSeptetsSingle : kUnitsSingle;
    if (w.total <= single) {
        plan.parts = 1;
        plan.size[0] = static_cast<std::uint16_t>(w.total);
        plan.begin[1] = static_cast<std::uint16_t>(len);
        return true;
    }
    if (w.parts > kMaxLongParts) {
        reset(plan, ref16);
        plan.error = PlanError::too_long;
        return false;
    }
    plan.parts = w.parts;
    for (std::size_t i = 0; i + 1 < w.parts; ++i) {
        plan.size[i] = w.size[i];
        plan.begin[i + 1] = w.begin[i + 1];
    }
    plan.size[w.parts - 1] = static_cast<std::uint16_t>(w.last);
    plan.begin[w.parts] = static_cast<std::uint16_t>(len);
    return true;
}

std::size_t part_septets(const char *utf8, const LongPlan &plan, std::size_t index, std::uint8_t *out,
                         std::size_t cap) {
    if (utf8 == nullptr || index >= plan.parts || index >= kMaxLongParts || plan.encoding != LongEncoding::gsm7)
        return 0;
    const unsigned char *s = bytes_of(utf8);
    const std::size_t end = plan.begin[index + 1];
    std::size_t n = 0, pos = plan.begin[index], blocks_from = 0;
    while (pos < end) {
        if (try_block(s, pos, end, blocks_from)) {
            // Eight ASCII characters of one septet each, when they fit.
            if (cap - n >= kBlock) {
                const std::uint64_t codes = block_codes(s + pos);
                if ((codes & kHighBits) == 0) {
                    put_word(out + n, codes);
                    n += kBlock;
                    pos += kBlock;
                    continue;
                }
            }
            blocks_from = pos + kBlock;
        }
        std::size_t bytes;
        const int code = gsm7_of(s + pos, end - pos, bytes);
        if (code < 0) return 0;
        if (code > 0x7F) {
            if (n + 2 > cap) return 0;
            out[n++] = kEscape;
            out[n++] = static_cast<std::uint8_t>(code & 0x7F);
        } else {
            if (n + 1 > cap) return 0;
            out[n++] = static_cast<std::uint8_t>(code);
        }
        pos += bytes;
    }
    return n;
}

namespace {

// Where the UTF-16 code units of a part go: the caller's array, or the user
// data as big-endian octet pairs (straight, without an array between).
struct UnitArray {
    char16_t *out;
    void put(std::size_t i, char16_t unit) const { out[i] = unit; }
};
struct UnitOctets {
    std::uint8_t *out;
    void put(std::size_t i, char16_t unit) const {
        out[2 * i] = static_cast<std::uint8_t>(unit >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(unit & 0xFF);
    }
};

// part_units into either: at most cap units, 0 when the part does not decode.
template <class Units>
std::size_t convert_units(const char *utf8, const LongPlan &plan, std::size_t index, Units out, std::size_t cap) {
    if (utf8 == nullptr || index >= plan.parts || index >= kMaxLongParts || plan.encoding != LongEncoding::ucs2)
        return 0;
    const unsigned char *s = bytes_of(utf8);
    const std::size_t end = plan.begin[index + 1];
    std::size_t n = 0, pos = plan.begin[index], blocks_from = 0;
    while (pos < end) {
        if (try_block(s, pos, end, blocks_from)) {
            if (cap - n >= kBlock && ascii_block(s + pos)) {
                const Block text(s + pos);
                for (std::size_t k = 0; k < kBlock; ++k) out.put(n + k, text.b[k]);
                n += kBlock;
                pos += kBlock;
                continue;
            }
            blocks_from = pos + kBlock;
        }
        if (n < cap) {  // as in walk_ucs2: the run found, then converted without a test
            const std::size_t run = three_byte_run(s + pos, std::min(cap - n, (end - pos) / 3));
            for (std::size_t k = 0; k < run; ++k, pos += 3) out.put(n + k, static_cast<char16_t>(code_point3(s + pos)));
            n += run;
        }
        if (pos == end) break;
        const Utf8Char c = decode(s + pos, end - pos);
        if (c.bytes == 0) return 0;
        if (c.cp > 0xFFFF) {
            if (n + 2 > cap) return 0;
            const std::uint32_t v = c.cp - 0x10000;
            out.put(n++, static_cast<char16_t>(0xD800 + (v >> 10)));
            out.put(n++, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            if (n + 1 > cap) return 0;
            out.put(n++, static_cast<char16_t>(c.cp));
        }
        pos += c.bytes;
    }
    return n;
}

}  // namespace

std::size_t part_units(const char *utf8, const LongPlan &plan, std::size_t index, char16_t *out,
                       std::size_t cap) {
    return convert_units(utf8, plan, index, UnitArray{out}, cap);
}

namespace {

// Eight septets side by side in 56 bits, the first lowest: the bytes taken
// as one word (byte k at bits 8k), then the gaps closed in three halvings.
inline std::uint64_t join_septets(const std::uint8_t *p) {
    std::uint64_t w = 0;
    for (unsigned k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    w = (w & 0x007F007F007F007Fu) | (w >> 1 & 0x3F803F803F803F80u);  // pairs: 14 bits in each 16
    w = (w & 0x00003FFF00003FFFu) | (w >> 2 & 0x0FFFC0000FFFC000u);  // fours: 28 bits in each 32
    return (w & 0x000000000FFFFFFFu) | (w >> 4 & 0x00FFFFFFF0000000u);
}

// Packs n septets into out from bit shift (0..7) of out[0], whose lower bits
// are fill bits (zero); eight septets go into seven octets at a time.
// Returns the octets written: (shift + 7 n + 7) / 8.
std::size_t pack_septets(const std::uint8_t *septets, std::size_t n, std::uint8_t *out, unsigned shift) {
    std::uint64_t acc = 0;  // bits not yet written, the lowest first
    unsigned bits = shift;  // how many
    std::size_t o = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        acc |= join_septets(septets + i) << bits;  // at most 7 + 56 bits
        for (unsigned k = 0; k < 7; ++k) out[o++] = static_cast<std::uint8_t>(acc >> (8 * k));
        acc >>= 56;
    }
    for (; i < n; ++i) {
        acc |= static_cast<std::uint64_t>(septets[i] & 0x7Fu) << bits;
        for (bits += 7; bits >= 8; bits -= 8, acc >>= 8) out[o++] = static_cast<std::uint8_t>(acc);
    }
    if (bits > 0) out[o++] = static_cast<std::uint8_t>(acc);
    return o;
}

// TP-DA digits as semi-octets, as HexWriter::semi_octets writes them (each
// pair swapped, an odd last digit completed with F), into octets; the
// digits were checked by destination_address.
std::size_t address_octets(const Address &da, std::uint8_t *out) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < da.count; i += 2) {
        const int low = HexWriter::semi_octet_value(da.digits[i]);
        const int high = i + 1 < da.count ? HexWriter::semi_octet_value(da.digits[i + 1]) : 0xF;
        out[o++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return o;
}

}  // namespace

SubmitError build_long_submit(HexWriter &w, const char *utf8, const LongPlan &plan, std::size_t index,
                              const LongSubmit &how, std::size_t *tpdu_octets) {
    const char *smsc = how.smsc == nullptr ? "" : how.smsc;
    if (smsc[0] == '+') ++smsc;
    const std::size_t smsc_len = std::strlen(smsc);
    if (smsc_len > kMaxSmscDigits || !all_semi_octets(smsc, smsc_len)) return SubmitError::smsc;
    Address da;
    if (!destination_address(how.destination, da)) return SubmitError::destination;
    if (plan.error != PlanError::none || index >= plan.parts || plan.parts > kMaxLongParts)
        return SubmitError::user_data;

    // The TPDU goes out in one piece: the fields up to TP-UDL, then the user
    // data, built first (every octet sent is written below).
    const bool header = plan.concatenated();
    const std::size_t before_ud = 4 + (da.count + 1) / 2 + 4;
    std::uint8_t tpdu[4 + (kMaxDestination + 1) / 2 + 4 + 140];
    if (before_ud > sizeof tpdu - 140) return SubmitError::destination;
    std::uint8_t *const ud = tpdu + before_ud;
    constexpr std::size_t kUdSize = 140;
    std::size_t ud_octets = 0, udl = 0;
    std::size_t head = 0;  // header octets: 6 (8-bit reference) or 7 (16-bit)
    if (header && plan.ref16) {
        ud[head++] = 6;  // UDHL
        ud[head++] = kConcat16;
        ud[head++] = 4;  // element length
        ud[head++] = static_cast<std::uint8_t>(how.reference >> 8);
        ud[head++] = static_cast<std::uint8_t>(how.reference & 0xFF);
    } else if (header) {
        if (how.reference > 0xFF) return SubmitError::user_data;
        ud[head++] = 5;  // UDHL
        ud[head++] = kConcat8;
        ud[head++] = 3;  // element length
        ud[head++] = static_cast<std::uint8_t>(how.reference);
    }
    if (header) {
        ud[head++] = static_cast<std::uint8_t>(plan.parts);
        ud[head++] = static_cast<std::uint8_t>(index + 1);
    }
    if (plan.encoding == LongEncoding::gsm7) {
        std::uint8_t septets[kSeptetsSingle];
        const std::size_t room = header ? part_room(plan) : kSeptetsSingle;
        const std::size_t n = part_septets(utf8, plan, index, septets, room);
        if (n == 0 || n != plan.size[index]) return SubmitError::user_data;
        // The text begins on a septet boundary: after the header, fill bits
        // up to the next multiple of 7 bits.
        const std::size_t head_septets = (head * 8 + 6) / 7;
        const std::size_t bit = head_septets * 7;
        if ((bit + 7 * n + 7) / 8 > kUdSize) return SubmitError::user_data;
        ud_octets = bit / 8 + pack_septets(septets, n, ud + bit / 8, bit % 8);
        udl = head_septets + n;
    } else {
        const std::size_t room = header ? part_room(plan) : kUnitsSingle;
        const std::size_t n = convert_units(utf8, plan, index, UnitOctets{ud + head}, room);
        if (n == 0 || n != plan.size[index]) return SubmitError::user_data;
        udl = ud_octets = head + 2 * n;
    }

    write_smsc(w, smsc, smsc_len);
    const std::size_t tpdu_start = w.octets();
    std::uint8_t first = 0x11;        // SMS-SUBMIT, TP-VPF relative
    if (header) first |= 0x40;        // TP-UDHI
    if (how.status_report) first |= 0x20;  // TP-SRR
    std::size_t t = 0;
    tpdu[t++] = first;
    tpdu[t++] = 0x00;                                  // TP-MR: the modem sets it
    tpdu[t++] = static_cast<std::uint8_t>(da.count);  // TP-DA length in digits
    tpdu[t++] = da.type;                               // TP-DA type of address
    t += address_octets(da, tpdu + t);                 // TP-DA digits
    tpdu[t++] = 0x00;                                  // TP-PID
    tpdu[t++] = plan.encoding == LongEncoding::gsm7 ? 0x00 : 0x08;  // TP-DCS
    tpdu[t++] = kValidity;                             // TP-VP
    tpdu[t++] = static_cast<std::uint8_t>(udl);       // TP-UDL: septets (7-bit) or octets (UCS-2)
    w.octets(tpdu, t + ud_octets);
    if (!w.ok()) return SubmitError::space;
    if (tpdu_octets != nullptr) *tpdu_octets = w.octets() - tpdu_start;
    return SubmitError::none;
}

}  // namespace telvane::pdu
