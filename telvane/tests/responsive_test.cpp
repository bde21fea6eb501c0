// Responsive mode against the simulated modem: the same dialogues as the
// fixed mode with the same results, notices kept apart wherever they come,
// slow and lost lines, a modem that restarts, typed results, waiting for
// new messages.
#include "at/session.hpp"
#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

// Puts the library's calls to a simulated modem and checks what they hand back. run() folds the
// return value, the output buffers, the received records and the logged commands into one Outcome,
// so that two runs can be compared as wholes. Ready opens a session, switches it to responsive and
// initialises it, in that order, and the later tests make their call on top of that. They then ask
// the port's at::Session for the typed result, the counters and the queued notices. Faults are
// scripted in the modem's options, so they are in place before the first call.
const std::vector<std::string> kTwoMessages = {
    "index=2 from=+8613912345678 ts=08/05/20,10:15:30+32 text=Hello world",
    "index=5 from=10086 enc=ucs2 ts=08/05/21,11:00:00-08 text=\xe4\xbd\xa0\xe5\xa5\xbd"};
// run() drops this command from the log it returns. The responsive mode sends it to switch notices
// on, and left in, it would make the two modes differ. ModemRestartBetweenCalls reads the raw log
// instead and does look for it.
const char kNotices[] = "AT+CNMI=2,1,0,2,0";

// Everything a call hands back, to compare the two modes.
struct Outcome {
    int value = 0;  // the boolean or the count
    // Strings that a call does not fill stay empty, so they compare equal between two runs of the
    // same call.
    std::string status, smsc, number, rest;
    std::vector<std::string> records;  // index, peer, time stamp, text of each
    std::vector<std::string> commands;
};

// Used by EXPECT_EQ when two outcomes differ. The status is written in hex so that bytes outside
// ASCII stay readable in the log.
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    os << "value=" << o.value << " status=" << to_hex(o.status) << " smsc=" << o.smsc << " number=" << o.number
       << " rest=" << o.rest << " records=";
    for (auto &r : o.records) os << "[" << r << "]";
    os << " commands=";
    for (auto &c : o.commands) os << "[" << c << "]";
    return os;
}

// Compares the fields one by one, so a field added to Outcome must be added here too, or a
// difference in it goes unnoticed.
bool operator==(const Outcome &a, const Outcome &b) {
    return a.value == b.value && a.status == b.status && a.smsc == b.smsc && a.number == b.number &&
           a.rest == b.rest && a.records == b.records && a.commands == b.commands;
}

enum class Call { init_pdu, init_text, send_text, send_wide, recv_pdu, recv_text, clear_sim, wap_push };

// The commands in the outcome are those of the whole session, not just of this call. Two outcomes
// are comparable only if their sessions had the same history: both fresh, or both initialised
// through Ready.
Outcome run(Call call, Session &s) {
    Outcome o;
    char status[TELVANE_STATUS_SIZE] = {};
    switch (call) {
    case Call::init_pdu:
    case Call::init_text: {
        ModemInfo info{};
        o.value = auto_init(s.port, &info, call == Call::init_pdu ? 0 : 1, status);
        o.smsc = info.smscNumber;
        break;
    }
    case Call::send_text:
    case Call::send_wide: {
        const std::string text = call == Call::send_text ? "Hello there" : kNiHaoGbk;
        // A writable array, not a literal, because send_msg may rewrite the number in place. What
        // it holds afterwards becomes part of the outcome.
        char number[32] = "13912345678";
        char rest[TELVANE_REST_SIZE] = {};
        o.value = send_msg(s.port, text.c_str(), number, "8613800100500", rest, status);
        o.number = number;
        o.rest = rest;
        break;
    }
    case Call::recv_pdu:
    case Call::recv_text: {
        static MessageList list;
        // The list is static and keeps the records of the previous run, so it is cleared first.
        // Otherwise an old record could pass for a new one.
        std::memset(&list, 0, sizeof list);
        o.value = recv_msg(s.port, &list, call == Call::recv_text ? 1 : 0);
        for (int i = 0; i < list.count; ++i) {
            const MessageRecord &r = list.records[i];
            // One string per record, for example index|peer|time|hex of the text. The text is in
            // hex because it may hold GBK bytes.
            o.records.push_back(std::string(1, r.storageIndex) + "|" + r.peerNumber + "|" + r.timestamp + "|" +
                                to_hex(r.text));
        }
        break;
    }
    case Call::clear_sim:
        o.value = clr_sim(s.port);
        break;
    case Call::wap_push:
        o.value = send_wap_push(s.port, "13912345678", kNiHaoGbk.c_str(), "abc.cn/x", status);
        break;
    }
    // Receiving and clearing take no status buffer, so for them this stays the empty string it was
    // initialised to.
    o.status = status;
    for (auto &c : s.commands())
        if (c != kNotices) o.commands.push_back(c);
    return o;
}

