// Events raised through the control API, delivered on the driver thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver_fixture.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox_test::Collector;
using ubox_test::Driver;
using ubox_test::Seen;

namespace {

TEST_F(Driver, RaisedEventsArriveInOrderAsGiven) {
    open_and_settle();
    // Drops the plug-in events from opening, so the list compared below holds only what is raised
    // here.
    Collector::get().clear();
    // Handle 555 is not a configured box, and several codes have no name here. All must arrive
    // unchanged, since raising does not filter.
    const std::pair<int32_t, int32_t> raised[] = {
        {101, PHONIC_UBOX_EV_RING}, {102, PHONIC_UBOX_EV_OFF_HOOK}, {555, PHONIC_UBOX_EV_PLUG_IN}, {101, 0},
        {101, -4}, {101, 31}, {101, 1000}};
    // Numbers the events 1 to 7, so the check of arg1 against i + 1 also proves their order.
    intptr_t arg = 1;
    for (const auto &r : raised)
        ASSERT_EQ(ubox_sim_raise(r.first, r.second, arg++), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), std::size(raised));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].uh, raised[i].first);
        EXPECT_EQ(ev[i].event, raised[i].second);
        EXPECT_EQ(ev[i].arg1, static_cast<intptr_t>(i + 1));
        // Callbacks run on another thread than the one that raised the event.
        EXPECT_NE(ev[i].thread, std::this_thread::get_id());
    }
}

TEST_F(Driver, RaiseTextPassesACopy) {
    open_and_settle();
    Collector::get().clear();
    {
        std::string number = "13800138000";
        ASSERT_EQ(ubox_sim_raise_text(101, PHONIC_UBOX_EV_CALLER_ID, number.c_str()), 0);
        // If the driver kept the pointer instead of a copy, the callback could see the X
        // characters.
        number.assign(number.size(), 'X'); // the caller's buffer changes at once
        // Bytes outside ASCII must come through as they are, with no conversion of the text.
        std::vector<char> gbk = {'\xC4', '\xE3', '\xBA', '\xC3', '\0'};
        ASSERT_EQ(ubox_sim_raise_text(102, PHONIC_UBOX_EV_CALLER_ID, gbk.data()), 0);
        gbk.assign(gbk.size(), 0);
    }
    // A null text is refused and queues nothing, which is why exactly two events are expected.
    EXPECT_EQ(ubox_sim_raise_text(101, PHONIC_UBOX_EV_CALLER_ID, nullptr), -1);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].text, "13800138000");
    EXPECT_EQ(ev[1].text, "\xC4\xE3\xBA\xC3");
}

TEST_F(Driver, WaitIdleWaitsForTheCallbackToReturn) {
    open_and_settle();
    std::atomic<bool> returned{false};
    Collector::get().set_hook([&](const Seen &s) {
        if (s.event == PHONIC_UBOX_EV_RING) {
            // The pause leaves a gap between the event being taken up and its callback ending. If
            // the wait ended as soon as the queue was empty, returned would still be false.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            returned = true;
        }
    });
    ASSERT_EQ(ubox_sim_raise(101, PHONIC_UBOX_EV_RING, 0), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_TRUE(returned);
}

TEST_F(Driver, WaitIdleTimesOut) {
    open_and_settle();
    // The second ring is due a minute after the first, so the driver still has work pending when
    // the 50 ms run out.
    ASSERT_EQ(ubox_sim_run_line("ring 101 2 60000"), 0);
    EXPECT_EQ(ubox_sim_wait_idle(50), -1);
}

TEST_F(Driver, WaitIdleFromTheCallbackDoesNotBlock) {
    open_and_settle();
    // Neither 0 nor -1, so the final check cannot pass unless the hook really ran.
    std::atomic<int> inner{1};
    Collector::get().set_hook([&](const Seen &s) {
        if (s.event == PHONIC_UBOX_EV_RING)
            inner = ubox_sim_wait_idle(1000);
    });
    ASSERT_EQ(ubox_sim_raise(101, PHONIC_UBOX_EV_RING, 0), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_EQ(inner, -1);
}

TEST_F(Driver, CallbackMayCallTheDriver) {
    open_and_settle();
    std::atomic<int32_t> inner{1};
    Collector::get().set_hook([&](const Seen &s) {
        // Stops the reports from inside the callback that delivers one. If the driver could not be
        // re-entered here, the wait below would not succeed.
        if (s.event == PHONIC_UBOX_EV_VOLTAGE)
            inner = phonic_ubox_15(s.uh);
    });
    ubox_sim_set_voltage(101, 48, 0);
    ASSERT_EQ(phonic_ubox_14(101), 0);
    ASSERT_EQ(ubox_sim_raise(101, PHONIC_UBOX_EV_VOLTAGE, 48), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(record(101).voltage_reports, 0);
}

TEST_F(Driver, CloseStopsEventDelivery) {
    open_and_settle();
    Collector::get().set_hook([](const Seen &) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    // At 5 ms each, these callbacks need about 250 ms, so the close below arrives while events are
    // still queued.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(ubox_sim_raise(101, PHONIC_UBOX_EV_RING, i), 0);
    // A 1 ms period adds a timed source of events, which the close has to stop as well.
    ubox_sim_set_voltage(102, 49, 1);
    ASSERT_EQ(phonic_ubox_14(102), 0);
    ASSERT_EQ(phonic_ubox_2(), 0);
    // From here on an arriving event counts as late. The pause below gives a leftover timer about
    // 50 periods in which to show itself.
    Collector::get().mark_closed();
    const size_t after_close = Collector::get().events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Collector::get().late());
    EXPECT_EQ(Collector::get().events().size(), after_close);
    EXPECT_EQ(record(102).voltage_reports, 0);
}

TEST_F(Driver, PeriodicVoltageReports) {
    open_and_settle();
    Collector::get().clear();
    ASSERT_EQ(ubox_sim_set_voltage(101, 55, 10), 0);
    ASSERT_EQ(phonic_ubox_14(101), 0);
    // Waits for a third report, so a single one sent at the start is not enough to pass.
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_VOLTAGE, 3));
    ASSERT_EQ(phonic_ubox_15(101), 0);
    for (const auto &s : Collector::get().events()) {
        EXPECT_EQ(s.uh, 101);
        EXPECT_EQ(s.event, PHONIC_UBOX_EV_VOLTAGE);
        EXPECT_EQ(s.arg1, 55);
    }
    // Negative periods are refused, whereas 0 is valid and turns timed reports off.
    EXPECT_EQ(ubox_sim_set_voltage(101, 55, -1), -1);
}

TEST_F(Driver, DefaultVoltageReportsCarry48) {
    open_and_settle();
    // With the opening events gone, the first entry read below is the voltage report itself.
    Collector::get().clear();
    ASSERT_EQ(phonic_ubox_14(102), 0);
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_VOLTAGE, 1));
    phonic_ubox_15(102);
    const auto ev = Collector::get().events();
    EXPECT_EQ(ev[0].uh, 102);
    EXPECT_EQ(ev[0].arg1, 48);
}

} // namespace
