// Long messages through the simulated modem: every set is put together again
// from what the modem logged for each SUBMIT (its header and decoded text)
// and must give the text sent.
#include <algorithm>
#include <map>

#include "test_text.hpp"
#include "at/session.hpp"
#include "long_send.hpp"
#include "modem_helpers.hpp"
#include "modem_log_text.hpp"

namespace telvane::test {
namespace {


// A responsive session on a fresh modem, initialised in PDU (or text) format.
struct Ready : Session {
    // A constructor cannot use ASSERT, so a failed step just leaves initialised false. Each test
    // must assert it before sending.
    explicit Ready(const std::vector<std::string> &options = {}, int text_mode = 0) : Session(options) {
        if (!ready() || !at::set_responsive(port, true)) return;
        ModemInfo info{};
        char status[TELVANE_STATUS_SIZE] = {};
        initialised = auto_init(port, &info, text_mode, status);
    }
    // Gives -1 when the port has no responsive session, which keeps a broken setup apart from the
    // 0 of a refused or failed send. The number is passed on as it is, null included.
    int send(const std::string &text, TelvaneLongSend &state, const char *number = "8613912345678",
             int flags = 0) {
        at::Session *s = at::find(port);
        return s == nullptr ? -1 : send_long_msg(*s, text.c_str(), number, "", flags, state);
    }
    // Reads the whole log since the modem started. A test that sends several sets must note the
    // count before each one and drop the older lines.
    std::vector<std::string> submits() const { return modem.lines("SUBMIT mode=pdu"); }
    bool initialised = false;
};

// An all-zero state starts a new set; one filled by an earlier call resumes that set instead.
// Every new message therefore needs its own.
TelvaneLongSend fresh() {
    TelvaneLongSend st;
    std::memset(&st, 0, sizeof st);
    return st;
}

// The defaults describe a message without a header: no reference, part 1 of 1. That lets
// reassemble treat single messages and sets alike.
struct LoggedPart {
    int reference = -1, count = 1, seq = 1;
    std::string text;
};

// Reads the header as hex digits. "00032A0301" gives reference 0x2A = 42, count 3 and part 1; with
// "0804" the reference takes four digits and the last two fields move along by two.
LoggedPart logged(const std::string &line) {
    LoggedPart p;
    const std::string udh = SimModem::field(line, "udh");
    if (udh != "-") {
        // Element 00 (8-bit reference) or 08 (16-bit reference).
        const std::size_t ref_digits = udh.substr(0, 4) == "0804" ? 4 : 2;
        // Eight digits are fixed: four for element and length, two for the count, two for the part
        // number. The total is 10 with an 8-bit reference and 12 with a 16-bit one.
        EXPECT_EQ(udh.size(), 8u + ref_digits) << line;
        EXPECT_TRUE(udh.substr(0, 4) == "0003" || udh.substr(0, 4) == "0804") << line;
        // EXPECT does not stop the function, so a header of the wrong length must be kept away
        // from substr and stoi, which throw on positions or digits that are not there.
        if (udh.size() == 8 + ref_digits) {
            p.reference = std::stoi(udh.substr(4, ref_digits), nullptr, 16);
            p.count = std::stoi(udh.substr(4 + ref_digits, 2), nullptr, 16);
            p.seq = std::stoi(udh.substr(6 + ref_digits, 2), nullptr, 16);
        }
    }
    p.text = unescape(SimModem::field(line, "text"));
    return p;
}

// The logged SUBMITs of one set, put together in order.
std::string reassemble(const std::vector<std::string> &lines, int *reference = nullptr) {
    // Keyed by part number, so the lines may come in any order and a second line with the same
    // number fails to insert.
    std::map<int, std::string> parts;
    // -2 means that no line has been read yet. -1 would not do, since logged gives it for a
    // message without a header.
    int ref = -2, count = 0;
    for (const std::string &l : lines) {
        LoggedPart p = logged(l);
        if (ref == -2) ref = p.reference, count = p.count;
        EXPECT_EQ(p.reference, ref) << l;
        EXPECT_EQ(p.count, count) << l;
        EXPECT_TRUE(parts.emplace(p.seq, p.text).second) << "part twice: " << l;
    }
    EXPECT_EQ(static_cast<int>(parts.size()), count);
    std::string out;
    int expect = 1;
    for (auto &[seq, text] : parts) {
        // Together with the size check above, this proves that the parts run from 1 to count
        // without a gap.
        EXPECT_EQ(seq, expect++);
        out += text;
    }
    if (reference != nullptr) *reference = ref;
    return out;
}

std::string repeat(const std::string &s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(LongSendModem, TextsArriveWhole) {
    // The lengths sit on both sides of each limit: 160 septets or 70 UCS-2 units for a single
    // message, 153 or 67 for a part with an 8-bit header. So 3 * 153 characters fill three parts
    // and one more needs a fourth.
    std::vector<std::pair<std::string, std::string>> texts = {
        {"short", "Hello"},
        {"ascii", repeat("The quick brown fox. ", 30)},
        {"full single", repeat("a", 160)},
        {"one over", repeat("a", 161)},
        {"full parts", repeat("b", 3 * 153)},
        {"full parts plus one", repeat("b", 3 * 153 + 1)},
        {"chinese", repeat(kZhong, 200)},
        {"full UCS-2 single", repeat(kZhong, 70)},
        {"UCS-2 one over", repeat(kZhong, 71)},
        {"mixed", repeat("abc " + kZhong + kEuro + "[x] ", 40)},
        {"sixteen parts", repeat("z", 16 * 153)},
    };
    // An extension character takes two septets that must stay together. After 151 letters it just
    // fills the first part; after 152 only one septet is left, so it moves whole to the next part;
    // after 153 it opens the second part.
    for (const char *e : kExtensions)
        for (std::size_t cut : {151u, 152u, 153u})
            texts.push_back({std::string("extension ") + e + " at " + std::to_string(cut),
                             repeat("a", cut) + e + repeat("c", 160) + e});
    // The emoji is a surrogate pair, two UCS-2 units. After 65 characters it ends the 67-unit part
    // exactly, after 66 it would be split and has to move, and after 67 or 68 it lies in the
    // second part.
    for (std::size_t cut : {65u, 66u, 67u, 68u})
        texts.push_back({"emoji at " + std::to_string(cut), repeat(kZhong, cut) + kGrin + repeat("d", 70) + kGrin});

    Ready s;
    ASSERT_TRUE(s.initialised);
    for (auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        TelvanePlan plan{};
        const int parts = plan_long_msg(text.c_str(), plan);
        // Must stop the test on failure, since parts - 1 is used as an index at the end of the
        // loop.
        ASSERT_GT(parts, 0);
        const std::size_t before = s.submits().size();
        TelvaneLongSend st = fresh();
        ASSERT_EQ(s.send(text, st), 1);
        EXPECT_EQ(st.parts, parts);
        EXPECT_EQ(st.sent, parts);
        EXPECT_EQ(st.failedPart, 0);
        EXPECT_EQ(st.code, TELVANE_DONE);
        for (int i = 0; i < parts; ++i) EXPECT_GE(st.messageRef[i], 0);
        // Unused slots must be -1 although the state began as zeros, because 0 is a valid message
        // reference.
        for (int i = parts; i < TELVANE_LONG_MAX_PARTS; ++i) EXPECT_EQ(st.messageRef[i], -1);
        auto lines = s.submits();
        // Checked before the erase, which needs at least this many older lines to be in the log.
        ASSERT_EQ(lines.size(), before + static_cast<std::size_t>(parts));
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        int ref = -1;
        EXPECT_EQ(reassemble(lines, &ref), text);
        // A single message has no header, so reassemble gives -1 for it and there is no reference
        // to compare.
        if (parts > 1) {
            EXPECT_EQ(ref, st.reference);
        }
        for (const std::string &l : lines) {
            EXPECT_EQ(SimModem::field(l, "srr"), "0");
            EXPECT_EQ(SimModem::field(l, "da"), "8613912345678");
            EXPECT_EQ(SimModem::field(l, "da_toa"), "91");
            EXPECT_EQ(SimModem::field(l, "dcs"), plan.encoding == TELVANE_ENCODING_GSM7 ? "00" : "08");
            EXPECT_EQ(SimModem::field(l, "udhi"), parts > 1 ? "1" : "0");
        }
        TelvaneResult r = at::find(s.port)->result();
        EXPECT_EQ(r.code, TELVANE_DONE);
        // The session keeps one result, and after a whole set it is that of the last part.
        EXPECT_EQ(r.messageRef, st.messageRef[parts - 1]);
    }
}

TEST(LongSendModem, RefusesWithNothingSent) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    // The limit is 16 parts: 16 * 153 = 2448 septets or 16 * 67 = 1072 UCS-2 units, each exceeded
    // here by one. "\xE4\xBD" is a three-byte character cut short, and "\xED\xA0\x80" encodes
    // U+D800, half of a surrogate pair.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"too long", repeat("a", 16 * 153 + 1)},
        {"too long UCS-2", repeat(kZhong, 16 * 67 + 1)},
        {"bad UTF-8", "abc\xE4\xBD"},
        {"surrogate code point", "\xED\xA0\x80"},
        {"empty", ""},
    };
    for (auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        TelvaneLongSend st = fresh();
        EXPECT_EQ(s.send(text, st), 0);
        EXPECT_EQ(st.code, TELVANE_REFUSED);
        EXPECT_EQ(st.parts, 0);
        EXPECT_EQ(at::find(s.port)->result().code, TELVANE_REFUSED);
    }
    // In turn: no digits, a letter among them, too many digits, and a number starting with 86 that
    // is too short.
    for (const char *number : {"", "139a1234567", "12345678901234567890123456789012", "8613912345"}) {
        SCOPED_TRACE(number);
        TelvaneLongSend st = fresh();
        EXPECT_EQ(s.send("hello", st, number), 0);
        EXPECT_EQ(st.code, TELVANE_REFUSED);
    }
    TelvaneLongSend st = fresh();
    EXPECT_EQ(s.send("hello", st, nullptr), 0);
    // Checked once for all the refusals above. Not even the AT+CMGS command may have gone out, so
    // a refusal has to come before the first part is begun.
    EXPECT_TRUE(s.submits().empty());
    EXPECT_EQ(s.count_commands("AT+CMGS"), 0);
}

TEST(LongSendModem, FailedPartThenResume) {
    // The fault lets one SUBMIT through, fails the next and is then used up. Part 1 arrives, part
    // 2 fails, and the resume meets no fault.
    Ready s({"--fault", "match=SUBMIT skip=1 times=1 error 500"});
    ASSERT_TRUE(s.initialised);
    // 150 characters and a surrogate pair are 152 units, cut as 67 + 67 + 18.
    const std::string text = repeat(kZhong, 150) + kGrin;  // 3 parts
    TelvaneLongSend st = fresh();
    EXPECT_EQ(s.send(text, st), 0);
    EXPECT_EQ(st.parts, 3);
    EXPECT_EQ(st.sent, 1);
    EXPECT_EQ(st.failedPart, 2);
    EXPECT_EQ(st.code, TELVANE_CMS_ERROR);
    EXPECT_EQ(st.error, 500);
    EXPECT_GE(st.messageRef[0], 0);
    EXPECT_EQ(st.messageRef[1], -1);
    EXPECT_EQ(st.messageRef[2], -1);
    TelvaneResult r = at::find(s.port)->result();
    EXPECT_EQ(r.code, TELVANE_CMS_ERROR);
    EXPECT_EQ(r.error, 500);
    const int first_ref = st.messageRef[0];
    const int reference = st.reference;
    // One command for the part that went out and one for the part that failed: sending stops at
    // the first failure and part 3 is not tried.
    EXPECT_EQ(s.count_commands("AT+CMGS"), 2);

    // A state that does not belong to the text is refused and kept.
    TelvaneLongSend wrong = st;
    EXPECT_EQ(s.send(text + "x", wrong), 0);
    // The refusal must not write to the state, or the caller could no longer resume the right
    // message with it. This also lets the next check use the same copy.
    EXPECT_EQ(std::memcmp(&wrong, &st, sizeof st), 0);
    EXPECT_EQ(s.send(text, wrong, "8613900000000"), 0);
    EXPECT_EQ(s.count_commands("AT+CMGS"), 2);

    EXPECT_EQ(s.send(text, st), 1);
    EXPECT_EQ(st.sent, 3);
    EXPECT_EQ(st.failedPart, 0);
    EXPECT_EQ(st.reference, reference);
    EXPECT_EQ(st.messageRef[0], first_ref);
    EXPECT_GE(st.messageRef[1], 0);
    EXPECT_GE(st.messageRef[2], 0);
    EXPECT_EQ(s.count_commands("AT+CMGS"), 4);  // only the two parts left

    // What the phone gets: part 1 from the first call, 2 and 3 from the resume.
    std::vector<std::string> lines = s.submits();
    // At least three, not exactly three, so that the test does not depend on whether the failed
    // attempt was logged as well. Taking the first line and the last two skips it either way.
    ASSERT_GE(lines.size(), 3u);
    std::vector<std::string> set = {lines.front()};
    set.push_back(lines[lines.size() - 2]);
    set.push_back(lines.back());
    EXPECT_EQ(logged(set[0]).seq, 1);
    EXPECT_EQ(logged(set[1]).seq, 2);
    EXPECT_EQ(logged(set[2]).seq, 3);
    int ref = -1;
    EXPECT_EQ(reassemble(set, &ref), text);
    EXPECT_EQ(ref, reference);

    // A finished state sends nothing more.
    EXPECT_EQ(s.send(text, st), 1);
    EXPECT_EQ(s.count_commands("AT+CMGS"), 4);
}

TEST(LongSendModem, ReferenceBeforeThePromptIsNoSend) {
    // A late +CMGS: in the answer to AT+CMGS itself: no prompt, no body written.
    Ready s({"--fault", "match=AT+CMGS times=1 reply \\r\\n+CMGS: 5\\r\\n\\r\\nOK\\r\\n"});
    ASSERT_TRUE(s.initialised);
    const std::string text = repeat("p", 200);
    TelvaneLongSend st = fresh();
    // The 5 in the early reply must not be taken for the reference of part 1, or the part would
    // count as sent with no body written. So sent stays 0 and messageRef[0] stays -1.
    EXPECT_EQ(s.send(text, st), 0);
    EXPECT_EQ(st.sent, 0);
    EXPECT_EQ(st.failedPart, 1);
    EXPECT_EQ(st.code, TELVANE_REPLY_UNUSABLE);
    EXPECT_EQ(st.messageRef[0], -1);
    EXPECT_TRUE(s.submits().empty());
    // The fault is used up, so the same state now starts again at part 1. The log then holds
    // exactly one whole set.
    EXPECT_EQ(s.send(text, st), 1);
    EXPECT_EQ(reassemble(s.submits()), text);
}

TEST(LongSendModem, StatusReportRequested) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    TelvaneLongSend st = fresh();
    // 400 septets make three parts (153 + 153 + 94), and the flag must reach each of them, not
    // just the first or last.
    ASSERT_EQ(s.send(repeat("r", 400), st, "8613912345678", TELVANE_LONG_STATUS_REPORT), 1);
    auto lines = s.submits();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string &l : lines) EXPECT_EQ(SimModem::field(l, "srr"), "1");
}

