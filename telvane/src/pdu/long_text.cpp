#include "pdu/long_text.hpp"

#include <cstring>

namespace telvane::pdu {
namespace {

// The default alphabet, codes 0x00..0x7F (0x1B, the escape, has no character).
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

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kConcat8 = 0x00;    // IEI: concatenation, 8-bit reference
constexpr std::uint8_t kConcat16 = 0x08;   // IEI: concatenation, 16-bit reference
constexpr std::uint8_t kValidity = 0xA7;   // TP-VP relative: 24 hours

// A character read from UTF-8: its code point and the bytes it took (0 at
// a bad sequence: an overlong form, a surrogate code point, a value past
// U+10FFFF, a cut sequence).
struct Utf8Char {
    std::uint32_t cp;
    std::size_t bytes;
};

// The character at p, avail (at least 1) bytes left: every form.
Utf8Char decode_any(const unsigned char *p, std::size_t avail) {
    const unsigned b0 = p[0];
    std::size_t n;
    std::uint32_t min, cp;
    if (b0 < 0x80) {
        return {b0, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 1, min = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2, min = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3, min = 0x10000, cp = b0 & 0x07;
    } else {
        return {0, 0};
    }
    if (avail <= n) return {0, 0};
    for (std::size_t i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n + 1};
}

// decode_any with the common forms inline: ASCII, and the two- and
// three-byte forms of Latin, Greek and CJK letters (checked as the long way
// does: continuation bytes, no overlong form, no surrogate).
inline Utf8Char decode(const unsigned char *p, std::size_t avail) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) return {b0, 1};
    if ((b0 & 0xF0) == 0xE0 && avail > 2) {
        const std::uint32_t cp = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        const bool continued = ((p[1] ^ 0x80u) | (p[2] ^ 0x80u)) < 0x40;
        if (continued && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
        return {0, 0};
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && avail > 1) {
        if ((p[1] & 0xC0) != 0x80) return {0, 0};
        return {(b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu), 2};
    }
    return decode_any(p, avail);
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

// After a block that could not be taken whole, characters go one by one up
// to its end and then on through non-ASCII text (where blocks rarely help),
// so that a block is tried again only where an ASCII run may begin.
inline bool one_by_one(const unsigned char *s, std::size_t pos, std::size_t end, std::size_t stop) {
    return pos < end && (pos < stop || s[pos] >= 0x80);
}

}  // namespace

namespace {

// gsm7_code of every code point below 0x400 (Latin and Greek, where all but
// the euro sign lie), by the same search as below, made at compile time:
// planning and encoding look up each character once.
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
        if (kGsm7[c] < kInverseSize) t.code[kGsm7[c]] = static_cast<std::int16_t>(c);
    return t;
}
constexpr Gsm7Inverse kGsm7Inverse = make_gsm7_inverse();

// The few code points from 0x400 up that the tables hold (the euro sign, and
// 0xFFFF, the escape's place holder), with their codes in the same order of
// preference as the search: default codes first, then the extension table.
struct HighCode {
    std::uint32_t cp;
    std::int16_t code;
};
constexpr std::size_t count_high_codes() {
    std::size_t n = 0;
    for (std::uint16_t cp : kGsm7) n += cp >= kInverseSize;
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
        if (kGsm7[c] >= kInverseSize) t.at[n++] = {kGsm7[c], static_cast<std::int16_t>(c)};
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

// Septets of each ASCII character (1, 2 for the extension table, kNoCode
// when it has none) and its one-septet code, from the table above.
constexpr std::uint8_t kNoCode = 0x40;  // so that eight widths add up past any real sum (16)
struct AsciiGsm7 {
    std::uint8_t width[128];
    std::uint8_t code[128];
};
constexpr AsciiGsm7 make_ascii_gsm7() {
    AsciiGsm7 t{};
    for (int c = 0; c < 128; ++c) {
        const int code = kGsm7Inverse.code[c];
        t.width[c] = code < 0 ? kNoCode : code > 0x7F ? 2 : 1;
        t.code[c] = static_cast<std::uint8_t>(code & 0x7F);
    }
    return t;
}
constexpr AsciiGsm7 kAsciiGsm7 = make_ascii_gsm7();

// Septets of eight ASCII bytes; kNoCode or more when one has no code.
inline unsigned block_septets(const unsigned char *p) {
    unsigned sum = 0;
    for (std::size_t k = 0; k < kBlock; ++k) sum += kAsciiGsm7.width[p[k]];
    return sum;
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

void walk_gsm7(const unsigned char *s, std::size_t len, std::size_t room, Walk &w) {
    std::size_t total = 0, used = 0, pos = 0;
    while (pos < len) {
        if (len - pos >= kBlock && ascii_block(s + pos)) {
            // Eight characters that all have codes and fit: no cut among them.
            const unsigned septets = block_septets(s + pos);
            if (septets < kNoCode && used + septets <= room) {
                total += septets;
                used += septets;
                pos += kBlock;
                continue;
            }
        }
        for (const std::size_t stop = pos + kBlock; one_by_one(s, pos, len, stop);) {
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
            const std::size_t septets = code > 0x7F ? 2 : 1;
            if (used + septets > room) {
                end_part(w, pos, used);
                used = 0;
            }
            total += septets;
            used += septets;
            pos += bytes;
        }
    }
    w.total = total;
    w.last = used;
}

void walk_ucs2(const unsigned char *s, std::size_t len, std::size_t room, Walk &w) {
    std::size_t total = 0, used = 0, pos = 0;
    while (pos < len) {
        if (len - pos >= kBlock && used + kBlock <= room && ascii_block(s + pos)) {
            total += kBlock;
            used += kBlock;
            pos += kBlock;
            continue;
        }
        for (const std::size_t stop = pos + kBlock; one_by_one(s, pos, len, stop);) {
            const Utf8Char c = decode(s + pos, len - pos);
            if (c.bytes == 0) {
                w.bad = true;
                w.bad_offset = pos;
                return;
            }
            const std::size_t units = c.cp > 0xFFFF ? 2 : 1;
            if (used + units > room) {
                end_part(w, pos, used);
                used = 0;
            }
            total += units;
            used += units;
            pos += c.bytes;
        }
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
    Walk w;
    walk_gsm7(bytes_of(utf8), len, ref16 ? kSeptetsPerPart16 : kSeptetsPerPart, w);
    if (w.not_gsm7) {
        plan.encoding = LongEncoding::ucs2;
        w = Walk{};
        walk_ucs2(bytes_of(utf8), len, ref16 ? kUnitsPerPart16 : kUnitsPerPart, w);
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
    if (utf8 == nullptr || index >= plan.parts || plan.encoding != LongEncoding::gsm7) return 0;
    const unsigned char *s = bytes_of(utf8);
    const std::size_t end = plan.begin[index + 1];
    std::size_t n = 0, pos = plan.begin[index];
    while (pos < end) {
        // Eight ASCII characters of one septet each, when they fit.
        if (end - pos >= kBlock && cap - n >= kBlock && ascii_block(s + pos) && block_septets(s + pos) == kBlock) {
            const Block text(s + pos);
            std::uint8_t codes[kBlock];
            for (std::size_t k = 0; k < kBlock; ++k) codes[k] = kAsciiGsm7.code[text.b[k]];
            std::memcpy(out + n, codes, kBlock);
            n += kBlock;
            pos += kBlock;
            continue;
        }
        for (const std::size_t stop = pos + kBlock; one_by_one(s, pos, end, stop);) {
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
    }
    return n;
}

std::size_t part_units(const char *utf8, const LongPlan &plan, std::size_t index, char16_t *out,
                       std::size_t cap) {
    if (utf8 == nullptr || index >= plan.parts || plan.encoding != LongEncoding::ucs2) return 0;
    const unsigned char *s = bytes_of(utf8);
    const std::size_t end = plan.begin[index + 1];
    std::size_t n = 0, pos = plan.begin[index];
    while (pos < end) {
        if (end - pos >= kBlock && cap - n >= kBlock && ascii_block(s + pos)) {
            const Block text(s + pos);
            char16_t units[kBlock];
            for (std::size_t k = 0; k < kBlock; ++k) units[k] = text.b[k];
            std::memcpy(out + n, units, sizeof units);
            n += kBlock;
            pos += kBlock;
            continue;
        }
        for (const std::size_t stop = pos + kBlock; one_by_one(s, pos, end, stop);) {
            const Utf8Char c = decode(s + pos, end - pos);
            if (c.bytes == 0) return 0;
            if (c.cp > 0xFFFF) {
                if (n + 2 > cap) return 0;
                const std::uint32_t v = c.cp - 0x10000;
                out[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
                out[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            } else {
                if (n + 1 > cap) return 0;
                out[n++] = static_cast<char16_t>(c.cp);
            }
            pos += c.bytes;
        }
    }
    return n;
}

namespace {

// Packs n septets into out from bit shift (0..7) of out[0], whose lower bits
// are fill bits (zero); eight septets go into seven octets at a time.
// Returns the octets written: (shift + 7 n + 7) / 8.
std::size_t pack_septets(const std::uint8_t *septets, std::size_t n, std::uint8_t *out, unsigned shift) {
    std::uint64_t acc = 0;  // bits not yet written, the lowest first
    unsigned bits = shift;  // how many
    std::size_t o = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t group = 0;
        for (unsigned k = 0; k < 8; ++k) group |= static_cast<std::uint64_t>(septets[i + k] & 0x7Fu) << (7 * k);
        acc |= group << bits;  // at most 7 + 56 bits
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

}  // namespace

SubmitError build_long_submit(HexWriter &w, const char *utf8, const LongPlan &plan, std::size_t index,
                              const LongSubmit &how, std::size_t *tpdu_octets) {
    const char *smsc = how.smsc == nullptr ? "" : how.smsc;
    if (smsc[0] == '+') ++smsc;
    const std::size_t smsc_len = std::strlen(smsc);
    if (smsc_len > kMaxSmscDigits) return SubmitError::smsc;
    for (std::size_t i = 0; i < smsc_len; ++i)
        if (HexWriter::semi_octet_value(smsc[i]) < 0) return SubmitError::smsc;
    Address da;
    if (!destination_address(how.destination, da)) return SubmitError::destination;
    if (plan.error != PlanError::none || index >= plan.parts) return SubmitError::user_data;

    // The user data, header first, after room for the four fields before it
    // (they go out together; every octet sent is written below).
    const bool header = plan.concatenated();
    std::uint8_t fields[4 + 140];
    std::uint8_t *const ud = fields + 4;
    constexpr std::size_t kUdSize = sizeof fields - 4;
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
        char16_t units[kUnitsSingle];
        const std::size_t room = header ? part_room(plan) : kUnitsSingle;
        const std::size_t n = part_units(utf8, plan, index, units, room);
        if (n == 0 || n != plan.size[index]) return SubmitError::user_data;
        for (std::size_t i = 0; i < n; ++i) {
            ud[head + 2 * i] = static_cast<std::uint8_t>(units[i] >> 8);
            ud[head + 2 * i + 1] = static_cast<std::uint8_t>(units[i] & 0xFF);
        }
        udl = ud_octets = head + 2 * n;
    }

    write_smsc(w, smsc, smsc_len);
    const std::size_t tpdu_start = w.octets();
    std::uint8_t first = 0x11;        // SMS-SUBMIT, TP-VPF relative
    if (header) first |= 0x40;        // TP-UDHI
    if (how.status_report) first |= 0x20;  // TP-SRR
    const std::uint8_t before_number[] = {
        first,
        0x00,                                   // TP-MR: the modem sets it
        static_cast<std::uint8_t>(da.count),   // TP-DA length in digits
        da.type,                                // TP-DA type of address
    };
    w.octets(before_number, sizeof before_number);
    w.semi_octets(da.digits, da.count);         // TP-DA digits
    fields[0] = 0x00;                           // TP-PID
    fields[1] = plan.encoding == LongEncoding::gsm7 ? 0x00 : 0x08;  // TP-DCS
    fields[2] = kValidity;                      // TP-VP
    fields[3] = static_cast<std::uint8_t>(udl);  // TP-UDL: septets (7-bit) or octets (UCS-2)
    w.octets(fields, 4 + ud_octets);
    if (!w.ok()) return SubmitError::space;
    if (tpdu_octets != nullptr) *tpdu_octets = w.octets() - tpdu_start;
    return SubmitError::none;
}

}  // namespace telvane::pdu
