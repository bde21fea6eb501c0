// bSendMsg against the simulated modem, which decodes what it receives.
#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

// What one send_msg call left behind, copied into strings so that it outlives the local buffers of
// send().
struct Sent {
    bool ok = false;
    std::string number, rest, status;
};

// Runs send_msg with a fixed service centre. The number goes into a larger writable array because
// send_msg rewrites it in place: 11 digits can grow to "+8613912345678", 14 characters and the
// terminator.
Sent send(Session &s, const std::string &text, const char *number, const char *status_before = "") {
    Sent out;
    char num[64] = {};
    std::strcpy(num, number);
    char rest[TELVANE_REST_SIZE];
    // The pattern shows whether rest was written at all: if the first byte is still 'r', send()
    // reports "<untouched>". A rest that really starts with 'r' would look the same, so test texts
    // need other letters.
    std::memset(rest, 'r', sizeof rest);
    char status[TELVANE_STATUS_SIZE] = {};
    // Some paths append to the caller's status text and others replace it, so the text standing
    // there before the call affects the result.
    std::strcpy(status, status_before);
    out.ok = send_msg(s.port, text.c_str(), num, "8613800100500", rest, status);
    out.number = num;
    out.rest = rest[0] == 'r' ? "<untouched>" : std::string(rest);
    out.status = status;
    return out;
}

TEST(SendMsg, TextFormatHello) {
    Session s({"--text"});
    ASSERT_TRUE(s.ready());
    // The flag is global and keeps its value from test to test, so each sending test sets it to
    // match the format its modem starts in; here no AT+CMGF is needed.
    bSMSFormatPDU = false;
    Sent r = send(s, "Hello", "13912345678");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.number, "+8613912345678");
    EXPECT_EQ(r.status, texts::kSent);
    EXPECT_EQ(r.rest, "");
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGS=+8613912345678"}));
    auto submits = s.modem.lines("SUBMIT mode=text");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(SimModem::field(submits[0], "da"), "+8613912345678");
    EXPECT_EQ(SimModem::field(submits[0], "hex"), "48656C6C6F");
}

TEST(SendMsg, ChineseAsUcs2Pdu) {
    Session s;
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = true;
    Sent r = send(s, kNiHaoGbk, "13912345678");
    EXPECT_TRUE(r.ok);
    // In PDU format the number comes back with 86 but without the plus that text format adds.
    EXPECT_EQ(r.number, "8613912345678");
    EXPECT_EQ(r.status, texts::kSent);
    // The PDU length command, the PDU, then back to PDU format.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGS=19", "AT+CMGF=0"}));
    auto submits = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(submits.size(), 1u);
    const std::string &l = submits[0];
    EXPECT_EQ(SimModem::field(l, "smsc"), "+8613800100500");
    EXPECT_EQ(SimModem::field(l, "da"), "8613912345678");
    EXPECT_EQ(SimModem::field(l, "da_toa"), "91");
    EXPECT_EQ(SimModem::field(l, "dcs"), "08");
    EXPECT_EQ(SimModem::field(l, "vp"), "00");
    EXPECT_EQ(SimModem::field(l, "text"), kNiHaoUtf8);
    auto pdu = s.modem.lines("SUBMIT-PDU ");
    ASSERT_EQ(pdu.size(), 1u);
    // The first 11 characters are the "SUBMIT-PDU " prefix of the log line.
    EXPECT_EQ(pdu[0].substr(11), "0891683108100005F0" "11000D91683119325476F8000800044F60597D");
}

