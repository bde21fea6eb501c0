// iRecvMsg and bClrSIM against the simulated modem, which encodes its
// SMS-DELIVER PDUs itself.
#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

// The receiving tests share this one buffer, so a test may read it only after its own receive();
// until then it still holds the records of an earlier test.
MessageList g_list;

// Fills the list with 0x5A before the call, so a field that recv_msg leaves alone shows up as 0x5A
// and old records cannot pass for new ones. The return value is the number of messages reported.
int receive(Session &s, int text_mode) {
    std::memset(&g_list, 0x5A, sizeof g_list);
    return recv_msg(s.port, &g_list, text_mode);
}

TEST(RecvMsg, TextFormatEntry) {
    Session s({"--text", "--cscs", "GBK"},
              {"index=3 from=+8613912345678 ts=08/05/20,10:15:30+32 text=Hello",
               "index=4 from=10086 enc=ucs2 ts=08/05/21,11:00:00-08 text=\xe4\xbd\xa0\xe5\xa5\xbd",
               "index=5 status=read text=old"});
    ASSERT_TRUE(s.ready());
    // Message 5 is already read, so the REC UNREAD listing leaves it out: two of the three are
    // reported, and it gets no AT+CMGD.
    ASSERT_EQ(receive(s, 1), 2);
    EXPECT_EQ(g_list.count, 2);
    const MessageRecord &a = g_list.records[0];
    EXPECT_EQ(a.storageIndex, '3');
    EXPECT_STREQ(a.peerNumber, "+8613912345678");
    EXPECT_STREQ(a.timestamp, "08052010153032");
    EXPECT_STREQ(a.text, "Hello");
    EXPECT_EQ(a.codingScheme, 0x5A) << "not filled in text format";
    const MessageRecord &b = g_list.records[1];
    EXPECT_STREQ(b.peerNumber, "10086");
    // The separators and a plus sign are dropped from the time stamp but a minus stays, so this
    // one has 15 characters where the one above has 14.
    EXPECT_STREQ(b.timestamp, "080521110000-08");
    EXPECT_EQ(std::string(b.text), kNiHaoGbk);
    EXPECT_STREQ(g_list.records[2].text, "") << "every text field is cleared";
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGL=\"REC UNREAD\"", "AT+CMGD=3,0", "AT+CMGD=4,0"}));
}

TEST(RecvMsg, PduCodingsAndIndex12) {
    Session s({}, {"index=2 from=+8613912345678 ts=08/05/20,10:15:30+32 text=Hello world",
                   "index=5 from=10086 enc=8bit hex=414243 ts=08/05/20,10:15:30+32",
                   "index=7 from=+8613912345678 dcs=F5 enc=8bit hex=4849",
                   "index=8 from=+8613912345678 dcs=18 enc=ucs2 text=AB",
                   "index=12 from=+8613912345678 enc=ucs2 ts=08/05/20,10:15:30+32 text=\xe4\xbd\xa0\xe5\xa5\xbd",
                   "index=13 from=+8613912345678 text=1234567"});
    ASSERT_TRUE(s.ready());
    ASSERT_EQ(receive(s, 0), 6);
    struct {
        // storageIndex keeps just the first digit, so 12 and 13 both read back as '1' and a caller
        // cannot tell them apart. The AT+CMGD commands checked below carry the full number.
        char index;
        const char *peer;
        int dcs;
        std::string text;
    } expected[] = {
        {'2', "13912345678", 0, "Hello world"},
        {'5', "10086", 4, "ABC"},
        {'7', "13912345678", 0xF5, "HI"},
        {'8', "13912345678", 0x18, ""},
        {'1', "13912345678", 8, kNiHaoGbk},
        {'1', "13912345678", 0, "1234567"},
    };
    for (int i = 0; i < 6; ++i) {
        const MessageRecord &r = g_list.records[i];
        EXPECT_EQ(r.storageIndex, expected[i].index) << i;
        EXPECT_STREQ(r.peerNumber, expected[i].peer) << i;
        EXPECT_EQ(r.codingScheme, expected[i].dcs) << i;
        // Seven 7-bit characters take 49 bits, so they fill 7 octets with 7 bits to spare; the
        // last entry must not gain an eighth character from those. For index 8 the first octet is
        // zero, so its text reads as an empty C string.
        EXPECT_EQ(std::string(r.text), expected[i].text) << i;
        EXPECT_STREQ(r.smscNumber, "8613800100500") << i;
        EXPECT_EQ(r.protocolId, 0) << i;
    }
    EXPECT_STREQ(g_list.records[0].timestamp, "08052010153032");
    // UCS-2 with a message class is not decoded: its octets are copied.
    EXPECT_EQ(std::string(g_list.records[3].text, 5), std::string("\0A\0B\0", 5));
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGL=0", "AT+CMGD=2,0", "AT+CMGD=5,0", "AT+CMGD=7,0",
                                                      "AT+CMGD=8,0", "AT+CMGD=12,0", "AT+CMGD=13,0"}));
}

TEST(RecvMsg, NothingUnread) {
    Session s({}, {"status=read text=seen"});
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(receive(s, 0), 0);
    // An empty listing still has to set count, which held the 0x5A pattern until now.
    EXPECT_EQ(g_list.count, 0);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGL=0"}));
}

