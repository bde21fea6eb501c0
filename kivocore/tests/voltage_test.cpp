// Line-voltage polling: kivo_getVol switches the driver's reports on, and a
// report arriving more than 10000 ms after the last poll switches them off.
// The engine's tick is the test clock, so the edges need no real waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "channel_table.hpp"
#include "phonic_ubox.h"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

using Voltage = SimEngine;

// Polls the channel once and returns what the engine printed meanwhile; the voltage goes out
// through result because the return value is taken by the trace.
std::string getVolTrace(int32_t ch, int32_t *result) {
    StdoutCapture cap;
    cap.start();
    *result = kivo_getVol(ch);
    return cap.stop();
}

// The first poll answers 0 because no report has come in yet. The second finds volMonitor at 1, so
// it prints nothing and leaves the driver's start count at 1. Box 102 stays untouched: monitoring
// is per channel.
TEST_F(Voltage, FirstPollSwitchesReportsOnOnce) {
    int32_t v = -1;
    EXPECT_EQ(getVolTrace(0, &v), gbk("start 电压\n"));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(recordOf(101).voltage_start_count, 1);
    EXPECT_EQ(recordOf(101).voltage_reports, 1);
    EXPECT_EQ(kivo::chTable[0].volMonitor.load(), 1);
    EXPECT_EQ(getVolTrace(0, &v), "");
    EXPECT_EQ(recordOf(101).voltage_start_count, 1);
    EXPECT_EQ(recordOf(102).voltage_start_count, 0);
}

TEST_F(Voltage, StoredValues) {
    int32_t v;
    getVolTrace(1, &v);
    // Pairs of reported and stored value: anything above 199 is held at 199, while a negative
    // report passes unchanged.
    const std::pair<int32_t, int32_t> reports[] = {{48, 48}, {199, 199}, {200, 199}, {1000, 199}, {-5, -5}, {0, 0}};
    for (const auto &r : reports) {
        EXPECT_EQ(raise(102, PHONIC_UBOX_EV_VOLTAGE, r.first), "\nevent=16 uh=102 idx=1\n");
        EXPECT_EQ(kivo_getVol(1), r.second) << "after report " << r.first;
    }
}

