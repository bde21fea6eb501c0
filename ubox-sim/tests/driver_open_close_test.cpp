// Opening and closing the simulated driver: box configuration and announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "driver_fixture.hpp"
#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox_test::Collector;
using ubox_test::Driver;

namespace {

// Checks what a caller sees when the simulated driver is configured, opened, reopened and closed.
// A test sets its boxes by struct, text or environment, or keeps the default ones, and does so
// before opening. The driver then announces the boxes through Collector's callback on its own
// thread. The tests wait for the plug-in count, then for idle, and only then take a snapshot of
// the events, because an alarm is a separate event that the plug-in count doesn't cover. Closing
// has to turn the open state off and make later raises fail.
TEST_F(Driver, DefaultBoxesAnnounceOnTheDriverThread) {
    open_and_settle();
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].uh, 101);
    EXPECT_EQ(ev[1].uh, 102);
    for (const auto &s : ev) {
        EXPECT_EQ(s.event, PHONIC_UBOX_EV_PLUG_IN);
        EXPECT_EQ(s.arg1, 0);
        EXPECT_EQ(s.arg2, 0);
        EXPECT_EQ(s.arg3, 0);
        EXPECT_NE(s.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(ev[0].thread, ev[1].thread);
    EXPECT_EQ(ubox_sim_is_open(), 1);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_is_open(), 0);
}

TEST_F(Driver, AnnouncementsFollowDelaysAndAlarm) {
    // The text order differs from the delivery order on purpose: 202 has no delay and comes first,
    // 203 follows at 60 ms with its alarm right behind, and 201 comes last at 150 ms.
    ASSERT_EQ(ubox_sim_configure_text("201:delay=150;202;203:alarm,delay=60"), 0);
    // Read before the open, so the measured time includes the whole delay and can't come out
    // shorter than it.
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, 3));
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 4u);
    const std::pair<int32_t, int32_t> order[] = {
        {202, PHONIC_UBOX_EV_PLUG_IN},
        {203, PHONIC_UBOX_EV_PLUG_IN},
        {203, PHONIC_UBOX_EV_AUDIO},
        {201, PHONIC_UBOX_EV_PLUG_IN},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].uh, order[i].first) << i;
        EXPECT_EQ(ev[i].event, order[i].second) << i;
    }
    EXPECT_EQ(ev[2].arg1, PHONIC_UBOX_AUDIO_ALARM);
    EXPECT_GE(ev[1].when - opened, std::chrono::milliseconds(60));
    EXPECT_GE(ev[3].when - opened, std::chrono::milliseconds(150));
}

TEST_F(Driver, ConfigureStructs) {
    ubox_sim_box boxes[2];
    // Zeroing gives box 7 no alarm and both boxes no delay, so only the fields set below matter.
    std::memset(boxes, 0, sizeof boxes);
    boxes[0].handle = 7;
    // Copies the eight characters without a terminator; the serial is compared as eight raw bytes
    // further down.
    std::memcpy(boxes[0].serial, "ABCDEFGH", 8);
    boxes[1].handle = 8;
    boxes[1].alarm = 1;
    ASSERT_EQ(ubox_sim_configure(boxes, 2), 0);
    open_and_settle();
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].uh, 7);
    EXPECT_EQ(ev[1].uh, 8);
    EXPECT_EQ(ev[2].event, PHONIC_UBOX_EV_AUDIO);
    unsigned char sn[8] = {};
    EXPECT_EQ(phonic_ubox_24(7, 0, sn, 8), 0);
    EXPECT_EQ(std::memcmp(sn, "ABCDEFGH", 8), 0);
}

TEST_F(Driver, ConfigureRejectsBadArguments) {
    ubox_sim_box boxes[UBOX_SIM_MAX_BOXES + 1];
    std::memset(boxes, 0, sizeof boxes);
    // Fills the one extra element too, with distinct handles, so the call with one box too many
    // can only be refused for its count.
    for (int i = 0; i <= UBOX_SIM_MAX_BOXES; ++i)
        boxes[i].handle = i + 1;
    EXPECT_EQ(ubox_sim_configure(nullptr, 1), -1);
    EXPECT_EQ(ubox_sim_configure(boxes, -1), -1);
    EXPECT_EQ(ubox_sim_configure(boxes, UBOX_SIM_MAX_BOXES + 1), -1);
    // Both boxes now carry handle 1, and a duplicate must be refused.
    boxes[1].handle = 1;
    EXPECT_EQ(ubox_sim_configure(boxes, 2), -1);
    // Undoes the duplicate, leaving the negative delay as the only reason for the next refusal.
    boxes[1].handle = 2;
    boxes[0].announce_delay_ms = -1;
    EXPECT_EQ(ubox_sim_configure(boxes, 1), -1);
    EXPECT_EQ(ubox_sim_configure_text(nullptr), -1);
    EXPECT_EQ(ubox_sim_configure_text("x"), -1);
    // The default configuration still applies.
    open_and_settle();
    EXPECT_EQ(Collector::get().events().size(), 2u);
}

