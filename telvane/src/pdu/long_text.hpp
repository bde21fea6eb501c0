// Long texts sent as one concatenated message: UTF-8 in, the choice of the
// alphabet (GSM 7-bit default alphabet when every character has a code
// there, UCS-2 otherwise), the cutting into parts and the SMS-SUBMIT of each
// part with its concatenation header (TS 23.040 9.2.3.24.1, 8-bit reference,
// or 9.2.3.24.8, 16-bit reference).
// Pure: no modem, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdu/hex.hpp"
#include "pdu/pdu.hpp"

namespace telvane::pdu {

constexpr std::size_t kMaxLongParts = 16;      // longer texts are refused
constexpr std::size_t kMaxLongBytes = 4096;    // UTF-8 bytes read at most (more than 16 parts can hold)
constexpr std::size_t kSeptetsSingle = 160;    // one message, no header
constexpr std::size_t kSeptetsPerPart = 153;   // 160 less the 6-octet header and its fill bit
constexpr std::size_t kUnitsSingle = 70;       // UCS-2 code units, no header
constexpr std::size_t kUnitsPerPart = 67;      // 140 octets less the 6-octet header
constexpr std::size_t kSeptetsPerPart16 = 152; // 160 less the 7-octet header (16-bit reference), no fill bits
constexpr std::size_t kUnitsPerPart16 = 66;    // 140 octets less the 7-octet header, one octet unused
constexpr std::size_t kLongPduSize = 400;      // hex PDU, Ctrl-Z and terminator

enum class LongEncoding : std::uint8_t { gsm7, ucs2 };
enum class PlanError : std::uint8_t { none, empty, bad_utf8, too_long };

// How a text goes out: its alphabet and, per part, the UTF-8 bytes it takes
// and its size in septets (7-bit) or code units (UCS-2).
struct LongPlan {
    PlanError error = PlanError::none;
    LongEncoding encoding = LongEncoding::gsm7;
    std::size_t parts = 0;
    std::size_t length = 0;      // UTF-8 bytes of the text
    std::size_t bad_offset = 0;  // bad_utf8: where the first bad sequence begins
    bool ref16 = false;          // parts carry element 08 (16-bit reference) instead of 00
    std::uint16_t size[kMaxLongParts] = {};
    std::uint16_t begin[kMaxLongParts + 1] = {};  // byte offset of each part; begin[parts] == length
    bool concatenated() const { return parts > 1; }
};

// Plans text (NUL-terminated; at most kMaxLongBytes are looked at). False,
// with plan.error, for a null or empty text, bad UTF-8 (an overlong form, a
// surrogate code point, a value past U+10FFFF, a cut sequence) or a text
// that needs more than kMaxLongParts parts. ref16: parts of a longer text are
// cut for the 7-octet header of a 16-bit reference (152 septets, 66 units).
bool plan_long_text(const char *utf8, LongPlan &plan, bool ref16 = false);

// Septets or units a part of a concatenated set holds under plan's header.
inline std::size_t part_room(const LongPlan &plan) {
    if (plan.encoding == LongEncoding::gsm7) return plan.ref16 ? kSeptetsPerPart16 : kSeptetsPerPart;
    return plan.ref16 ? kUnitsPerPart16 : kUnitsPerPart;
}

// GSM 7-bit code of a character: the code (0..127), 0x1B00 | code for the
// extension table, -1 when it has none.
int gsm7_code(std::uint32_t cp);

// One part's user data without header: septet codes (escapes included) or
// UTF-16 code units. Returns the count, 0 when the part does not decode.
std::size_t part_septets(const char *utf8, const LongPlan &plan, std::size_t index, std::uint8_t *out,
                         std::size_t cap);
std::size_t part_units(const char *utf8, const LongPlan &plan, std::size_t index, char16_t *out,
                       std::size_t cap);

struct LongSubmit {
    const char *smsc = "";         // empty: the modem's own service centre
    const char *destination = "";  // digits, '*', '#', a leading '+'
    std::uint16_t reference = 0;   // concatenation reference of the set (0..255 unless plan.ref16)
    bool status_report = false;    // TP-SRR
};

// The SMS-SUBMIT of part index (0-based) in hex; *tpdu_octets receives the
// length AT+CMGS announces (all but the service-centre field).
SubmitError build_long_submit(HexWriter &w, const char *utf8, const LongPlan &plan, std::size_t index,
                              const LongSubmit &how, std::size_t *tpdu_octets);

}  // namespace telvane::pdu
