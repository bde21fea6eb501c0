// Received SMS-DELIVER PDUs read for long messages (TS 23.040 9.2.2.1,
// TS 23.038): the originator as text, the service-centre time stamp, the
// alphabet from TP-DCS, the user data header's concatenation element (00:
// 8-bit reference, 08: 16-bit reference; other elements skipped) and the
// user data as septets, UTF-16 units or octets. The parts' units are joined
// before they become UTF-8, so an escape or a surrogate pair cut between two
// parts still reads as one character. Pure: no modem, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvane::pdu {

enum class Alphabet : std::uint8_t { gsm7, ucs2, octets };

// What a listed PDU turned out to be.
enum class PduKind : std::uint8_t {
    deliver,  // SMS-DELIVER (TP-MTI 00, or the reserved 11 read as one), decoded
    report,   // SMS-STATUS-REPORT (TP-MTI 10): not ours, left alone
    submit,   // SMS-SUBMIT (TP-MTI 01) stored by the user: left alone
    bad,      // not a readable PDU
};

constexpr std::size_t kMaxPartUnits = 160;  // septets; UCS-2 and 8-bit parts hold fewer

struct ReceivedPart {
    char sender[40] = {};     // '+' and digits (TON 1), digits, or an alphanumeric name in UTF-8
    char timestamp[24] = {};  // "yy/MM/dd,hh:mm:ss+zz"
    std::uint8_t pid = 0;     // TP-PID
    std::uint8_t dcs = 0;     // TP-DCS
    Alphabet alphabet = Alphabet::gsm7;
    // Concatenation element, when the header holds one (the last one counts).
    bool concat = false;
    bool ref16 = false;
    std::uint16_t ref = 0;
    std::uint8_t count = 0;
    std::uint8_t seq = 0;
    // User data after the header: septet codes, UTF-16 units or octets.
    std::uint16_t units[kMaxPartUnits] = {};
    std::size_t n = 0;
    // Fingerprint of alphabet and units: two parts with the same key and
    // number are the same part when these match.
    std::uint64_t content = 0;
};

// Decodes the hex PDU of a listing (service-centre field first). part is
// filled only for PduKind::deliver.
PduKind decode_received(const char *hex, std::size_t len, ReceivedPart &part);

// FNV-1a over the hex text, case folded: the identity of a stored entry.
std::uint64_t pdu_fingerprint(const char *hex, std::size_t len);

// Unicode code point of a default-alphabet code (0..127; the escape 0x1B
// reads as a space) and of an extension code after an escape (-1 when the
// extension table has none: the default character is read then).
std::uint32_t gsm7_char(std::uint8_t code);
std::int32_t gsm7_extension_char(std::uint8_t code);

// Turns the units of the parts of one message, in order, into UTF-8. An
// escape waits for the next septet, a high surrogate for the next unit, also
// across parts; octets are written as upper-case hex. Whole characters only:
// what does not fit is dropped and cut() tells. gap() between parts that do
// not follow each other (a missing part) drops what waits.
class Utf8Joiner {
public:
    Utf8Joiner(char *out, std::size_t cap) : out_(out), cap_(cap) {
        if (cap_ > 0) out_[0] = '\0';
    }
    void append(Alphabet a, const std::uint16_t *units, std::size_t n);
    void gap() { flush(); }
    // Ends the text: what still waits is dropped (a lone escape) or becomes
    // U+FFFD (a lone high surrogate). Returns the bytes written.
    std::size_t finish() {
        flush();
        return len_;
    }
    bool cut() const { return cut_; }

private:
    void flush();
    void code_point(std::uint32_t cp);
    void bytes(const char *b, std::size_t n);
    // Whether n units of at most per_unit bytes each, plus extra, surely fit.
    bool room_for(std::size_t n, std::size_t per_unit, std::size_t extra) const;
    // Unchecked runs once room_for() said yes: write at o, return the end.
    char *gsm7_run(char *o, const std::uint16_t *units, std::size_t n);
    char *ucs2_run(char *o, const std::uint16_t *units, std::size_t n);
    char *out_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool cut_ = false;
    bool escape_ = false;       // gsm7: an escape waits
    std::uint16_t high_ = 0;    // ucs2: a high surrogate waits
};

}  // namespace telvane::pdu
