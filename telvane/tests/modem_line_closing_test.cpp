// The modem's line closing in the middle of a dialogue (a modem unplugged or
// switched off). The simulated modem writes part of a reply, hangs up and
// ends. Every call must end with the result a lost line deserves: what had
// fully arrived is reported, nothing half-received is, no failure passes for
// success, and nothing is written outside the caller's buffers.
#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

// Bytes around a caller's buffer that must stay as they were.
template <std::size_t N>
struct Guarded {
    char before[16];
    char buf[N];
    char after[16];
    Guarded() {
        std::memset(before, '#', sizeof before);
        std::memset(buf, '#', sizeof buf);
        std::memset(after, '#', sizeof after);
        buf[0] = '\0';
    }
    bool intact() const {
        return std::string(before, 16) == std::string(16, '#') && std::string(after, 16) == std::string(16, '#');
    }
};

struct Listed {
    MessageList list;
    char after[16];
};
Listed g_listed;

const std::vector<std::string> kInbox = {
    "index=1 from=+8613912345678 ts=08/05/20,10:15:30+32 text=first message",
    "index=2 from=+8613912345678 ts=08/05/20,10:15:30+32 text=second message",
};

struct ListingCut {
    const char *name;
    int text_mode;
    const char *fault;
    int reported;
};
void PrintTo(const ListingCut &c, std::ostream *os) { *os << c.name; }

class ListingCutOff : public ::testing::TestWithParam<ListingCut> {};

// The listing of the two messages (after the echo) is 167 bytes in text
// format, "second message" starting at byte 145; in PDU format 210 bytes, the
// second entry at 102 and its PDU from 120 to 204.
const ListingCut kListingCuts[] = {
    {"text_inside_second_body", 1, "match=AT+CMGL hangup 148", 1},
    {"text_before_any_entry", 1, "match=AT+CMGL hangup 2", 0},
    {"pdu_inside_second_pdu", 0, "match=AT+CMGL hangup 150", 1},
    {"pdu_inside_first_pdu", 0, "match=AT+CMGL hangup 60", 0},
};
INSTANTIATE_TEST_SUITE_P(LineClosing, ListingCutOff, ::testing::ValuesIn(kListingCuts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(ListingCutOff, OnlyWholeEntriesAreReported) {
    const ListingCut &c = GetParam();
    Session s(c.text_mode == 1 ? std::vector<std::string>{"--text", "--fault", c.fault}
                               : std::vector<std::string>{"--fault", c.fault},
              kInbox);
    ASSERT_TRUE(s.ready());
    std::memset(&g_listed, 0x5A, sizeof g_listed);
    ASSERT_EQ(recv_msg(s.port, &g_listed.list, c.text_mode), c.reported);
    EXPECT_EQ(g_listed.list.count, c.reported);
    if (c.reported == 1) {
        EXPECT_STREQ(g_listed.list.records[0].text, "first message");
        EXPECT_STREQ(g_listed.list.records[0].peerNumber,
                     c.text_mode == 1 ? "+8613912345678" : "13912345678");
    }
    for (int i = c.reported; i < TELVANE_MAX_RECORDS; ++i)
        ASSERT_STREQ(g_listed.list.records[i].text, "") << "record " << i;
    EXPECT_EQ(std::string(g_listed.after, 16), std::string(16, '\x5A'));
    // The deletions could not reach the modem: both messages stay stored.
    EXPECT_EQ(s.count_commands("AT+CMGD"), 0);
}

TEST(LineClosing, InitFailsAndLaterCallsFailQuickly) {
    Session s({"--fault", "match=AT+CMGF hangup 3"});
    ASSERT_TRUE(s.ready());
    ModemInfo info{};
    Guarded<TELVANE_STATUS_SIZE> status;
    EXPECT_FALSE(auto_init(s.port, &info, 0, status.buf));
    EXPECT_STREQ(status.buf, texts::kCmgfTimeout);
    // The line is gone: every later call fails without waiting long or crashing.
    std::memset(&g_listed, 0x5A, sizeof g_listed);
    EXPECT_EQ(recv_msg(s.port, &g_listed.list, 0), 0);
    char number[32] = "13912345678", rest[TELVANE_REST_SIZE];
    EXPECT_FALSE(send_msg(s.port, "Hi", number, "8613800100500", rest, status.buf));
    EXPECT_FALSE(clr_sim(s.port)) << "a SIM that could not be listed is not reported cleared";
    EXPECT_TRUE(status.intact());
}

TEST(LineClosing, SimClearingDuringTheListing) {
    Session s({"--fault", "match=AT+CMGL hangup 30"}, kInbox);
    ASSERT_TRUE(s.ready());
    EXPECT_FALSE(clr_sim(s.port));
    EXPECT_EQ(s.count_commands("AT+CMGD"), 0);
}

TEST(LineClosing, SendingAtThePromptAndBeforeTheAnswer) {
    struct Case {
        const char *fault;
        bool pdu;
    } cases[] = {
        {"match=AT+CMGS hangup 1", true},   // "> " cut after ">"
        {"match=SUBMIT hangup 4", true},    // "\r\n+C" of the +CMGS answer
        {"match=SUBMIT hangup 4", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Session s(c.pdu ? std::vector<std::string>{"--fault", c.fault}
                        : std::vector<std::string>{"--text", "--fault", c.fault});
        ASSERT_TRUE(s.ready());
        bSMSFormatPDU = c.pdu;
        char number[32] = "13912345678";
        Guarded<TELVANE_REST_SIZE> rest;
        Guarded<TELVANE_STATUS_SIZE> status;
        const std::string text = c.pdu ? kNiHaoGbk : "Hello";
        EXPECT_FALSE(send_msg(s.port, text.c_str(), number, "8613800100500", rest.buf, status.buf));
        EXPECT_EQ(std::string(status.buf).find(texts::kSent), std::string::npos) << status.buf;
        EXPECT_TRUE(rest.intact());
        EXPECT_TRUE(status.intact());
    }
}

TEST(LineClosing, WapPushBeforeTheAnswer) {
    Session s({"--fault", "match=SUBMIT hangup 4"});
    ASSERT_TRUE(s.ready());
    Guarded<TELVANE_STATUS_SIZE> status;
    EXPECT_FALSE(send_wap_push(s.port, "13912345678", "t", "u", status.buf));
    EXPECT_STREQ(status.buf, texts::kSendTimeout);
    EXPECT_TRUE(status.intact());
}

}  // namespace
}  // namespace telvane::test