// Dereferences what at::find returns, so the port must still be open and known to it.
TelvaneResult result_of(Session &s) { return at::find(s.port)->result(); }
TelvaneCounters counters_of(Session &s) { return at::find(s.port)->counters(); }

// A fresh modem per mode; the responsive one is switched on before the call.
struct Case {
    const char *name;
    Call call;
    bool pdu_flag;  // the process-wide format flag before the call
    // Command line of the simulated modem. "--fault" is followed by a rule: which command to
    // match, then what to do in place of, or around, the normal answer.
    std::vector<std::string> options;
    std::vector<std::string> inbox;
};

// The two init rows start with the format flag opposite to the format they ask for: InitPdu from
// false, InitText from true. A call that forgot to update the flag would otherwise go unnoticed.
// Rows that use the modem in text format pair "--text" with a false flag.
const Case kBothModes[] = {
    {"InitPdu", Call::init_pdu, false, {}, {}},
    {"InitText", Call::init_text, true, {}, {}},
    {"InitFormatRefused", Call::init_pdu, false, {"--fault", "match=AT+CMGF error"}, {}},
    {"InitWithoutServiceCentre", Call::init_pdu, false, {"--fault", "match=AT+CSCA? reply \\r\\nOK\\r\\n"}, {}},
    {"SendTextFormat", Call::send_text, true, {}, {}},
    {"SendWide", Call::send_wide, true, {}, {}},
    {"SendRefusedByNetwork", Call::send_wide, true, {"--fault", "match=SUBMIT error 500"}, {}},
    {"SendPromptRefused", Call::send_text, false, {"--text", "--fault", "match=AT+CMGS error 302"}, {}},
    {"ReceivePdu", Call::recv_pdu, true, {}, kTwoMessages},
    {"ReceiveText", Call::recv_text, false, {"--text", "--cscs", "GBK"}, kTwoMessages},
    {"ReceiveNothing", Call::recv_pdu, true, {}, {}},
    {"ClearFullSim", Call::clear_sim, true, {}, kTwoMessages},
    {"ClearEmptySim", Call::clear_sim, true, {}, {}},
    {"WapPush", Call::wap_push, true, {}, {}},
    {"WapPushRefused", Call::wap_push, true, {"--fault", "match=SUBMIT error 38"}, {}},
};

// Googletest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class BothModes : public ::testing::TestWithParam<Case> {};

// Each mode runs in its own block, so the first session is destroyed before the second one opens,
// and both start from a fresh modem with the same options and inbox.
TEST_P(BothModes, SameCommandsAndResults) {
    const Case &c = GetParam();
    Outcome fixed, responsive;
    {
        Session s(c.options, c.inbox);
        ASSERT_TRUE(s.ready());
        // The flag is shared by the process and still holds what an earlier test left there, so it
        // is set right before the call in both blocks.
        bSMSFormatPDU = c.pdu_flag;
        fixed = run(c.call, s);
    }
    {
        Session s(c.options, c.inbox);
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(at::set_responsive(s.port, true));
        bSMSFormatPDU = c.pdu_flag;
        responsive = run(c.call, s);
    }
    EXPECT_EQ(responsive, fixed);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Responsive, BothModes, ::testing::ValuesIn(kBothModes),
                         [](const auto &info) { return std::string(info.param.name); });

