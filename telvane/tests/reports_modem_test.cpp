// Delivery reports through the simulated modem: announced (+CDS), stored and
// pointed to (+CDSI), found in a listing; matched to the parts of a long
// message; storage let go of only after the handover.
#include <algorithm>
#include <chrono>
#include <thread>

#include "at/session.hpp"
#include "modem_helpers.hpp"
#include "report_builder.hpp"
#include "report_read.hpp"

namespace telvane::test {
namespace {

const std::string kThreeParts(400, 'x');  // 153 + 153 + 94 septets
const std::string kTwoParts(200, 'y');

struct Ready : Session {
    explicit Ready(const std::vector<std::string> &options = {}, int text_mode = 0,
                   const std::vector<std::string> &inbox = {})
        : Session(options, inbox) {
        if (!ready() || !at::set_responsive(port, true)) return;
        ModemInfo info{};
        char status[TELVANE_STATUS_SIZE] = {};
        initialised = auto_init(port, &info, text_mode, status);
    }
    at::Session &session() { return *at::find(port); }
    // A long message to 13912345678 (sent as 8613912345678) with reports asked.
    TelvaneLongSend send(const std::string &text) {
        TelvaneLongSend st;
        std::memset(&st, 0, sizeof st);
        EXPECT_EQ(send_long_recorded(session(), text.c_str(), "13912345678", "", TELVANE_LONG_STATUS_REPORT, st), 1);
        return st;
    }
    std::vector<TelvaneReport> read(int capacity = 16, int flags = 0) {
        std::vector<TelvaneReport> out(static_cast<std::size_t>(capacity));
        const int n = read_reports(session(), out.data(), capacity, flags);
        EXPECT_GE(n, 0);
        out.resize(static_cast<std::size_t>(std::max(n, 0)));
        return out;
    }
    // The modem announces a report of its own making (+CDS).
    void announce(int mr, int st, const char *recipient = "8613912345678") {
        ReportPdu p;
        p.mr = static_cast<unsigned>(mr);
        p.st = static_cast<unsigned>(st);
        p.ra = recipient;
        const std::string hex = report_hex(p);
        modem.control("send \\r\\n+CDS: " + std::to_string(hex.size() / 2 - 1) + "\\r\\n" + hex + "\\r\\n");
    }
    // Waits for n notices of kind through the notice queue.
    int notices(int kind, int n) {
        int got = 0;
        TelvaneNotice notice{};
        while (got < n && session().wait_notice(3000, notice) == 1)
            if (notice.kind == kind) ++got;
        return got;
    }
    std::vector<std::string> commands_from(const std::string &prefix) const {
        std::vector<std::string> out;
        for (auto &c : commands())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    TelvaneDelivery delivery(const TelvaneLongSend &st) {
        TelvaneDelivery d;
        session().reports.delivery(st, d);
        return d;
    }
    bool initialised = false;
};

TEST(ReportsModem, AnnouncedReportsMatchTheParts) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    const TelvaneLongSend st = s.send(kThreeParts);
    ASSERT_EQ(st.parts, 3);
    s.announce(st.messageRef[0], 0x00);
    s.announce(st.messageRef[1], 0x21);  // SME busy, still trying
    s.announce(99, 0x00, "8613900000000");
    // The notice queue hands them out too; taking them there loses nothing.
    ASSERT_EQ(s.notices(TELVANE_NOTICE_REPORT_PDU, 3), 3);

    std::vector<TelvaneReport> got = s.read();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].messageRef, st.messageRef[0]);
    EXPECT_EQ(got[0].matched, 1);
    EXPECT_EQ(got[0].part, 1);
    EXPECT_EQ(got[0].parts, 3);
    EXPECT_EQ(got[0].longReference, st.reference);
    EXPECT_EQ(got[0].longCheck, st.check);
    EXPECT_EQ(got[0].statusClass, TELVANE_ST_DELIVERED);
    EXPECT_EQ(got[0].source, TELVANE_REPORT_ANNOUNCED);
    EXPECT_EQ(got[0].storageIndex, -1);
    EXPECT_STREQ(got[0].recipient, "+8613912345678");
    EXPECT_EQ(got[0].discharged.valid, 1);
    EXPECT_EQ(got[1].part, 2);
    EXPECT_EQ(got[1].statusClass, TELVANE_ST_TRYING);
    EXPECT_EQ(got[2].matched, 0) << "another recipient";
    EXPECT_TRUE(s.read().empty()) << "each report handed over once";