TEST(LongSendModem, ReferencesDifferWhileInFlight) {
    Ready s({"--fault", "match=SUBMIT times=1 error 500"});
    ASSERT_TRUE(s.initialised);
    const std::string text = repeat("q", 300);
    TelvaneLongSend stuck = fresh();
    EXPECT_EQ(s.send(text, stuck), 0);  // fails at its first part, stays in flight
    EXPECT_EQ(stuck.failedPart, 1);
    std::vector<int> refs = {stuck.reference};
    for (int i = 0; i < 3; ++i) {
        TelvaneLongSend st = fresh();
        ASSERT_EQ(s.send(text, st), 1);
        refs.push_back(st.reference);
    }
    for (std::size_t i = 0; i < refs.size(); ++i)
        for (std::size_t j = i + 1; j < refs.size(); ++j) EXPECT_NE(refs[i], refs[j]);
    // Three other sets to the same number were finished in between, yet the resume must go on with
    // the reference chosen at the first try.
    EXPECT_EQ(s.send(text, stuck), 1);
    EXPECT_EQ(stuck.reference, refs[0]);
}

// The 16-bit reference: parts cut as iPlanLongMsgEx plans them, element 08
// in every part, sets put together whole.
TEST(LongSendModem, SixteenBitReference) {
    // The wider reference makes the header 7 octets instead of 6, which leaves 152 septets or 66
    // UCS-2 units a part. 150 letters and a two-septet euro fill a part exactly; 65 characters
    // leave one unit, too few for the emoji, so that part ends at 65.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"full single", repeat("a", 160)},
        {"one over", repeat("a", 161)},
        {"full parts", repeat("b", 3 * 152)},
        {"full parts plus one", repeat("b", 3 * 152 + 1)},
        {"euro ends a part", repeat("c", 150) + kEuro + repeat("c", 20)},
        {"full UCS-2 parts", repeat(kZhong, 2 * 66)},
        {"UCS-2 plus one", repeat(kZhong, 2 * 66 + 1)},
        {"emoji at the boundary", repeat(kZhong, 65) + kGrin + repeat(kZhong, 10)},
        {"sixteen parts", repeat("z", 16 * 152)},
    };
    Ready s;
    ASSERT_TRUE(s.initialised);
    for (auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        TelvanePlan plan{}, plan8{};
        const int parts = plan_long_msg(text.c_str(), TELVANE_LONG_REF16, plan);
        ASSERT_GT(parts, 0);
        plan_long_msg(text.c_str(), plan8);
        if (parts > 1) {
            // Full, or one short where a two-unit character did not fit.
            const int room = plan.encoding == TELVANE_ENCODING_GSM7 ? 152 : 66;
            EXPECT_LE(plan.size[0], room);
            EXPECT_GE(plan.size[0], room - 1);
        } else {
            // A text that fits one message has no header, so the flag must change nothing in its
            // plan, down to the last byte.
            EXPECT_EQ(std::memcmp(&plan, &plan8, sizeof plan), 0);
        }
        const std::size_t before = s.submits().size();
        TelvaneLongSend st = fresh();
        ASSERT_EQ(s.send(text, st, "8613912345678", TELVANE_LONG_REF16), 1);
        EXPECT_EQ(st.parts, parts);
        auto lines = s.submits();
        ASSERT_EQ(lines.size(), before + static_cast<std::size_t>(parts));
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        for (int i = 0; i < parts; ++i) {
            const std::string udh = SimModem::field(lines[static_cast<std::size_t>(i)], "udh");
            EXPECT_EQ(udh.substr(0, 4), parts > 1 ? "0804" : "-");
            // Offsets count bytes of the UTF-8 text, not septets or units, so each part is the
            // slice from its own offset to the next one. The last part has no next offset and runs
            // to the end of the text.
            EXPECT_EQ(unescape(SimModem::field(lines[static_cast<std::size_t>(i)], "text")),
                      text.substr(plan.offset[i], (i + 1 < parts ? plan.offset[i + 1] : text.size()) - plan.offset[i]));
        }
        int ref = -1;
        EXPECT_EQ(reassemble(lines, &ref), text);
        if (parts > 1) {
            EXPECT_EQ(ref, st.reference);
        }
        EXPECT_GE(st.reference, 0);
        EXPECT_LE(st.reference, 65535);
    }
}

