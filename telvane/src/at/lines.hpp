// The modem's reply stream as lines: a splitter that keeps what arrived
// byte for byte, and a classifier that tells final result codes, the send
// prompt and unsolicited notices from information text (3GPP TS 27.007 and
// 27.005 result codes and unsolicited result codes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvane::at {

enum class LineKind {
    text,         // information text, an echo, a listing entry or body
    ok,           // OK
    error,        // ERROR
    cms_error,    // +CMS ERROR: <n>
    cme_error,    // +CME ERROR: <n>
    new_message,  // +CMTI: <mem>,<index>
    report_index, // +CDSI: <mem>,<index>
    report_pdu,   // +CDS: <length> (the PDU follows on the next line)
    deliver_pdu,  // +CMT: ... (the message follows on the next line)
    boot,         // a notice the modem gives when it (re)starts
    other_notice, // RING, +CRING, +CLIP, ^RSSI and their kin: counted, dropped
};

struct Classified {
    LineKind kind = LineKind::text;
    int code = -1;          // error number; -1 when the modem gave none
    char storage[8] = {};   // +CMTI / +CDSI memory, e.g. "SM"
    int32_t index = -1;     // +CMTI / +CDSI storage index
};

// line: without its terminator. A final result code or notice must be the
// whole line; anything else is text.
Classified classify(std::string_view line);

// The decimal number (at most 6 digits) at the start of s, after blanks; -1
// when there is none. What follows it is not looked at.
int leading_number(std::string_view s);

inline bool is_final(LineKind k) {
    return k == LineKind::ok || k == LineKind::error || k == LineKind::cms_error || k == LineKind::cme_error;
}
inline bool is_notice(LineKind k) {
    return k == LineKind::new_message || k == LineKind::report_index || k == LineKind::report_pdu ||
           k == LineKind::deliver_pdu || k == LineKind::boot || k == LineKind::other_notice;
}
// Notices whose next line belongs to them.
inline bool has_second_line(LineKind k) { return k == LineKind::report_pdu || k == LineKind::deliver_pdu; }

// Splits bytes into lines ending in LF. A line keeps its bytes and its
// terminator as they arrived; line() gives it without trailing CR/LF. A line
// longer than the capacity is handed out in pieces of the capacity.
class LineSplitter {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Takes bytes until a line is complete or they run out; returns how many
    // it took. line_ready() tells whether a line is complete.
    std::size_t take(const char *bytes, std::size_t n);
    bool line_ready() const { return ready_; }
    // The complete line with its terminator, then without.
    std::string_view raw() const { return {buf_, len_}; }
    std::string_view line() const;
    // Bytes of the line still arriving (e.g. the "> " prompt, which has no LF).
    std::string_view partial() const { return ready_ ? std::string_view{} : std::string_view{buf_, len_}; }
    // Forgets the complete line so the next one can come.
    void next();
    void clear() { len_ = 0, ready_ = false; }

private:
    char buf_[kCapacity];
    std::size_t len_ = 0;
    bool ready_ = false;
};

}  // namespace telvane::at