TEST(SendMsg, LongTextsAreCutWithTheRestHandedBack) {
    Session s;
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = true;
    // A wide text of 100 characters: 69 go out, 31 come back.
    const std::string ni = "\xc4\xe3", ni8 = "\xe4\xbd\xa0";
    Sent wide = send(s, repeat(ni, 100), "13912345678");
    EXPECT_TRUE(wide.ok);
    // Both texts are cut at 138 bytes: 69 two-byte characters here, 138 letters below. The 31
    // characters handed back are therefore 62 bytes, as many as the narrow rest.
    EXPECT_EQ(wide.rest, repeat(ni, 31));
    // 200 single bytes: switched to text format for it, 138 go out, 62 come back.
    Sent narrow = send(s, std::string(200, 'a'), "10086");
    EXPECT_TRUE(narrow.ok);
    EXPECT_EQ(narrow.number, "10086");
    EXPECT_EQ(narrow.rest, std::string(62, 'a'));
    // 15 header octets and 138 of text give 153. The narrow text needs AT+CMGF=1 first, and the
    // closing AT+CMGF=0 brings the modem back in line with the flag.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGS=153", "AT+CMGF=0", "AT+CMGF=1", "AT+CMGS=10086",
                                                      "AT+CMGF=0"}));
    auto pdus = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(SimModem::field(pdus[0], "text"), repeat(ni8, 69));
    EXPECT_EQ(SimModem::field(pdus[0], "udl"), "138");
    auto texts = s.modem.lines("SUBMIT mode=text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(SimModem::field(texts[0], "text"), std::string(138, 'a'));
}

TEST(SendMsg, ShortNumberAndControlBytes) {
    Session s;
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = true;
    // A wide text to a service number: unknown type of address.
    Sent wide = send(s, kNiHaoGbk, "10086");
    EXPECT_TRUE(wide.ok);
    // Ctrl-Z inside a text would end the body early: it goes out as '?'.
    Sent ctl = send(s, "a\x1a" "b", "13912345678");
    EXPECT_TRUE(ctl.ok);
    auto pdus = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(SimModem::field(pdus[0], "da"), "10086");
    EXPECT_EQ(SimModem::field(pdus[0], "da_toa"), "81");
    auto texts = s.modem.lines("SUBMIT mode=text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(SimModem::field(texts[0], "hex"), "613F62");
}

TEST(SendMsg, RefusedBeforeAnythingIsWritten) {
    Session s;
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = true;
    Sent empty = send(s, "", "13912345678");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.status, texts::kEmptyMessage);
    EXPECT_EQ(empty.rest, "");
    // Twelve digits make the number invalid, yet the text has been split by then: 200 - 138 = 62
    // bytes come back.
    Sent digits = send(s, std::string(200, 'b'), "861391234567");
    EXPECT_FALSE(digits.ok);
    EXPECT_EQ(digits.status, texts::kBadNumber);
    EXPECT_EQ(digits.rest, std::string(62, 'b')) << "the rest is handed back even when refused";
    // 1006 bytes is one over the limit, and this check comes before the others touch anything:
    // status and number stay as they were.
    Sent too_long = send(s, std::string(1006, 'c'), "13912345678", "before");
    EXPECT_FALSE(too_long.ok);
    EXPECT_EQ(too_long.status, "before");
    EXPECT_EQ(too_long.number, "13912345678");
    // 1005 bytes still pass the length check. The bad number then stops the call, so the rest of
    // 867 bytes can be checked without sending.
    Sent longest = send(s, std::string(1005, 'c'), "861391234567");
    EXPECT_EQ(longest.rest, std::string(1005 - 138, 'c'));
    // A carriage return ends an AT command line, so this number would otherwise run AT+CMGD=1,4 as
    // a command of its own and empty the SIM.
    Sent injected = send(s, "x", "13912345678\r\nAT+CMGD=1,4");
    EXPECT_FALSE(injected.ok);
    EXPECT_EQ(injected.status, texts::kBadNumber);
    {
        // Calls send_msg directly because send() always passes a valid service centre; this one
        // has 17 digits.
        char num[32] = "13912345678", rest[TELVANE_REST_SIZE], status[TELVANE_STATUS_SIZE] = {};
        EXPECT_FALSE(send_msg(s.port, kNiHaoGbk.c_str(), num, "86138001005001234", rest, status));
        EXPECT_STREQ(status, texts::kBadSmsc);
    }
    EXPECT_TRUE(s.commands().empty());
}