// A responsive session on a fresh modem, initialised in PDU format.
struct Ready : Session {
    // A constructor cannot use the ASSERT macros, so a failed step just returns and leaves
    // initialised false; tests check that first. The scripted faults are already active during
    // auto_init, so a rule meant for a later call must not match a command the initialisation
    // sends.
    explicit Ready(const std::vector<std::string> &options = {}, const std::vector<std::string> &inbox = {})
        : Session(options, inbox) {
        if (!ready() || !at::set_responsive(port, true)) return;
        ModemInfo info{};
        char status[TELVANE_STATUS_SIZE] = {};
        initialised = auto_init(port, &info, 0, status);
    }
    bool initialised = false;
};

Outcome send_wide(Session &s) { return run(Call::send_wide, s); }

// "Hello" from +8613912345678, as the modem lists it.
#define HELLO_PDU "0891683108100005F0040D91683119325476F800008050020151032305C8329BFD06"

// Notices at every point of a dialogue leave its result alone and are queued.
struct NoticeCase {
    const char *name;
    Call call;
    const char *fault;  // puts the notice into the modem's answer
    int index;          // +CMTI index to expect
};

// Every row has its own index, and none is 2 or 5, the places in the inbox, so the index read
// later can only come from the scripted notice. The doubled backslashes keep \r\n as plain
// characters in the option. In the listing, 25 is the octet count of HELLO_PDU without its service
// centre part: 34 octets in all, less the 9 of 0891683108100005F0.
const NoticeCase kNoticeCases[] = {
    {"BetweenEchoAndReply", Call::recv_pdu, "match=AT+CMGL garbage \\r\\n+CMTI: \"SM\",7\\r\\n", 7},
    {"InsideTheListing", Call::recv_pdu,
     "match=AT+CMGL reply \\r\\n+CMGL: 2,0,,25\\r\\n" HELLO_PDU "\\r\\n\\r\\n+CMTI: \"SM\",8\\r\\n"
     "+CMGL: 5,0,,25\\r\\n" HELLO_PDU "\\r\\n\\r\\nOK\\r\\n",
     8},
    {"BetweenSubmitAnswerAndOk", Call::send_wide,
     "match=SUBMIT reply \\r\\n+CMGS: 9\\r\\n\\r\\n+CMTI: \"SM\",3\\r\\n\\r\\nOK\\r\\n", 3},
    {"BeforeThePrompt", Call::send_text, "match=AT+CMGS garbage \\r\\n+CMTI: \"SM\",4\\r\\n", 4},
    {"BeforeTheDeleteAnswer", Call::clear_sim, "match=AT+CMGD garbage \\r\\n+CMTI: \"SM\",6\\r\\n", 6},
};

void PrintTo(const NoticeCase &c, std::ostream *os) { *os << c.name; }

class Notices : public ::testing::TestWithParam<NoticeCase> {};

// Runs the call once undisturbed and once with the notice in the answer, on two modems with the
// same inbox. Sending and clearing must give equal outcomes.
TEST_P(Notices, KeptApartAndQueued) {
    const NoticeCase &c = GetParam();
    Outcome quiet, noisy;
    {
        Ready s({}, kTwoMessages);
        ASSERT_TRUE(s.initialised);
        quiet = run(c.call, s);
    }
    Ready s({"--fault", c.fault}, kTwoMessages);
    ASSERT_TRUE(s.initialised);
    noisy = run(c.call, s);
    // Receiving is compared by count only, because a scripted listing carries HELLO_PDU twice and
    // not the texts of the inbox.
    if (c.call == Call::recv_pdu) {
        // The scripted listing names the same two entries.
        EXPECT_EQ(noisy.value, 2);
        EXPECT_EQ(noisy.records.size(), 2u);
    } else {
        EXPECT_EQ(noisy, quiet);
    }
    EXPECT_EQ(result_of(s).code, TELVANE_DONE);
    TelvaneNotice n{};
    // With a wait of 0 only a notice that is already queued can be returned, which proves that the
    // dialogue itself put it aside. The return value is 1 for a notice, 0 for none in time and
    // negative when the wait cannot go on.
    ASSERT_EQ(at::find(s.port)->wait_notice(0, n), 1);
    EXPECT_EQ(n.kind, TELVANE_NOTICE_MESSAGE);
    EXPECT_EQ(n.index, c.index);
    EXPECT_STREQ(n.storage, "SM");
    EXPECT_EQ(at::find(s.port)->wait_notice(0, n), 0) << "one notice, once";
}

