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

// Next code point of s[pos..len), at least two bytes long (s[pos] >= 0x80);
// false at a bad sequence (pos unchanged).
bool next_code_point(const char *s, std::size_t len, std::size_t &pos, std::uint32_t &cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t n;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 1, min = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2, min = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3, min = 0x10000, cp = b0 & 0x07;
    } else {
        return false;
    }
    if (len - pos <= n) return false;
    for (std::size_t i = 1; i <= n; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        cp = cp << 6 | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += n + 1;
    return true;
}

// next_code_point with the common cases inline: ASCII, and the two- and
// three-byte forms of Latin, Greek and CJK letters (checked as the long way
// does: continuation bytes, no overlong form, no surrogate).
inline bool next_cp(const char *s, std::size_t len, std::size_t &pos, std::uint32_t &cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    if ((b0 & 0xF0) == 0xE0 && len - pos > 2) {
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        const auto b2 = static_cast<unsigned char>(s[pos + 2]);
        const std::uint32_t c = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
        if (((b1 ^ 0x80) | (b2 ^ 0x80)) < 0x40 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            cp = c;
            pos += 3;
            return true;
        }
        return false;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && len - pos > 1) {
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        if ((b1 & 0xC0) != 0x80) return false;
        cp = (b0 & 0x1Fu) << 6 | (b1 & 0x3Fu);
        pos += 2;
        return true;
    }
    return next_code_point(s, len, pos, cp);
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

// The next character of s[pos..len) as its GSM 7-bit code (as gsm7_code);
// false at a bad sequence (pos unchanged). ASCII takes one table look-up.
inline bool next_gsm7(const char *s, std::size_t len, std::size_t &pos, int &code) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        code = kGsm7Inverse.code[b0];
        ++pos;
        return true;
    }
    std::uint32_t cp;
    if (!next_cp(s, len, pos, cp)) return false;
    code = gsm7_code_inline(cp);
    return true;
}

// The greedy cut of a text into parts of room septets or units: a part ends
// where the next character no longer fits, so an escape stays with its code
// and a surrogate pair stays whole. More than kMaxLongParts parts: over.
struct Cut {
    explicit Cut(std::size_t part_room) : room(part_room) {}
    void add(std::size_t at, std::size_t width) {
        if (over) return;
        if (used + width > room) {
            size[part] = static_cast<std::uint16_t>(used);
            if (++part == kMaxLongParts) {
                over = true;
                return;
            }
            begin[part] = static_cast<std::uint16_t>(at);
            used = 0;
        }
        used += width;
    }
    std::size_t room;
    std::size_t part = 0, used = 0;
    bool over = false;
    std::uint16_t size[kMaxLongParts] = {};
    std::uint16_t begin[kMaxLongParts + 1] = {};
};

// One walk over the text in one alphabet: the whole size and the cut at
// once. Stops at a bad sequence (bad, at its offset) or, in the default
// alphabet, at the first character without a code there (not_gsm7).
struct Walk {
    explicit Walk(std::size_t part_room) : cut(part_room) {}
    std::size_t total = 0;
    Cut cut;
    bool bad = false;
    bool not_gsm7 = false;
    std::size_t bad_offset = 0;
};

Walk walk_gsm7(const char *s, std::size_t len, std::size_t room) {
    Walk w(room);
    for (std::size_t pos = 0; pos < len;) {
        const std::size_t at = pos;
        int code;
        if (!next_gsm7(s, len, pos, code)) {
            w.bad = true;
            w.bad_offset = at;
            return w;
        }
        if (code < 0) {
            w.not_gsm7 = true;
            return w;
        }
        const std::size_t septets = code > 0x7F ? 2 : 1;
        w.total += septets;
        w.cut.add(at, septets);
    }
    return w;
}

Walk walk_ucs2(const char *s, std::size_t len, std::size_t room) {
    Walk w(room);
    for (std::size_t pos = 0; pos < len;) {
        const std::size_t at = pos;
        std::uint32_t cp;
        if (!next_cp(s, len, pos, cp)) {
            w.bad = true;
            w.bad_offset = at;
            return w;
        }
        const std::size_t units = cp > 0xFFFF ? 2 : 1;
        w.total += units;
        w.cut.add(at, units);
    }
    return w;
}

}  // namespace