TEST_F(Driver, NoBoxesMeansNoEvents) {
    // A null list is accepted with a count of zero, though it is refused with a count of one.
    ASSERT_EQ(ubox_sim_configure(nullptr, 0), 0);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_TRUE(Collector::get().events().empty());
}

TEST_F(Driver, EnvironmentConfiguresBoxes) {
    // Has to be set before the open for the box to be announced.
    kivo_test::setEnv("UBOX_SIM_BOXES", "301:sn=ENVBOX01");
    open_and_settle(1);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].uh, 301);
    kivo_test::setEnv("UBOX_SIM_BOXES", nullptr);
}

// An engine that restarts without closing opens again: the driver stays up,
// the new callback takes over and hears every box announce itself again, in
// configuration order, on the same driver thread.
std::atomic<int> g_second_plugins{0};
// Atomic because the driver thread increments it while the test thread resets and reads it.
std::atomic<int> g_second_alarms{0};
void PHONIC_UBOX_CALL second_callback(int32_t uh, int32_t event, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
    if (event == PHONIC_UBOX_EV_PLUG_IN)
        ++g_second_plugins;
    if (event == PHONIC_UBOX_EV_AUDIO && arg1 == PHONIC_UBOX_AUDIO_ALARM)
        ++g_second_alarms;
    // Passing the event on keeps Collector's waiting and snapshots working for this callback as
    // well.
    Collector::callback(uh, event, arg1, arg2, arg3);
}

TEST_F(Driver, SecondOpenAnnouncesAgainToTheNewCallback) {
    // 202 stands before 201, so the check tells configuration order from numeric order.
    ASSERT_EQ(ubox_sim_configure_text("202;201:alarm"), 0);
    open_and_settle();
    const auto first = Collector::get().events();
    ASSERT_EQ(first.size(), 3u);
    // Without this, the two plug-ins of the first open would satisfy the wait below at once.
    Collector::get().clear();
    g_second_plugins = 0;
    g_second_alarms = 0;
    EXPECT_EQ(phonic_ubox_1(&second_callback, 0), 0);
    EXPECT_EQ(ubox_sim_is_open(), 1);
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, 2));
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 3u);
    const std::pair<int32_t, int32_t> order[] = {
        {202, PHONIC_UBOX_EV_PLUG_IN}, {201, PHONIC_UBOX_EV_PLUG_IN}, {201, PHONIC_UBOX_EV_AUDIO}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ev[i].uh, order[i].first) << i;
        EXPECT_EQ(ev[i].event, order[i].second) << i;
        EXPECT_EQ(ev[i].thread, first[0].thread) << i;
    }
    EXPECT_EQ(g_second_plugins.load(), 2);
    EXPECT_EQ(g_second_alarms.load(), 1);
    // Calls on the boxes still work; one close ends it all.
    EXPECT_EQ(phonic_ubox_17(202, "12"), 0);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_is_open(), 0);
    // The handle was configured, so it is the closed driver that makes this fail.
    EXPECT_EQ(ubox_sim_raise(202, PHONIC_UBOX_EV_RING, 0), -1);
}

TEST_F(Driver, CloseWithoutOpenReturnsZero) {
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_raise(101, PHONIC_UBOX_EV_RING, 0), -1);
    EXPECT_EQ(ubox_sim_raise_text(101, PHONIC_UBOX_EV_CALLER_ID, "1"), -1);
    EXPECT_EQ(ubox_sim_wait_idle(10), 0);
}

TEST_F(Driver, ReopenAnnouncesAgain) {
    open_and_settle();
    ASSERT_EQ(phonic_ubox_2(), 0);
    // Makes the final count of two belong to the second open alone.
    Collector::get().clear();
    open_and_settle();
    EXPECT_EQ(Collector::get().events().size(), 2u);
}

} // namespace