    TelvaneDelivery d = s.delivery(st);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_PENDING);
    EXPECT_EQ(d.state[0], TELVANE_DELIVERY_DELIVERED);
    EXPECT_EQ(d.state[1], TELVANE_DELIVERY_PENDING);
    EXPECT_EQ(d.state[2], TELVANE_DELIVERY_PENDING);

    s.announce(st.messageRef[2], 0x00);
    s.announce(st.messageRef[1], 0x02);
    // Read without waiting for notices: each read takes what is on the port
    // first. The pty may pass the two reports on a moment apart, so a read
    // can come before the second; none may bring a third.
    std::size_t late = 0;
    for (int tries = 0; late < 2 && tries < 300; ++tries) {
        late += s.read().size();
        if (late < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(late, 2u);
    d = s.delivery(st);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_DELIVERED);
    EXPECT_EQ(d.delivered, 3);
    EXPECT_EQ(d.status[1], 0x02);
    const TelvaneReportCounters k = s.session().reports.counters();
    EXPECT_EQ(k.partsRecorded, 3u);
    EXPECT_EQ(k.reportsHanded, 5u);
    EXPECT_EQ(k.reportsUnmatched, 1u);
    EXPECT_EQ(s.count_commands("AT+CMGR"), 0) << "announced reports need no storage";
}

TEST(ReportsModem, APartFailedForGood) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    const TelvaneLongSend st = s.send(kTwoParts);
    ASSERT_EQ(st.parts, 2);
    s.announce(st.messageRef[0], 0x00);
    s.announce(st.messageRef[1], 0x46);  // validity period expired
    ASSERT_EQ(s.notices(TELVANE_NOTICE_REPORT_PDU, 2), 2);
    const std::vector<TelvaneReport> got = s.read();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].statusClass, TELVANE_ST_FAILED);
    EXPECT_EQ(got[1].statusKind, TELVANE_ST_DEFINED);
    const TelvaneDelivery d = s.delivery(st);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_FAILED);
    EXPECT_EQ(d.failed, 1);
    EXPECT_EQ(d.status[1], 0x46);
}

// Reports the modem stored and announced with +CDSI: read one by one,
// deleted only when every one is in the caller's buffer.
TEST(ReportsModem, StoredReportsReadAfterTheirNotice) {
    for (int text_mode : {0, 1}) {
        Ready s({}, text_mode);
        ASSERT_TRUE(s.initialised);
        const TelvaneLongSend st = s.send(kTwoParts);
        ASSERT_EQ(st.parts, 2);
        for (int i = 0; i < 2; ++i) s.modem.control("deliver-report " + std::to_string(st.messageRef[i]));
        ASSERT_EQ(s.notices(TELVANE_NOTICE_REPORT, 2), 2);
        const std::vector<std::string> stored = s.modem.lines("STORE-REPORT");
        ASSERT_EQ(stored.size(), 2u);

        const std::vector<TelvaneReport> got = s.read();
        ASSERT_EQ(got.size(), 2u) << "text mode " << text_mode;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(got[i].source, TELVANE_REPORT_STORED);
            EXPECT_EQ(got[i].matched, 1);
            EXPECT_EQ(got[i].part, i + 1);
            EXPECT_EQ(got[i].statusClass, TELVANE_ST_DELIVERED);
        }
        // Every read before the first deletion, each deleted once.
        std::vector<std::string> tail;
        bool reading = false;
        for (auto &c : s.commands()) {
            if (c.rfind("AT+CMGR", 0) == 0) reading = true;
            if (reading) tail.push_back(c);
        }
        const std::vector<std::string> expected_pdu = {
            "AT+CMGR=" + std::to_string(got[0].storageIndex), "AT+CMGR=" + std::to_string(got[1].storageIndex),
            "AT+CMGD=" + std::to_string(got[0].storageIndex), "AT+CMGD=" + std::to_string(got[1].storageIndex)};
        std::vector<std::string> expected = expected_pdu;
        if (text_mode == 1) expected.push_back("AT+CMGF=1");  // back to the caller's format
        EXPECT_EQ(tail, expected) << "text mode " << text_mode;
        if (text_mode == 1) {
            EXPECT_EQ(s.count_commands("AT+CMGF=0"), 2) << "the send and the reads";
        }
        EXPECT_EQ(s.delivery(st).overall, TELVANE_DELIVERY_DELIVERED);
        EXPECT_TRUE(s.read(16, TELVANE_REPORTS_LIST_STORAGE).empty()) << "storage let go of them";
    }
}