// Sets in flight to one number never share a reference, whichever its width;
// a resumed 16-bit set keeps its reference.
TEST(LongSendModem, ReferencesDifferWhileInFlightBothWidths) {
    // Each of the first two sets fails at its first SUBMIT, so one 8-bit and one 16-bit reference
    // are in flight together.
    Ready s({"--fault", "match=SUBMIT times=2 error 500"});
    ASSERT_TRUE(s.initialised);
    const std::string text = repeat("q", 300);
    TelvaneLongSend stuck8 = fresh(), stuck16 = fresh();
    EXPECT_EQ(s.send(text, stuck8), 0);
    EXPECT_EQ(s.send(text, stuck16, "8613912345678", TELVANE_LONG_REF16), 0);
    EXPECT_EQ(stuck16.failedPart, 1);
    std::vector<int> refs = {stuck8.reference, stuck16.reference};
    for (int i = 0; i < 6; ++i) {
        TelvaneLongSend st = fresh();
        // Even rounds use the 16-bit reference and odd ones the 8-bit one. With the two stuck
        // sets, eight references are compared pair by pair as plain numbers.
        ASSERT_EQ(s.send(text, st, "8613912345678", i % 2 == 0 ? TELVANE_LONG_REF16 : 0), 1);
        refs.push_back(st.reference);
    }
    for (std::size_t i = 0; i < refs.size(); ++i)
        for (std::size_t j = i + 1; j < refs.size(); ++j) EXPECT_NE(refs[i], refs[j]) << i << " " << j;
    // A resume with other flags is another message: refused.
    TelvaneLongSend other = stuck16;
    // Text and number match and only the flag is missing. The parts would be cut at 153 instead of
    // 152 septets, so going on with this state would not fit the parts already planned.
    EXPECT_EQ(s.send(text, other), 0);
    EXPECT_EQ(std::memcmp(&other, &stuck16, sizeof other), 0);
    EXPECT_EQ(s.send(text, stuck16, "8613912345678", TELVANE_LONG_REF16), 1);
    EXPECT_EQ(stuck16.reference, refs[1]);
    auto lines = s.submits();
    EXPECT_EQ(SimModem::field(lines.back(), "udh").substr(0, 4), "0804");
}