int gsm7_code(std::uint32_t cp) { return gsm7_code_inline(cp); }

bool plan_long_text(const char *utf8, LongPlan &plan, bool ref16) {
    plan = LongPlan{};
    plan.ref16 = ref16;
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
    Walk w = walk_gsm7(utf8, len, ref16 ? kSeptetsPerPart16 : kSeptetsPerPart);
    if (w.not_gsm7) {
        plan.encoding = LongEncoding::ucs2;
        w = walk_ucs2(utf8, len, ref16 ? kUnitsPerPart16 : kUnitsPerPart);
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
    if (w.cut.over) {
        plan = LongPlan{};
        plan.ref16 = ref16;
        plan.error = PlanError::too_long;
        return false;
    }
    plan.parts = w.cut.part + 1;
    std::memcpy(plan.size, w.cut.size, sizeof plan.size);
    std::memcpy(plan.begin, w.cut.begin, sizeof plan.begin);
    plan.size[w.cut.part] = static_cast<std::uint16_t>(w.cut.used);
    plan.begin[plan.parts] = static_cast<std::uint16_t>(len);
    return true;
}

std::size_t part_septets(const char *utf8, const LongPlan &plan, std::size_t index, std::uint8_t *out,
                         std::size_t cap) {
    if (utf8 == nullptr || index >= plan.parts || plan.encoding != LongEncoding::gsm7) return 0;
    std::size_t n = 0;
    const std::size_t end = plan.begin[index + 1];
    for (std::size_t pos = plan.begin[index]; pos < end;) {
        int code;
        if (!next_gsm7(utf8, end, pos, code) || code < 0) return 0;
        if (code > 0x7F) {
            if (n + 2 > cap) return 0;
            out[n++] = kEscape;
            out[n++] = static_cast<std::uint8_t>(code & 0x7F);
        } else {
            if (n + 1 > cap) return 0;
            out[n++] = static_cast<std::uint8_t>(code);
        }
    }
    return n;
}

std::size_t part_units(const char *utf8, const LongPlan &plan, std::size_t index, char16_t *out,
                       std::size_t cap) {
    if (utf8 == nullptr || index >= plan.parts || plan.encoding != LongEncoding::ucs2) return 0;
    std::size_t n = 0;
    for (std::size_t pos = plan.begin[index]; pos < plan.begin[index + 1];) {
        std::uint32_t cp;
        if (!next_cp(utf8, plan.begin[index + 1], pos, cp)) return 0;
        if (cp > 0xFFFF) {
            if (n + 2 > cap) return 0;
            cp -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 > cap) return 0;
            out[n++] = static_cast<char16_t>(cp);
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

    // The user data, header first.
    const bool header = plan.concatenated();
    std::uint8_t ud[140] = {};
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
        if ((bit + 7 * n + 7) / 8 > sizeof ud) return SubmitError::user_data;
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
    w.octet(first);
    w.octet(0x00);                                  // TP-MR: the modem sets it
    w.octet(static_cast<std::uint8_t>(da.count));  // TP-DA length in digits
    w.octet(da.type);                               // TP-DA type of address
    w.semi_octets(da.digits, da.count);             // TP-DA digits
    w.octet(0x00);                                  // TP-PID
    w.octet(plan.encoding == LongEncoding::gsm7 ? 0x00 : 0x08);  // TP-DCS
    w.octet(kValidity);                             // TP-VP
    w.octet(static_cast<std::uint8_t>(udl));       // TP-UDL: septets (7-bit) or octets (UCS-2)
    w.octets(ud, ud_octets);
    if (!w.ok()) return SubmitError::space;
    if (tpdu_octets != nullptr) *tpdu_octets = w.octets() - tpdu_start;
    return SubmitError::none;
}

}  // namespace telvane::pdu
