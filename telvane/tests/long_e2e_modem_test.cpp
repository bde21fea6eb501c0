// Long messages end to end through the exports of libTelvane.so and the
// simulated modem, which reads every concatenated set on its own (its SET
// log line: what the recipient's phone shows), makes the sets a sender's
// phone would send, and the network's status reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_text.hpp"
#include "modem_log_text.hpp"
#include "sim_modem.hpp"
#include "telvane.h"

namespace telvane::test {
namespace {

const char kNumber[] = "13912345678";
const char kSeen[] = "+8613912345678";  // as the modem shows the destination

std::string repeat(const std::string &s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TelvaneLongSend fresh() {
    TelvaneLongSend st;
    std::memset(&st, 0, sizeof st);
    return st;
}

// A modem and a responsive, initialised port on it.
struct Line {
    explicit Line(const std::vector<std::string> &options = {}) : modem(options) {
        if (!modem.running()) return;
        port = hOpenComm(modem.path().c_str());
        if (port == nullptr) return;
        ModemInfo info{};
        char status[TELVANE_STATUS_SIZE] = {};
        // Responsive first: its initialisation asks for notices (AT+CNMI=2,1,0,2,0).
        ready = bSetResponsive(port, 1) == 1 && bAutoInit(port, &info, 0, status) == 1;
    }
    // A control command that the modem must take.
    void control(const std::string &command) {
        const std::size_t refused = modem.lines("CTL-ERR").size();
        modem.control(command);
        EXPECT_EQ(modem.lines("CTL-ERR").size(), refused) << command;
    }
    ~Line() {
        if (port != nullptr) bCloseComm(port);
    }
    std::vector<std::string> sets() const { return modem.lines("SET "); }
    SimModem modem;
    void *port = nullptr;
    bool ready = false;
};

struct SendRow {
    std::string name;
    std::string text;
    std::int32_t flags;
};

std::vector<SendRow> send_rows() {
    std::vector<SendRow> rows = {
        {"ascii", repeat("The quick brown fox. ", 30), 0},
        {"chinese", repeat(kZhong, 200), 0},
        {"mixed", repeat("abc " + kZhong + kEuro + "[x] ", 40), 0},
        {"sixteen parts", repeat("z", 16 * 153), 0},
        {"sixteen parts, 16-bit", repeat("z", 16 * 152), TELVANE_LONG_REF16},
        {"chinese, 16-bit", repeat(kZhong, 200), TELVANE_LONG_REF16},
    };
    // Exactly full parts and one over, both alphabets, both reference widths.
    for (std::int32_t flags : {0, TELVANE_LONG_REF16}) {
        const std::size_t septets = flags != 0 ? 152 : 153, units = flags != 0 ? 66 : 67;
        const std::string w = flags != 0 ? " (16-bit)" : "";
        rows.push_back({"7-bit full" + w, repeat("f", 3 * septets), flags});
        rows.push_back({"7-bit one over" + w, repeat("f", 3 * septets + 1), flags});
        rows.push_back({"UCS-2 full" + w, repeat(kZhong, 2 * units), flags});
        rows.push_back({"UCS-2 one over" + w, repeat(kZhong, 2 * units + 1), flags});
        // Every extension character at every part boundary: its escape the
        // last septet of a part, straddling, or the first of the next.
        for (const char *e : kExtensions)
            for (std::size_t cut : {septets - 2, septets - 1, septets})
                rows.push_back({std::string("extension ") + e + " at " + std::to_string(cut) + w,
                                repeat("a", cut) + e + repeat("c", septets - 3) + e + "end", flags});
        // An emoji (a surrogate pair) at every boundary.
        for (std::size_t cut : {units - 2, units - 1, units})
            rows.push_back({"emoji at " + std::to_string(cut) + w,
                            repeat(kZhong, cut) + kGrin + repeat("d", units) + kGrin, flags});
    }
    return rows;
}

// Every text sent as one message comes out of the modem's own reading whole,
// with the reference the state holds, each part once.
TEST(LongEndToEnd, SentSetsReadWholeByTheModem) {
    Line l;
    ASSERT_TRUE(l.ready);
    for (const SendRow &row : send_rows()) {
        SCOPED_TRACE(row.name);
        TelvanePlan plan{};
        const int parts = iPlanLongMsgEx(row.text.c_str(), row.flags, &plan);
        ASSERT_GT(parts, 1);
        const std::size_t before = l.sets().size();
        TelvaneLongSend st = fresh();
        ASSERT_EQ(iSendLongMsg(l.port, row.text.c_str(), kNumber, "", row.flags, &st), 1);
        ASSERT_EQ(st.parts, parts);
        const auto sets = l.sets();
        ASSERT_EQ(sets.size(), before + 1);
        const std::string &set = sets.back();
        EXPECT_EQ(SimModem::field(set, "da"), kSeen);
        EXPECT_EQ(SimModem::field(set, "ref"), std::to_string(st.reference));
        EXPECT_EQ(SimModem::field(set, "ref16"), row.flags & TELVANE_LONG_REF16 ? "1" : "0");
        EXPECT_EQ(SimModem::field(set, "parts"), std::to_string(parts) + "/" + std::to_string(parts));
        EXPECT_EQ(SimModem::field(set, "coding"), plan.encoding == TELVANE_ENCODING_GSM7 ? "gsm7" : "ucs2");
        EXPECT_EQ(SimModem::field(set, "duplicates"), "0");
        EXPECT_EQ(unescape(SimModem::field(set, "text")), row.text);
    }
}

// A part refused once (+CMS ERROR: 500 on its submission), then the resume:
// the phone gets every part once and the whole text.
TEST(LongEndToEnd, ResumeAfterAFailedPartSendsNoPartTwice) {
    struct Row {
        const char *name;
        std::string text;
        std::int32_t flags;
        int failing;  // 1-based part refused once
    };
    const Row rows[] = {
        {"first of three", repeat("r", 400), 0, 1},
        {"middle of three", repeat(kZhong, 150) + kGrin, 0, 2},
        {"last of three, 16-bit", repeat("s", 400), TELVANE_LONG_REF16, 3},
        {"fifth of sixteen, 16-bit", repeat(kZhong, 16 * 66), TELVANE_LONG_REF16, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Line l;
        ASSERT_TRUE(l.ready);
        l.control("fault match=SUBMIT skip=" + std::to_string(row.failing - 1) + " times=1 error 500");
        TelvaneLongSend st = fresh();
        EXPECT_EQ(iSendLongMsg(l.port, row.text.c_str(), kNumber, "", row.flags, &st), 0);
        EXPECT_EQ(st.failedPart, row.failing);
        EXPECT_EQ(st.sent, row.failing - 1);
        EXPECT_EQ(st.error, 500);
        EXPECT_TRUE(l.sets().empty());
        ASSERT_EQ(iSendLongMsg(l.port, row.text.c_str(), kNumber, "", row.flags, &st), 1);
        const auto sets = l.sets();
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(SimModem::field(sets[0], "duplicates"), "0");
        EXPECT_EQ(unescape(SimModem::field(sets[0], "text")), row.text);
        // Each part accepted once: as many accepted parts as the set has.
        const auto accepted = l.modem.lines("SUBMIT-PART ");
        EXPECT_EQ(static_cast<int>(accepted.size()), st.parts);
        for (const auto &a : accepted) EXPECT_EQ(a.find(" again"), std::string::npos) << a;
    }
}

// Calls iRecvLongMsg until it hands over `want` messages (or 5 s go by).
std::vector<TelvaneLongMsg> receive(void *port, std::size_t want) {
    std::vector<TelvaneLongMsg> got;
    static TelvaneLongMsg buf[8];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        const int n = iRecvLongMsg(port, buf, 8);
        if (n < 0) break;
        for (int i = 0; i < n; ++i) got.push_back(buf[i]);
        if (got.size() < want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
}

// Sets a sender's phone makes, injected part by part, received as one.
TEST(LongEndToEnd, InjectedSetsReceivedWhole) {
    struct Sent {
        std::string from, text;
    };
    struct Row {
        const char *name;
        std::vector<std::string> commands;  // inject-long arguments before text=
        std::vector<Sent> sent;             // what each command sends, in order
        int ref16;                          // expected flag on every message
    };
    const std::string ascii = repeat("part one. ", 16) + repeat("part two. ", 16) + "end";
    const std::string chinese = repeat(kZhong, 140) + kGrin;
    const Row rows[] = {
        {"in order", {"from=+8613800000001 ref=7"}, {{"+8613800000001", ascii}}, 0},
        {"out of order", {"from=+8613800000001 ref=8 order=3,1,2"}, {{"+8613800000001", ascii}}, 0},
        {"16-bit reference", {"from=+8613800000001 ref=4660 ref16=1 order=2"}, {{"+8613800000001", chinese}}, 1},
        {"surrogate pair split", {"from=+8613800000001 ref=9 split-pairs=1 order=2,1"},
         {{"+8613800000001", repeat(kZhong, 66) + kGrin + "z"}},
         0},
        {"two senders, same reference",
         {"from=+8613800000001 ref=5 order=2,1", "from=10086 ref=5"},
         {{"+8613800000001", ascii}, {"10086", chinese}},
         0},
        {"a late part", {"from=+8613800000001 ref=11 late=2:300"}, {{"+8613800000001", ascii}}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Line l;
        ASSERT_TRUE(l.ready);
        for (std::size_t i = 0; i < row.commands.size(); ++i)
            l.control("inject-long " + row.commands[i] + " text=" + row.sent[i].text);
        const auto got = receive(l.port, row.sent.size());
        ASSERT_EQ(got.size(), row.sent.size());
        for (const Sent &s : row.sent) {
            bool found = false;
            for (const TelvaneLongMsg &m : got) {
                if (s.from != m.sender) continue;
                found = true;
                // Packed fields: copied out before the checks bind to them.
                const std::int32_t kind = m.kind, received = m.received, parts = m.parts, length = m.length;
                const std::uint32_t flags = m.flags;
                EXPECT_EQ(kind, TELVANE_RECV_COMPLETE);
                EXPECT_EQ((flags & TELVANE_RECV_REF16) != 0, row.ref16 != 0);
                EXPECT_EQ(received, parts);
                EXPECT_EQ(std::string(m.text, static_cast<std::size_t>(length)), s.text);
            }
            EXPECT_TRUE(found) << s.from;
        }
        // Every part deleted once its set went; nothing more comes.
        TelvaneLongMsg more[2];
        EXPECT_EQ(iRecvLongMsg(l.port, more, 2), 0);
    }
}

// Reads reports until `parts` are handed over (or 5 s go by); then the state.
TelvaneDelivery delivery_after_reports(void *port, const TelvaneLongSend &st, int *handed) {
    TelvaneReport reports[16];
    *handed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (*handed < st.parts && std::chrono::steady_clock::now() < end) {
        const int n = iReadReports(port, reports, 16, TELVANE_REPORTS_LIST_STORAGE);
        if (n < 0) break;
        *handed += n;
        if (*handed < st.parts) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TelvaneDelivery d{};
    EXPECT_EQ(iLongMsgDelivery(port, &st, &d), 1);
    return d;
}

// The network's reports on every part of a long send, matched to it.
TEST(LongEndToEnd, StatusReportsDecideALongSend) {
    struct Row {
        const char *name;
        std::string reports;  // "set reports ..." arguments
        std::int32_t flags;
        int overall;
        int status;  // TP-ST of every part
    };
    const Row rows[] = {
        {"delivered", "delivered 0", 0, TELVANE_DELIVERY_DELIVERED, 0x00},
        {"delivered later, 16-bit", "delivered 150", TELVANE_LONG_REF16, TELVANE_DELIVERY_DELIVERED, 0x00},
        {"failed", "failed 41 0", 0, TELVANE_DELIVERY_FAILED, 0x41},
        {"gave up", "failed 62 50", TELVANE_LONG_REF16, TELVANE_DELIVERY_FAILED, 0x62},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Line l;
        ASSERT_TRUE(l.ready);
        l.control("set reports " + row.reports);
        const std::string text = repeat(kZhong, 100);  // two parts
        TelvaneLongSend st = fresh();
        ASSERT_EQ(iSendLongMsg(l.port, text.c_str(), kNumber, "", row.flags | TELVANE_LONG_STATUS_REPORT, &st), 1);
        ASSERT_EQ(st.parts, 2);
        int handed = 0;
        const TelvaneDelivery d = delivery_after_reports(l.port, st, &handed);
        EXPECT_EQ(handed, 2);
        EXPECT_EQ(d.overall, row.overall);
        EXPECT_EQ(d.parts, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(d.state[i], row.overall) << "part " << i + 1;
            EXPECT_EQ(d.status[i], row.status) << "part " << i + 1;
        }
        EXPECT_EQ(l.modem.lines("REPORT ").size(), 2u);
        EXPECT_EQ(l.sets().size(), 1u);
    }
    // Without TP-SRR the network sends none: the state stays unknown.
    Line l;
    ASSERT_TRUE(l.ready);
    l.control("set reports delivered 0");
    TelvaneLongSend st = fresh();
    ASSERT_EQ(iSendLongMsg(l.port, repeat("n", 200).c_str(), kNumber, "", 0, &st), 1);
    TelvaneReport reports[4];
    EXPECT_EQ(iReadReports(l.port, reports, 4, TELVANE_REPORTS_LIST_STORAGE), 0);
    EXPECT_TRUE(l.modem.lines("REPORT ").empty());
    TelvaneDelivery d{};
    ASSERT_EQ(iLongMsgDelivery(l.port, &st, &d), 1);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_UNKNOWN);
}

}  // namespace
}  // namespace telvane::test