// One poll and one later report, with the ticks at which they happen and whether that report must
// switch the reports off.
struct EdgeCase {
    const char *name;
    uint32_t pollTick;
    uint32_t reportTick;
    bool stops;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

// The limit is exclusive: 11000 - 1000 = 10000 stays on, 10001 stops. Across the wrap, 0xFFFFF000
// + 10001 comes out as 5905, yet the elapsed time must still count as 10001. In the last row the
// report precedes the poll; a plain unsigned difference would be huge, but no stop may follow.
const EdgeCase kEdges[] = {
    {"At10000msStaysOn", 1000, 11000, false},
    {"At10001msStops", 1000, 11001, true},
    {"SameTick", 5000, 5000, false},
    {"LongAfter", 1000, 500000, true},
    {"AcrossTheWrap", 0xFFFFF000u, 0xFFFFF000u + 10001u, true},
    {"JustBeforeTheWrap", 0xFFFFF000u, 0xFFFFF000u + 10000u, false},
    {"ReportFromTheFuturePoll", 20000, 1000, false},
};

class VoltageEdges : public SimEngine, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(VoltageEdges, StopRule) {
    const EdgeCase &c = GetParam();
    // The clock is set before the poll, because the poll stamps the channel with it; moving it
    // afterwards makes the report's age exactly reportTick - pollTick.
    TestClock::now = c.pollTick;
    int32_t v;
    getVolTrace(0, &v);
    TestClock::now = c.reportTick;
    const std::string out = raise(101, PHONIC_UBOX_EV_VOLTAGE, 60);
    const std::string head = "\nevent=16 uh=101 idx=0\n";
    EXPECT_EQ(out, c.stops ? head + gbk("stop 电压\n") : head);
    EXPECT_EQ(recordOf(101).voltage_stop_count, c.stops ? 1 : 0);
    EXPECT_EQ(kivo::chTable[0].volMonitor.load(), c.stops ? 0 : 1);
    EXPECT_EQ(kivo::chTable[0].volPollTick.load(), c.pollTick) << "a report never moves the stamp";
    EXPECT_EQ(kivo::chTable[0].lineVol.load(), 60);
}

INSTANTIATE_TEST_SUITE_P(Voltage, VoltageEdges, ::testing::ValuesIn(kEdges),
                         [](const ::testing::TestParamInfo<EdgeCase> &i) { return std::string(i.param.name); });

// After the first stop volMonitor is 0, yet the second late report stops again, because the old
// stamp is still there. The poll at 20000 finds monitoring off, starts it anew and renews the
// stamp, so the third report is not late. It returns 2, as late reports are still stored.
TEST_F(Voltage, EveryLateReportRepeatsTheStopUntilTheNextPoll) {
    TestClock::now = 100;
    int32_t v;
    getVolTrace(0, &v);
    TestClock::now = 20000;
    raise(101, PHONIC_UBOX_EV_VOLTAGE, 1);
    raise(101, PHONIC_UBOX_EV_VOLTAGE, 2);
    EXPECT_EQ(recordOf(101).voltage_stop_count, 2);
    EXPECT_EQ(getVolTrace(0, &v), gbk("start 电压\n"));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(recordOf(101).voltage_start_count, 2);
    raise(101, PHONIC_UBOX_EV_VOLTAGE, 3);
    EXPECT_EQ(recordOf(101).voltage_stop_count, 2);
}

// A stamp of 0 means no poll: although the clock stands at 900000, the report is stored and no
// stop is sent.
TEST_F(Voltage, NeverPolledChannelIsNeverStopped) {
    TestClock::now = 900000;
    EXPECT_EQ(raise(101, PHONIC_UBOX_EV_VOLTAGE, 70), "\nevent=16 uh=101 idx=0\n");
    EXPECT_EQ(recordOf(101).voltage_stop_count, 0);
    EXPECT_EQ(kivo::chTable[0].lineVol.load(), 70);
}

TEST_F(Voltage, ResetForgetsPollingWithoutStoppingTheDriver) {
    TestClock::now = 100;
    int32_t v;
    getVolTrace(0, &v);
    raise(101, PHONIC_UBOX_EV_VOLTAGE, 30);
    raise(101, PHONIC_UBOX_EV_ON_HOOK);  // on-hook resets the channel
    EXPECT_EQ(kivo::chTable[0].volMonitor.load(), 0);
    EXPECT_EQ(kivo::chTable[0].volPollTick.load(), 0u);
    EXPECT_EQ(kivo::chTable[0].lineVol.load(), 0);
    EXPECT_EQ(recordOf(101).voltage_stop_count, 0);
    TestClock::now = 900000;
    raise(101, PHONIC_UBOX_EV_VOLTAGE, 31);
    EXPECT_EQ(recordOf(101).voltage_stop_count, 0) << "no stamp, no stop";
    // The reset cleared volMonitor, so this poll starts the driver a second time although it was
    // never stopped.
    EXPECT_EQ(kivo_getVol(0), 31);
    EXPECT_EQ(recordOf(101).voltage_start_count, 2);
}

TEST_F(Voltage, PeriodicReportsFromTheDriver) {
    // The simulated box reports 52 every 20 ms while switched on.
    ubox_sim_set_voltage(102, 52, 20);
    int32_t v;
    getVolTrace(1, &v);
    StdoutCapture cap;
    cap.start();
    // Reports come from the driver in real time here, so the test waits for the value for up to
    // 200 steps of 10 ms, about two seconds, and ends early once it arrives.
    for (int i = 0; i < 200 && kivo::chTable[1].lineVol.load() != 52; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cap.stop();
    EXPECT_EQ(kivo_getVol(1), 52);
}

}  // namespace
}  // namespace kivotest