// The choice itself: held references of either width are never given again
// until let go; 8-bit ones stay below 256.
TEST(LongSendModem, ReferencesTakenAndReleased) {
    // Choices are made per number and without a session, so this test uses a number that no other
    // test here sends to.
    const char *number = "8613955501234";
    std::vector<unsigned> taken;
    for (int i = 0; i < 200; ++i) {
        // 200 of the 256 possible 8-bit values are held, which leaves some free, so no choice here
        // has to fall back on a held one.
        taken.push_back(take_reference(number, false));
        EXPECT_LT(taken.back(), 256u);
    }
    // The 16-bit choices go all the way round, through the 8-bit range too.
    for (int i = 0; i < 65000; ++i) taken.push_back(take_reference(number, true));
    std::vector<unsigned> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal values side by side, so finding no equal neighbours among the 65200
    // proves that none was given twice. 65200 is still below the 65536 values that 16 bits allow.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // What is taken stays held until released, so all of them go back before the last check asks
    // for one more.
    for (unsigned ref : taken) release_reference(number, static_cast<std::uint16_t>(ref));
    // All let go: a fresh 8-bit choice is free again.
    EXPECT_LT(take_reference(number, false), 256u);
}

TEST(LongSendModem, NumberRulesAndTextFormat) {
    Ready s({"--text"}, 1);
    ASSERT_TRUE(s.initialised);
    TelvaneLongSend st = fresh();
    // 80 units exceed the 70 of a single message and give two parts, 67 + 13, so the format switch
    // is tested across a set.
    ASSERT_EQ(s.send(repeat(kZhong, 80), st, "13912345678"), 1);
    auto lines = s.submits();
    ASSERT_EQ(lines.size(), 2u);
    // The 11-digit mobile number gets the 86 prefix and the international address type 91. The
    // short code sent further down keeps type 81 instead.
    EXPECT_EQ(SimModem::field(lines[0], "da"), "8613912345678");
    EXPECT_EQ(SimModem::field(lines[0], "da_toa"), "91");
    // Switched to PDU format for the parts, back to text format after.
    auto cmds = s.commands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds.back(), "AT+CMGF=1");
    // One switch serves both parts. Going back to text format between parts would show as a second
    // AT+CMGF=0.
    EXPECT_EQ(s.count_commands("AT+CMGF=0"), 1);
    TelvaneLongSend short_code = fresh();
    ASSERT_EQ(s.send("hi", short_code, "10086"), 1);
    lines = s.submits();
    EXPECT_EQ(SimModem::field(lines.back(), "da_toa"), "81");
}

TEST(LongSendModem, PlanWithoutResponsiveMode) {
    Session s;
    ASSERT_TRUE(s.ready());
    // No session exists until a port is made responsive, and planning must work all the same,
    // since it needs only the text.
    EXPECT_EQ(at::find(s.port), nullptr);
    TelvanePlan plan{};
    EXPECT_EQ(plan_long_msg("hello", plan), 1);
    EXPECT_EQ(plan.result, TELVANE_PLAN_OK);
    EXPECT_EQ(plan.badOffset, -1);
    // "\xC0\x80" is an overlong form of the zero byte, which UTF-8 forbids. badOffset gives the
    // byte where it starts, 2, after "ab".
    EXPECT_EQ(plan_long_msg("ab\xC0\x80", plan), 0);
    EXPECT_EQ(plan.result, TELVANE_PLAN_BAD_UTF8);
    EXPECT_EQ(plan.badOffset, 2);
}

}  // namespace
}  // namespace telvane::test
