// The reply-line splitter and classifier of the responsive mode: any bytes,
// cut into pieces of any length, against a plain reading of the rules. Lines
// end at LF; a NUL is dropped; a line longer than 1024 bytes comes in pieces
// of 1024; line() is the piece without its trailing CR and LF. The verdict
// for every piece (and for the whole input as one line): OK, ERROR, +CMS
// ERROR: <n>, +CME ERROR: <n> (or one of three verbose texts), +CMTI / +CDSI
// with their storage and index, +CDS: <length>, +CMT:, restart notices and
// the other notices of the table; anything else is text.
//
// Input: a byte that seeds the cutting, then the modem's bytes.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "at/lines.hpp"
#include "fuzz_support.hpp"
#include "notice_splicer.hpp"

namespace {

using telvane::at::Classified;
using telvane::at::LineKind;
using telvane::at::LineSplitter;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Spaces, then 1 to 6 digits and nothing else: the number; -1 otherwise.
int plain_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t digits = s.size() - i;
    if (digits == 0 || digits > 6) return -1;
    int n = 0;
    for (; i < s.size(); ++i) {
        if (!digit(s[i])) return -1;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

bool prefix(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// Spaces, then "<mem>",<index>: a memory name of at most 7 bytes in quotes,
// a comma, then a number as above.
bool plain_storage(std::string_view s, std::string &mem, int &index) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s = s.substr(i);
    if (s.size() < 4 || s[0] != '"') return false;
    std::size_t q = 1;
    while (q < s.size() && s[q] != '"') ++q;
    if (q == s.size() || q - 1 > 7 || q + 1 >= s.size() || s[q + 1] != ',') return false;
    index = plain_number(s.substr(q + 2));
    if (index < 0) return false;
    mem.assign(s.data() + 1, q - 1);
    return true;
}

struct Verdict {
    LineKind kind = LineKind::text;
    int code = -1;
    std::string mem;
    int index = -1;
};

Verdict plain_verdict(std::string_view line) {
    Verdict v;
    static const std::string_view boot_words[] = {"RDY", "+PBREADY"};
    static const std::string_view boot_starts[] = {"^BOOT:", "^SYSSTART", "^SIMREADY"};
    static const std::string_view other_words[] = {"RING", "NO CARRIER"};
    static const std::string_view other_starts[] = {
        "+CRING:", "+CLIP:", "^RSSI:", "^MODE:", "^SRVST:", "^SIMST:", "^CEND:", "^ORIG:", "^CONF:", "^CONN:",
        "^DSFLOWRPT:", "^HCSQ:", "^NWTIME:", "+CUSD:", "+CGEV:", "+CIEV:", "*PSNWID:"};
    if (line == "OK") {
        v.kind = LineKind::ok;
    } else if (line == "ERROR") {
        v.kind = LineKind::error;
    } else if (prefix(line, "+CMS ERROR:")) {
        v.kind = LineKind::cms_error;
        v.code = plain_number(line.substr(11));
    } else if (prefix(line, "+CME ERROR:")) {
        v.kind = LineKind::cme_error;
        v.code = plain_number(line.substr(11));
        std::string_view t = line.substr(11);
        while (!t.empty() && t[0] == ' ') t.remove_prefix(1);
        if (v.code < 0 && t == "SIM busy") v.code = 14;
        if (v.code < 0 && t == "SIM not inserted") v.code = 10;
        if (v.code < 0 && t == "SIM PIN required") v.code = 11;
    } else if (prefix(line, "+CMTI:") && plain_storage(line.substr(6), v.mem, v.index)) {
        v.kind = LineKind::new_message;
    } else if (prefix(line, "+CDSI:") && plain_storage(line.substr(6), v.mem, v.index)) {
        v.kind = LineKind::report_index;
    } else if (prefix(line, "+CDS:") && plain_number(line.substr(5)) >= 0) {
        v.kind = LineKind::report_pdu;
    } else if (prefix(line, "+CMT:")) {
        v.kind = LineKind::deliver_pdu;
    } else {
        v.mem.clear();
        v.index = -1;
        for (auto w : boot_words)
            if (line == w) v.kind = LineKind::boot;
        for (auto w : boot_starts)
            if (prefix(line, w)) v.kind = LineKind::boot;
        if (v.kind == LineKind::text) {
            for (auto w : other_words)
                if (line == w) v.kind = LineKind::other_notice;
            for (auto w : other_starts)
                if (prefix(line, w)) v.kind = LineKind::other_notice;
        }
    }
    if (v.kind != LineKind::new_message && v.kind != LineKind::report_index) {
        v.mem.clear();
        v.index = -1;
    }
    return v;
}

void check_verdict(std::string_view line) {
    const Classified c = telvane::at::classify(line);
    const Verdict v = plain_verdict(line);
    FUZZ_CHECK(c.kind == v.kind);
    FUZZ_CHECK(c.code == v.code);
    FUZZ_CHECK(c.index == v.index);
    FUZZ_CHECK(std::memchr(c.storage, '\0', sizeof c.storage) != nullptr);
    FUZZ_CHECK(std::string(c.storage) == v.mem);
    // The field is zero after the name.
    for (std::size_t i = v.mem.size(); i < sizeof c.storage; ++i) FUZZ_CHECK(c.storage[i] == '\0');
    const bool final = v.kind == LineKind::ok || v.kind == LineKind::error || v.kind == LineKind::cms_error ||
                       v.kind == LineKind::cme_error;
    FUZZ_CHECK(telvane::at::is_final(c.kind) == final);
    FUZZ_CHECK(telvane::at::is_notice(c.kind) == (!final && v.kind != LineKind::text));
    FUZZ_CHECK(telvane::at::has_second_line(c.kind) ==
               (v.kind == LineKind::report_pdu || v.kind == LineKind::deliver_pdu));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Rng rng(0x01000193u * (data[0] + 1u));
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::vector<fuzz::PlainLine> expect = fuzz::plain_lines(bytes, LineSplitter::kCapacity);

    // The splitter, given the bytes in pieces of 1 to 2048 (now and then none).
    static LineSplitter split;  // 1 KiB: kept off the stack of every input
    split.clear();
    std::size_t got = 0, pos = 0;
    while (pos < bytes.size()) {
        std::size_t n = rng.below(8) == 0 ? 0 : 1 + rng.below(rng.below(2) == 0 ? 8 : 2048);
        if (n > bytes.size() - pos) n = bytes.size() - pos;
        std::size_t used = 0;
        do {
            const std::size_t took = split.take(bytes.data() + pos + used, n - used);
            FUZZ_CHECK(took <= n - used);
            used += took;
            if (!split.line_ready()) {
                // It stops early only when a line is complete.
                FUZZ_CHECK(used == n);
                break;
            }
            FUZZ_CHECK(got < expect.size());
            const fuzz::PlainLine &l = expect[got];
            // A line is complete right after its LF (or its 1024th byte).
            FUZZ_CHECK(pos + used == l.end && (l.ended || l.raw.size() == LineSplitter::kCapacity));
            FUZZ_CHECK(split.raw() == l.raw);
            FUZZ_CHECK(split.line() == l.text);
            FUZZ_CHECK(split.partial().empty());
            check_verdict(split.line());
            split.next();
            FUZZ_CHECK(!split.line_ready() && split.raw().empty());
            ++got;
        } while (used < n);
        pos += n;
    }
    // What is left is the line still arriving.
    if (got < expect.size()) {
        FUZZ_CHECK(got + 1 == expect.size());
        const fuzz::PlainLine &l = expect[got];
        FUZZ_CHECK(!l.ended && l.raw.size() < LineSplitter::kCapacity);
        FUZZ_CHECK(split.partial() == l.raw);
        FUZZ_CHECK(split.raw() == l.raw);
        check_verdict(l.text);
    } else {
        FUZZ_CHECK(split.partial().empty());
    }
    FUZZ_CHECK(!split.line_ready());

    // The whole input as one line, whatever it holds.
    check_verdict(std::string_view(bytes));
    std::size_t n = bytes.size();
    while (n > 0 && (bytes[n - 1] == '\r' || bytes[n - 1] == '\n')) --n;
    check_verdict(std::string_view(bytes.data(), n));
    return 0;
}