TEST(ReportsModem, WhatDoesNotFitStaysStored) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    const TelvaneLongSend st = s.send(kThreeParts);
    for (int i = 0; i < 3; ++i) s.modem.control("deliver-report " + std::to_string(st.messageRef[i]));
    ASSERT_EQ(s.notices(TELVANE_NOTICE_REPORT, 3), 3);
    std::vector<int> parts;
    for (int call = 0; call < 3; ++call) {
        const std::vector<TelvaneReport> got = s.read(1);
        ASSERT_EQ(got.size(), 1u);
        parts.push_back(got[0].part);
        EXPECT_EQ(s.count_commands("AT+CMGD"), call + 1) << "only what was handed over is deleted";
    }
    EXPECT_EQ(parts, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(s.read(1).empty());
}

// Stored reports whose notices went unseen: a listing finds them; the
// messages beside them stay.
TEST(ReportsModem, ListingFindsStoredReports) {
    Ready s({}, 0, {"index=2 from=+8613912345678 text=Hello"});
    ASSERT_TRUE(s.initialised);
    const TelvaneLongSend st = s.send(kTwoParts);
    for (int i = 0; i < 2; ++i) s.modem.control("deliver-report " + std::to_string(st.messageRef[i]));
    ASSERT_EQ(s.notices(TELVANE_NOTICE_REPORT, 2), 2);
    // A new responsive start forgets the noted indexes and the record.
    ASSERT_TRUE(at::set_responsive(s.port, false));
    ASSERT_TRUE(at::set_responsive(s.port, true));
    EXPECT_TRUE(s.read().empty()) << "nothing noted, no listing asked";
    EXPECT_EQ(s.count_commands("AT+CMGL=4"), 0);

    const std::vector<TelvaneReport> got = s.read(16, TELVANE_REPORTS_LIST_STORAGE);
    ASSERT_EQ(got.size(), 2u);
    for (const TelvaneReport &r : got) {
        EXPECT_EQ(r.source, TELVANE_REPORT_STORED);
        EXPECT_EQ(r.matched, 0) << "the record started over";
        EXPECT_NE(r.storageIndex, 2);
    }
    EXPECT_EQ(s.count_commands("AT+CMGD=2"), 0) << "the message stays";
    EXPECT_EQ(s.count_commands("AT+CMGD"), 2);
    EXPECT_TRUE(s.read(16, TELVANE_REPORTS_LIST_STORAGE).empty());
}

// A listing the modem answers from a script: a report that does not decode
// stays, so does a message; the good report goes.
TEST(ReportsModem, UndecodableReportStays) {
    ReportPdu good;
    good.mr = 5;
    const std::string good_hex = report_hex(good);
    const std::string broken = good_hex.substr(0, 20);  // TP-MTI 10, cut in the recipient
    const std::string listing = "match=AT+CMGL=4 reply \\r\\n+CMGL: 3,1,,9\\r\\n" + broken +
                                "\\r\\n+CMGL: 4,1,,25\\r\\n"
                                "0891683108100005F0040D91683119325476F800008050020151032305C8329BFD06"
                                "\\r\\n+CMGL: 6,1,," + std::to_string(good_hex.size() / 2 - 1) + "\\r\\n" + good_hex +
                                "\\r\\n\\r\\nOK\\r\\n";
    Ready s({"--fault", listing});
    ASSERT_TRUE(s.initialised);
    const std::vector<TelvaneReport> got = s.read(16, TELVANE_REPORTS_LIST_STORAGE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].storageIndex, 6);
    EXPECT_EQ(got[0].messageRef, 5);
    EXPECT_EQ(s.commands_from("AT+CMGD"), (std::vector<std::string>{"AT+CMGD=6"}));
    EXPECT_EQ(s.session().reports.counters().undecodable, 1u);
}

}  // namespace
}  // namespace telvane::test