// One failing send: the text in status before the call, the text expected after it, and the exact
// commands.
struct TrailCase {
    const char *name;
    bool pdu_flag;
    std::string text;
    std::string fault;
    const char *before;
    std::string status;
    std::vector<std::string> commands;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TrailCase &c, std::ostream *os) { *os << c.name; }


class SendTrail : public ::testing::TestWithParam<TrailCase> {};

TEST_P(SendTrail, StatusText) {
    const TrailCase &c = GetParam();
    // The modem starts in the format the flag names, so an AT+CMGF in the expected commands comes
    // from send_msg itself.
    Session s(c.pdu_flag ? std::vector<std::string>{"--fault", c.fault}
                         : std::vector<std::string>{"--text", "--fault", c.fault});
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = c.pdu_flag;
    Sent r = send(s, c.text, "13912345678", c.before);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(s.commands(), c.commands);
}

// On failure status holds a trail of the steps taken. The paths that start with "if ..." replace
// the old text, so "old" disappears; the plain text path appends, so "old:" stays. An error adds
// "+CMS ERROR" with or without a code, while silence adds nothing. With the flag set, AT+CMGF=0 is
// sent even after a failure.
const TrailCase kTrailCases[] = {
    {"pdu_error", true, kNiHaoGbk, "match=SUBMIT error 500", "",
     "if PDUAT+CMGS=19\rAT+CMGS=19\r+CMS ERROR", {"AT+CMGS=19", "AT+CMGF=0"}},
    {"pdu_silent", true, kNiHaoGbk, "match=SUBMIT silence", "",
     "if PDUAT+CMGS=19\rAT+CMGS=19\r", {"AT+CMGS=19", "AT+CMGF=0"}},
    {"text_error_after_switch", true, "Hello", "match=SUBMIT error", "old",
     "if bSMSFormatPDUAT+CMGS=+8613912345678\rHello\x1a+CMS ERROR",
     {"AT+CMGF=1", "AT+CMGS=+8613912345678", "AT+CMGF=0"}},
    {"text_silent", false, "Hello", "match=SUBMIT silence", "",
     "AT+CMGS=+8613912345678\rHello\x1a", {"AT+CMGS=+8613912345678"}},
    {"text_error_appends_to_old", false, "Hello", "match=SUBMIT error 500", "old:",
     "old:AT+CMGS=+8613912345678\rHello\x1a+CMS ERROR", {"AT+CMGS=+8613912345678"}},
};
INSTANTIATE_TEST_SUITE_P(Modem, SendTrail, ::testing::ValuesIn(kTrailCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SendMsg, StatusTrailStaysInItsBuffer) {
    Session s({"--text", "--fault", "match=SUBMIT error"});
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = false;
    // The caller's old text already fills most of the buffer.
    std::string old(240, 'o');
    char num[32] = "13912345678", rest[TELVANE_REST_SIZE];
    char status[TELVANE_STATUS_SIZE + 16];
    std::memset(status, '#', sizeof status);
    // Copies the terminator too, since the '#' filling has none and send_msg appends at the end of
    // the string.
    std::memcpy(status, old.c_str(), old.size() + 1);
    EXPECT_FALSE(send_msg(s.port, std::string(138, 'm').c_str(), num, "8613800100500", rest, status));
    // Uncut, the trail would be 240 old characters, 23 of command, 139 of body with Ctrl-Z and 10
    // of error, 412 in all. It must stop one short of the buffer size, leaving room for the
    // terminator and the 16 guard bytes unchanged.
    EXPECT_EQ(std::strlen(status), TELVANE_STATUS_SIZE - 1u);
    EXPECT_EQ(std::string(status + TELVANE_STATUS_SIZE, 16), std::string(16, '#'));
}

}  // namespace
}  // namespace telvane::test