INSTANTIATE_TEST_SUITE_P(Responsive, Notices, ::testing::ValuesIn(kNoticeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Responsive, NoticesOfEveryKind) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    // A message has to be sent first, because the status report asked for below refers to one, by
    // its reference 1.
    ASSERT_TRUE(send_wide(s).value);
    s.modem.control("notify ring");
    s.modem.control("notify cdsi 11");
    s.modem.control("notify cds");
    s.modem.control("notify text +CRING: VOICE");
    TelvaneNotice n{};
    at::Session &session = *at::find(s.port);
    // The queue keeps the order of arrival: the stored report (cdsi) comes out before the one
    // delivered directly (cds), and the RING sent ahead of both does not show up.
    ASSERT_EQ(session.wait_notice(3000, n), 1);
    EXPECT_EQ(n.kind, TELVANE_NOTICE_REPORT);
    EXPECT_EQ(n.index, 11);
    ASSERT_EQ(session.wait_notice(3000, n), 1);
    EXPECT_EQ(n.kind, TELVANE_NOTICE_REPORT_PDU);
    EXPECT_STREQ(n.header, "+CDS: 26");
    // The 22 digits are 11 octets: 9 for the service centre, then 06 for the type of PDU, then 01,
    // the message reference.
    EXPECT_EQ(std::string(n.pdu).substr(0, 22), "0891683108100005F00601") << n.pdu;  // report for reference 1
    // This wait does two jobs: it shows that +CRING is not queued, and it gives that last line
    // time to arrive before the counters are read.
    EXPECT_EQ(session.wait_notice(300, n), 0);
    const TelvaneCounters k = counters_of(s);
    EXPECT_EQ(k.noticesQueued, 2u);
    EXPECT_EQ(k.noticesIgnored, 2u) << "RING and +CRING";
}

// What the fixed dialogues misread, the responsive ones get right.
TEST(Responsive, AnswerLaterThanTheFixedPause) {
    // Both modes meet the same delay, so the mode alone explains the different result: the fixed
    // one reports failure with no service centre number, the responsive one waits for the answer.
    for (bool responsive : {false, true}) {
        Session s({"--fault", "match=AT+CSCA? delay 1800"});
        ASSERT_TRUE(s.ready());
        if (responsive) at::set_responsive(s.port, true);
        Outcome o = run(Call::init_pdu, s);
        EXPECT_EQ(o.value, responsive ? 1 : 0) << (responsive ? "responsive" : "fixed");
        EXPECT_EQ(o.smsc, responsive ? "8613800100500" : "");
    }
}

TEST(Responsive, SubmitAnswerArrivingInPieces) {
    for (bool responsive : {false, true}) {
        Session s({"--fault", "match=SUBMIT split 2 400"});
        ASSERT_TRUE(s.ready());
        if (responsive) at::set_responsive(s.port, true);
        // No auto_init runs here, so the format flag has to be set by hand to have the message
        // sent as a PDU.
        bSMSFormatPDU = true;
        Outcome o = run(Call::send_wide, s);
        // The modem sent the message either way; only the responsive mode sees "+CMGS:" whole.
        EXPECT_EQ(s.modem.lines("SUBMIT mode=pdu").size(), 1u);
        EXPECT_EQ(o.value, responsive ? 1 : 0) << (responsive ? "responsive" : "fixed");
    }
}