TEST(RecvMsg, ForeignServiceCentreIsSkippedAndKept) {
    Session s({}, {"index=1 pdu=07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
                   "index=2 text=mine"});
    ASSERT_TRUE(s.ready());
    // The skipped entry takes no slot, so "mine" lands in record 0, and it gets no AT+CMGD, so the
    // message is not lost.
    ASSERT_EQ(receive(s, 0), 1);
    EXPECT_STREQ(g_list.records[0].text, "mine");
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGL=0", "AT+CMGD=2,0"}));
}

TEST(RecvMsg, MoreThan51Entries) {
    Session s({"--capacity", "60"});
    ASSERT_TRUE(s.ready());
    s.modem.control("fill 60 text=message {n}");
    // Of the 60 messages one call reports 51, so record 50 is message 51 and 60 - 51 = 9 remain
    // stored.
    ASSERT_EQ(receive(s, 0), 51);
    EXPECT_STREQ(g_list.records[50].text, "message 51");
    EXPECT_EQ(s.count_commands("AT+CMGD="), 51);
    EXPECT_EQ(s.commands().back(), "AT+CMGD=51,0");
    s.modem.control("dump");
    EXPECT_EQ(s.modem.lines("STORED ").size(), 9u) << "the entries not reported stay in storage";
}

TEST(RecvMsg, ListingLongerThanTheCollection) {
    // 40 UCS-2 entries of 70 characters: about 13 KB of listing, more than
    // the 10240 bytes kept. Only whole entries inside them are reported.
    Session s({"--capacity", "40"});
    ASSERT_TRUE(s.ready());
    s.modem.control("fill 40 enc=ucs2 text=" + repeat("\xe4\xbd\xa0", 68) + "{n}");
    int n = receive(s, 0);
    // An entry takes roughly 330 bytes of listing, so about 30 of the 40 fit into 10240. The
    // bounds are loose, but the deletions must equal n exactly: one more would lose a message
    // nobody was given.
    EXPECT_GT(n, 20);
    EXPECT_LT(n, 40);
    EXPECT_EQ(s.count_commands("AT+CMGD="), n);
    s.modem.control("dump");
    EXPECT_EQ(static_cast<int>(s.modem.lines("STORED ").size()), 40 - n);
}

struct ListingFault {
    const char *name, *fault;
    int reported;
};
// Without this GoogleTest prints the raw bytes of the struct, pointers included, and they can
// differ from run to run.
void PrintTo(const ListingFault &c, std::ostream *os) { *os << c.name; }

class RecvThroughFaults : public ::testing::TestWithParam<ListingFault> {};

TEST_P(RecvThroughFaults, Outcome) {
    const ListingFault &c = GetParam();
    Session s({"--fault", c.fault}, {"index=4 text=first", "index=9 enc=ucs2 text=\xe4\xbd\xa0\xe5\xa5\xbd"});
    ASSERT_TRUE(s.ready());
    ASSERT_EQ(receive(s, 0), c.reported);
    // The faults match AT+CMGL alone, so the deletions run undisturbed; with nothing reported the
    // listing must stay the only command.
    std::vector<std::string> expected{"AT+CMGL=0"};
    if (c.reported == 2) {
        EXPECT_STREQ(g_list.records[0].text, "first");
        EXPECT_EQ(std::string(g_list.records[1].text), kNiHaoGbk);
        expected.insert(expected.end(), {"AT+CMGD=4,0", "AT+CMGD=9,0"});
    }
    EXPECT_EQ(s.commands(), expected);
}

// The doubled backslashes pass the escapes on as text for the modem to turn into bytes; a real NUL
// here would end the const char * early. A notice is 15 bytes, so 400 of them make 6000.
const ListingFault kListingFaults[] = {
    {"nul_and_noise_before", "match=AT+CMGL garbage \\x00\\x00\\xFF~~\\x00", 2},
    {"in_pieces_of_7_bytes", "match=AT+CMGL split 7 5", 2},
    // 6 KB of unsolicited notices and never a listing: nothing to report.
    {"flood_without_listing", "match=AT+CMGL repeat=400 reply +CMTI: \"SM\",1\\r\\n", 0},
};
// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Modem, RecvThroughFaults, ::testing::ValuesIn(kListingFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ClrSim, EmptySimNeedsNoDelete) {
    Session s;
    ASSERT_TRUE(s.ready());
    EXPECT_TRUE(clr_sim(s.port));
    // clr_sim switches to text format first because "ALL" is the text format's way to ask for
    // every status.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGF=1", "AT+CMGL=\"ALL\""}));
}

TEST(ClrSim, MessagesAreDeletedAndConfirmedByTheEcho) {
    Session s({}, {"text=one", "status=read text=two", "text=three"});
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = true;
    EXPECT_TRUE(clr_sim(s.port));
    EXPECT_EQ(s.count_commands("AT+CMGD=1,4"), 1);
    // The read message counts too: 3 deleted, not just the 2 unread ones.
    EXPECT_EQ(s.modem.lines("DELETE flag=4 count=3").size(), 1u);
    EXPECT_TRUE(bSMSFormatPDU.load()) << "left alone, though the modem now stands in text format";
    EXPECT_EQ(s.count_commands("AT+CMGF=0"), 0) << "nothing switches the format back";
}

TEST(ClrSim, WithoutEchoTheDeletionIsNotConfirmed) {
    Session s({"--no-echo"}, {"text=one"});
    ASSERT_TRUE(s.ready());
    // The modem did delete the message, as its log shows, so false from clr_sim means "not
    // confirmed" and not "still stored".
    EXPECT_FALSE(clr_sim(s.port));
    EXPECT_EQ(s.modem.lines("DELETE flag=4 count=1").size(), 1u);
}

}  // namespace
}  // namespace telvane::test
