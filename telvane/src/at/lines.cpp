/*
 * Cuts a modem's byte stream into lines and sorts each line by kind. LineSplitter::take fills one
 * buffer and stops at a complete line; the caller reads it through raw() or line(), calls next(),
 * then offers the bytes that were not taken. classify works on a line without its terminator and
 * keeps no state between calls, so pairing a notice with its second line is left to the caller.
 */
#include "at/lines.hpp"

#include <cstring>

namespace telvane::at {
namespace {

// substr clamps to the length of s, so a line shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A number of at most 6 digits after optional spaces; -1 otherwise.
int number_of(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // Six digits keep the value at or below 999999, so the sum below cannot overflow an int.
    if (s.empty() || s.size() > 6) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Verbose error texts (AT+CMEE=2) that matter here.
int verbose_error(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s == "SIM busy") return 14;
    if (s == "SIM not inserted") return 10;
    if (s == "SIM PIN required") return 11;
    return -1;
}

// <mem>,<index> with the memory in quotes: "SM",3
bool storage_and_index(std::string_view s, Classified &out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.size() < 4 || s.front() != '"') return false;
    std::size_t close = s.find('"', 1);
    // close - 1 is the name's length, and at most 7 characters leave room for the NUL. For "SM",3
    // the closing quote is at 3, the length is 2 and the index starts at 5.
    if (close == std::string_view::npos || close - 1 >= sizeof out.storage || close + 1 >= s.size() || s[close + 1] != ',')
        return false;
    int index = number_of(s.substr(close + 2));
    if (index < 0) return false;
    // out is written only after every check has passed, so a failed match leaves the caller's
    // defaults intact.
    std::memcpy(out.storage, s.data() + 1, close - 1);
    out.storage[close - 1] = '\0';
    out.index = index;
    return true;
}

// Unsolicited notices of common modems that carry nothing the library uses.
constexpr std::string_view kOtherNotices[] = {
    "RING", "+CRING:", "+CLIP:", "NO CARRIER", "^RSSI:", "^MODE:", "^SRVST:", "^SIMST:", "^CEND:", "^ORIG:",
    "^CONF:", "^CONN:", "^DSFLOWRPT:", "^HCSQ:", "^NWTIME:", "+CUSD:", "+CGEV:", "+CIEV:", "*PSNWID:",
};
// Notices of a modem that has just (re)started.
constexpr std::string_view kBootNotices[] = {"^BOOT:", "^SYSSTART", "RDY", "+PBREADY", "^SIMREADY"};

}  // namespace

Classified classify(std::string_view line) {
    Classified c;
    if (line == "OK") {
        c.kind = LineKind::ok;
    } else if (line == "ERROR") {
        c.kind = LineKind::error;
    } else if (starts_with(line, "+CMS ERROR:")) {
        c.kind = LineKind::cms_error;
        c.code = number_of(line.substr(11));
    } else if (starts_with(line, "+CME ERROR:")) {
        c.kind = LineKind::cme_error;
        c.code = number_of(line.substr(11));
        // The text is tried only when no number was found: "+CME ERROR: SIM busy" gives 14, and an
        // unlisted text leaves -1.
        if (c.code < 0) c.code = verbose_error(line.substr(11));
    } else if (starts_with(line, "+CMTI:") && storage_and_index(line.substr(6), c)) {
        c.kind = LineKind::new_message;
    } else if (starts_with(line, "+CDSI:") && storage_and_index(line.substr(6), c)) {
        c.kind = LineKind::report_index;
    } else if (starts_with(line, "+CDS:") && number_of(line.substr(5)) >= 0) {
        c.kind = LineKind::report_pdu;
    } else if (starts_with(line, "+CMT:")) {
        c.kind = LineKind::deliver_pdu;
    } else {
        // Entries starting with '^' or ending in ':' match as prefixes; a bare word such as RDY
        // must be the whole line, so "RDY 1" stays text.
        for (std::string_view b : kBootNotices)
            if (b.back() == ':' || b.front() == '^' ? starts_with(line, b) : line == b) c.kind = LineKind::boot;
        if (c.kind == LineKind::text)
            for (std::string_view n : kOtherNotices)
                if (n.back() == ':' ? starts_with(line, n) : line == n) c.kind = LineKind::other_notice;
    }
    return c;
}

std::size_t LineSplitter::take(const char *bytes, std::size_t n) {
    std::size_t used = 0;
    while (used < n && !ready_) {
        char c = bytes[used++];
        // Line noise: a NUL never belongs to a reply and must not hide one.
        if (c == '\0') continue;
        buf_[len_++] = c;
        // Stopping at capacity keeps the write above in bounds. A line of 1030 bytes comes out as
        // 1024, without LF, then 6.
        if (c == '\n' || len_ == kCapacity) ready_ = true;
    }
    return used;
}

std::string_view LineSplitter::line() const {
    std::size_t n = len_;
    while (n > 0 && (buf_[n - 1] == '\r' || buf_[n - 1] == '\n')) --n;
    // The view points into buf_, so use it before next() and further take() calls overwrite those
    // bytes.
    return {buf_, n};
}

void LineSplitter::next() {
    len_ = 0;
    ready_ = false;
}

int leading_number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int v = 0, digits = 0;
    // Unlike number_of, this stops after six digits instead of rejecting: "1234567" gives 123456.
    while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < 6) {
        v = v * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++digits;
    }
    return digits == 0 ? -1 : v;
}

}  // namespace telvane::at
