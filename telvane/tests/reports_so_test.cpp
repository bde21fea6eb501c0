// Delivery reports through the exports of libTelvane.so, as an application
// calls them: layouts, refused input, and a long message followed to its
// delivery on the simulated modem.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "sim_modem.hpp"
#include "telvane.h"

namespace telvane::test {
namespace {

// Checks the exported C interface as a caller meets it: first the sizes and offsets of the shared
// structs, then one message followed from sending to delivery. The second test depends on its
// order of calls: the port is opened, made responsive and initialised before anything is sent, and
// the notices are awaited before the reports are read. The TelvaneLongSend that the send fills in
// is the key for asking about delivery afterwards.
TEST(ReportExports, Layouts) {
    EXPECT_EQ(sizeof(TelvaneTime), 8u);
    EXPECT_EQ(offsetof(TelvaneTime, zone), 6u);
    EXPECT_EQ(offsetof(TelvaneTime, valid), 7u);
    EXPECT_EQ(sizeof(TelvaneReport), 104u);
    EXPECT_EQ(offsetof(TelvaneReport, status), 4u);
    EXPECT_EQ(offsetof(TelvaneReport, matched), 20u);
    EXPECT_EQ(offsetof(TelvaneReport, longCheck), 36u);
    EXPECT_EQ(offsetof(TelvaneReport, source), 40u);
    EXPECT_EQ(offsetof(TelvaneReport, userDataLength), 60u);
    EXPECT_EQ(offsetof(TelvaneReport, recipient), 64u);
    EXPECT_EQ(offsetof(TelvaneReport, submitted), 88u);
    EXPECT_EQ(offsetof(TelvaneReport, discharged), 96u);
    EXPECT_EQ(sizeof(TelvaneDelivery), 192u);
    EXPECT_EQ(offsetof(TelvaneDelivery, state), 16u);
    EXPECT_EQ(offsetof(TelvaneDelivery, status), 32u);
    // Eight-byte times run from offset 64 to the end at 192, which gives room for sixteen parts.
    EXPECT_EQ(offsetof(TelvaneDelivery, discharged), 64u);
    EXPECT_EQ(sizeof(TelvaneReportCounters), 28u);
    EXPECT_EQ(offsetof(TelvaneReportCounters, undecodable), 24u);
}

// Refusals come in two forms: the calls that return a count or state give -1, the bGet call gives
// 0. The same arguments are refused before the port is responsive and accepted after it.
TEST(ReportExports, FollowALongMessageToItsDelivery) {
    SimModem m;
    ASSERT_TRUE(m.running());
    void *port = hOpenComm(m.path().c_str());
    ASSERT_NE(port, nullptr);
    TelvaneReport reports[4];
    TelvaneLongSend state;
    std::memset(&state, 0, sizeof state);
    TelvaneDelivery delivery;
    TelvaneReportCounters counters;
    // Not responsive.
    EXPECT_EQ(iReadReports(port, reports, 4, 0), -1);
    EXPECT_EQ(iLongMsgDelivery(port, &state, &delivery), -1);
    EXPECT_EQ(bGetReportCounters(port, &counters), 0);
    ASSERT_EQ(bSetResponsive(port, 1), 1);
    // Responsive, initialisation asks for report notices (+CDSI).
    ModemInfo info{};
    char status[TELVANE_STATUS_SIZE] = {};
    ASSERT_EQ(bAutoInit(port, &info, 0, status), 1);
    EXPECT_EQ(iReadReports(port, nullptr, 4, 0), -1);
    EXPECT_EQ(iReadReports(port, reports, 0, 0), -1);
    EXPECT_EQ(iLongMsgDelivery(port, nullptr, &delivery), -1);
    EXPECT_EQ(iLongMsgDelivery(port, &state, nullptr), -1);
    // The state is still all zero here, with no parts in it. That is a valid question with the
    // answer 0, unlike the null pointers above, which give -1.
    EXPECT_EQ(iLongMsgDelivery(port, &state, &delivery), 0) << "no set yet";
    EXPECT_EQ(bGetReportCounters(port, nullptr), 0);
    EXPECT_EQ(iReadReports(nullptr, reports, 4, 0), -1);

    // 200 septets do not fit one message; split at 153 they make two parts, of 153 and 47.
    ASSERT_EQ(iSendLongMsg(port, std::string(200, 'L').c_str(), "13912345678", "", TELVANE_LONG_STATUS_REPORT,
                           &state),
              1);
    ASSERT_EQ(iLongMsgDelivery(port, &state, &delivery), 1);
    EXPECT_EQ(delivery.overall, TELVANE_DELIVERY_PENDING);
    EXPECT_EQ(delivery.parts, 2);

    // The network reports both parts; the modem stores them (+CDSI).
    for (int i = 0; i < 2; ++i) m.control("deliver-report " + std::to_string(state.messageRef[i]));
    TelvaneNotice notice;
    // Both notices must have arrived before the read, which with flags 0 fetches only reports
    // already announced.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(iWaitNotice(port, 3000, &notice), 1);
    ASSERT_EQ(iReadReports(port, reports, 4, 0), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports[i].matched, 1);
        EXPECT_EQ(reports[i].part, i + 1);
        EXPECT_EQ(reports[i].longReference, state.reference);
        EXPECT_EQ(reports[i].statusClass, TELVANE_ST_DELIVERED);
        EXPECT_EQ(reports[i].source, TELVANE_REPORT_STORED);
    }
    ASSERT_EQ(iLongMsgDelivery(port, &state, &delivery), 1);
    EXPECT_EQ(delivery.overall, TELVANE_DELIVERY_DELIVERED);
    EXPECT_EQ(delivery.delivered, 2);
    ASSERT_EQ(bGetReportCounters(port, &counters), 1);
    EXPECT_EQ(counters.partsRecorded, 2u);
    EXPECT_EQ(counters.reportsHanded, 2u);

    // Without a report asked, nothing is recorded.
    TelvaneLongSend quiet;
    std::memset(&quiet, 0, sizeof quiet);
    ASSERT_EQ(iSendLongMsg(port, std::string(200, 'Q').c_str(), "13912345678", "", 0, &quiet), 1);
    // The query itself succeeds, since the set has parts, but the overall state is unknown because
    // no part was recorded to match reports against. The partsRecorded counter therefore stays at
    // the 2 from the first message.
    ASSERT_EQ(iLongMsgDelivery(port, &quiet, &delivery), 1);
    EXPECT_EQ(delivery.overall, TELVANE_DELIVERY_UNKNOWN);
    ASSERT_EQ(bGetReportCounters(port, &counters), 1);
    EXPECT_EQ(counters.partsRecorded, 2u);
    EXPECT_EQ(bCloseComm(port), 1);
}

}  // namespace
}  // namespace telvane::test