TEST(Responsive, SilentListingIsNoEmptySim) {
    for (bool responsive : {false, true}) {
        Session s({"--fault", "match=AT+CMGL silence"}, kTwoMessages);
        ASSERT_TRUE(s.ready());
        if (responsive) at::set_responsive(s.port, true);
        Outcome o = run(Call::clear_sim, s);
        // The fixed dialogue takes three empty reads for an empty SIM.
        EXPECT_EQ(o.value, responsive ? 0 : 1) << (responsive ? "responsive" : "fixed");
        if (responsive) {
            // The value 0 alone would not tell a refusal from silence; the code does.
            EXPECT_EQ(result_of(s).code, TELVANE_NO_ANSWER);
        }
    }
}

// Slow answers just inside and just outside the step time-outs (the minimums).
struct SlowCase {
    const char *name;
    Call call;
    const char *fault;
    // Expected return value: the number of records when receiving, 1 or 0 when sending.
    int value;
    int code;
};

// The pairs enclose the minimum time-outs: a plain command must still be awaited at 1400 but given
// up at 2600, a submitted message at 8000 and 9800. Changing the minimums beyond these bounds
// means changing the rows.
const SlowCase kSlowCases[] = {
    {"CommandInside", Call::recv_pdu, "match=AT+CMGL delay 1400", 2, TELVANE_DONE},
    {"CommandOutside", Call::recv_pdu, "match=AT+CMGL delay 2600", 0, TELVANE_NO_ANSWER},
    {"SubmitInside", Call::send_wide, "match=SUBMIT delay 8000", 1, TELVANE_DONE},
    {"SubmitOutside", Call::send_wide, "match=SUBMIT delay 9800", 0, TELVANE_NO_ANSWER},
};

void PrintTo(const SlowCase &c, std::ostream *os) { *os << c.name; }

class SlowAnswers : public ::testing::TestWithParam<SlowCase> {};

// The time-outs are lowered only after the initialisation, which therefore runs with the usual
// ones. The faults match only the listing or the submission, so they do not slow it either.
TEST_P(SlowAnswers, BoundedByTheStepTimeOut) {
    const SlowCase &c = GetParam();
    Ready s({"--fault", c.fault}, kTwoMessages);
    ASSERT_TRUE(s.initialised);
    at::find(s.port)->set_timeouts(1, 1);  // raised to the minimums
    Outcome o = run(c.call, s);
    EXPECT_EQ(o.value, c.value);
    EXPECT_EQ(result_of(s).code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Responsive, SlowAnswers, ::testing::ValuesIn(kSlowCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Responsive, TypedResults) {
    struct Row {
        const char *fault;
        Call call;
        // The number from the modem's error answer, or -1 when it answers a bare ERROR.
        int code, error;
        // The command the result is charged to. A refusal after the PDU was submitted still names
        // AT+CMGS, the command that opened the prompt; its 19 is the length of the PDU in octets.
        const char *command;
    } rows[] = {
        {"match=SUBMIT error 321", Call::send_wide, TELVANE_CMS_ERROR, 321, "AT+CMGS=19"},
        {"match=SUBMIT error cme 10", Call::send_wide, TELVANE_CME_ERROR, 10, "AT+CMGS=19"},
        {"match=AT+CMGS error", Call::send_wide, TELVANE_ERROR, -1, "AT+CMGS=19"},
        {"match=AT+CMGL error cms 302", Call::recv_pdu, TELVANE_CMS_ERROR, 302, "AT+CMGL=0"},
        {"match=AT+CMGD error cms 321", Call::clear_sim, TELVANE_CMS_ERROR, 321, "AT+CMGD=1,4"},
    };
    for (const Row &r : rows) {
        Ready s({"--fault", r.fault}, kTwoMessages);
        ASSERT_TRUE(s.initialised);
        run(r.call, s);
        const TelvaneResult t = result_of(s);
        EXPECT_EQ(t.code, r.code) << r.fault;
        EXPECT_EQ(t.error, r.error) << r.fault;
        EXPECT_STREQ(t.command, r.command) << r.fault;
    }
    Ready s;
    ASSERT_TRUE(s.initialised);
    Outcome o = send_wide(s);
    EXPECT_EQ(o.value, 1);
    EXPECT_EQ(result_of(s).code, TELVANE_DONE);
    // A fresh modem numbers its messages from 1, so two sends in a row must report 1 and then 2. A
    // result left over from the first send would fail the second check.
    EXPECT_EQ(result_of(s).messageRef, 1);
    EXPECT_EQ(send_wide(s).value, 1);
    EXPECT_EQ(result_of(s).messageRef, 2);
    // Letters in the destination end in a code of their own, not in a modem error, and that code
    // replaces the TELVANE_DONE of the send before.
    char number[32] = "12ab";
    char status[TELVANE_STATUS_SIZE] = {}, rest[TELVANE_REST_SIZE] = {};
    EXPECT_FALSE(send_msg(s.port, "Hi", number, "", rest, status));
    EXPECT_EQ(result_of(s).code, TELVANE_REFUSED);
}

TEST(Responsive, LineLostMidDialogue) {
    for (const char *fault : {"match=AT+CMGL hangup 30", "match=SUBMIT hangup 0"}) {
        Ready s({"--fault", fault}, kTwoMessages);
        ASSERT_TRUE(s.initialised);
        // The call is picked from the rule's text, because the fault fires only when the matching
        // command is really sent.
        Outcome o = run(std::string(fault).find("CMGL") != std::string::npos ? Call::recv_pdu : Call::send_wide, s);
        EXPECT_EQ(o.value, 0) << fault;
        EXPECT_EQ(result_of(s).code, TELVANE_LINE_LOST) << fault;
        TelvaneNotice n{};
        // A lost line is reported at once as -2, so that a waiting caller can tell it from the 0
        // of a quiet line.
        EXPECT_EQ(at::find(s.port)->wait_notice(0, n), -2) << fault;
    }
}

// The modem restarts between two calls: the next call applies the session's
// settings again, waiting out the SIM's busy time, then does its own work.
TEST(Responsive, ModemRestartBetweenCalls) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    s.modem.control("reset 1.5");
    // Remembers the length of the log so that the commands of the initialisation can be cut off
    // below.
    const std::size_t before = s.commands().size();
    Outcome o = send_wide(s);
    EXPECT_EQ(o.value, 1);
    const std::vector<std::string> all = s.commands();
    const std::vector<std::string> after(all.begin() + static_cast<long>(before), all.end());
    // ATE1, the format until the SIM is ready, the notices, then the message
    // and the format it restores.
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(after[0], "ATE1");
    EXPECT_EQ(after[after.size() - 3], kNotices);
    EXPECT_EQ(after[after.size() - 2], "AT+CMGS=19");
    EXPECT_EQ(after.back(), "AT+CMGF=0");
    // Everything but ATE1, the notice setting and AT+CMGS must be the format command. If the SIM
    // is busy once, the log is ATE1, format, format, notices, AT+CMGS, format: 6 commands, 3 of
    // them the format.
    EXPECT_EQ(std::count(after.begin(), after.end(), "AT+CMGF=0"), static_cast<long>(after.size()) - 3);
    EXPECT_GE(s.modem.lines("BUSY +CMGF").size(), 1u);
    const TelvaneCounters k = counters_of(s);
    EXPECT_EQ(k.resetsHandled, 1u);
    EXPECT_GE(k.simBusyRetries, 1u);
    // Recovering from the restart must not send the message twice.
    EXPECT_EQ(s.modem.lines("SUBMIT mode=pdu").size(), 1u);
}

TEST(Responsive, WaitForMessages) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    at::Session &session = *at::find(s.port);
    TelvaneNotice n{};
    // Shows the time-out result, and also that the initialisation left nothing in the queue that
    // could be taken for the message injected next.
    EXPECT_EQ(session.wait_notice(200, n), 0) << "nothing arrived";
    s.modem.control("inject text=hello");
    ASSERT_EQ(session.wait_notice(3000, n), 1);
    EXPECT_EQ(n.kind, TELVANE_NOTICE_MESSAGE);
    // The inbox started empty, so the injected message takes place 1.
    EXPECT_EQ(n.index, 1);
    EXPECT_STREQ(n.header, "+CMTI: \"SM\",1");
}

}  // namespace
}  // namespace telvane::test
