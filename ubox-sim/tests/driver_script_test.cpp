// Script lines and files run by the driver, and the shipped example call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "driver_fixture.hpp"
#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox_test::Collector;
using ubox_test::Driver;

namespace {

// Feeds script text to the driver line by line, as a file, and through the environment variable
// used at open, then checks the events that come out. Lines that raise events need an open driver,
// and the events arrive on the driver thread, so a test waits for idle or for a certain event
// before taking its snapshot. The tests clear Collector after settling where the announcements
// would upset the counts or positions. A bad line ends a script file, and a close ends a script
// that is still waiting.
TEST_F(Driver, ScriptLinesRaiseEvents) {
    open_and_settle();
    Collector::get().clear();
    const char *lines[] = {
        "# incoming call", "ring 101 2", "cid 101 13800138000", "dtmf 101 1#", "offhook 101", "onhook 101",
        "audio 102 4",     "voltage 102 30", "event 7 99 5", "linedown 101", "ringstop 101", "reset 101",
        "error 101",       "unplug 102", "plug 102", "event 101 21 12345", "wait 1", "wait-idle 5000",
    };
    for (const char *l : lines)
        ASSERT_EQ(ubox_sim_run_line(l), 0) << l;
    // Complete at this point because the last script line was a wait-idle.
    const auto ev = Collector::get().events();
    const struct {
        int32_t uh, event;
        // -1 means the argument isn't compared: a caller number arrives as the address of a text,
        // which can't be known beforehand.
        intptr_t arg1;
    } want[] = {
        {101, PHONIC_UBOX_EV_RING, 0},
        {101, PHONIC_UBOX_EV_RING, 0},
        {101, PHONIC_UBOX_EV_CALLER_ID, -1},
        {101, PHONIC_UBOX_EV_KEY_DOWN, '1'},
        {101, PHONIC_UBOX_EV_KEY_UP, '1'},
        {101, PHONIC_UBOX_EV_KEY_DOWN, '#'},
        {101, PHONIC_UBOX_EV_KEY_UP, '#'},
        {101, PHONIC_UBOX_EV_OFF_HOOK, 0},
        {101, PHONIC_UBOX_EV_ON_HOOK, 0},
        {102, PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM},
        {102, PHONIC_UBOX_EV_VOLTAGE, 30},
        {7, 99, 5},
        {101, PHONIC_UBOX_EV_LINE_DOWN, 0},
        {101, PHONIC_UBOX_EV_RING_STOP, 0},
        {101, PHONIC_UBOX_EV_RESET, 0},
        {101, PHONIC_UBOX_EV_DEVICE_ERROR, 0},
        {102, PHONIC_UBOX_EV_UNPLUG, 0},
        {102, PHONIC_UBOX_EV_PLUG_IN, 0},
        {101, PHONIC_UBOX_EV_CALLER_ID, -1},
    };
    // Eighteen lines give nineteen events: the ring line gives two, the two dialled keys give a
    // down and an up each, and the comment and wait lines give none. It is an assertion because
    // the fixed positions 2 and 18 are read below.
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].uh, want[i].uh) << i;
        EXPECT_EQ(ev[i].event, want[i].event) << i;
        if (want[i].arg1 != -1) {
            EXPECT_EQ(ev[i].arg1, want[i].arg1) << i;
        }
    }
    EXPECT_EQ(ev[2].text, "13800138000");
    // A raw caller-number event still hands over the address of a text.
    EXPECT_EQ(ev[18].text, "12345");
}

TEST_F(Driver, ScriptLineErrors) {
    EXPECT_EQ(ubox_sim_run_line("ring 101"), -1); // not open
    EXPECT_EQ(ubox_sim_run_line(nullptr), -1);
    open_and_settle();
    EXPECT_EQ(ubox_sim_run_line("nonsense"), -1);
    EXPECT_EQ(ubox_sim_run_line("ring"), -1);
    // Nothing has been dialled yet, so the expectation fails; the same line passes once the 5 has
    // been dialled.
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 101 5"), -1);
    EXPECT_EQ(phonic_ubox_17(101, "5"), 0);
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 101 5"), 0);
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 4444 5"), -1);
    // Sets the result of phonic_ubox_13, which the next call returns in place of its usual value.
    EXPECT_EQ(ubox_sim_run_line("result 13 9"), 0);
    EXPECT_EQ(phonic_ubox_13(101), 9);
    EXPECT_EQ(ubox_sim_run_line("voltage-auto 101 50 0"), 0);
    EXPECT_EQ(ubox_sim_run_line("status"), 0);
}

TEST_F(Driver, ScriptFile) {
    const std::string path = temp_path("script.ubox");
    {
        // The inner block closes the file before the driver reads it, and binary mode keeps the
        // mixed line ends exactly as written.
        std::ofstream out(path, std::ios::binary);
        out << "# two rings\r\nring 101\n\nring 102\nwait-idle\n";
    }
    open_and_settle();
    Collector::get().clear();
    EXPECT_EQ(ubox_sim_run_file(path.c_str()), 0);
    // The comment with its CRLF end and the blank line add nothing, and the script's own wait-idle
    // has already let both rings through.
    EXPECT_EQ(Collector::get().events().size(), 2u);
    {
        std::ofstream out(path, std::ios::binary);
        out << "ring 101\nbad line\nring 102\n";
    }
    Collector::get().clear();
    EXPECT_EQ(ubox_sim_run_file(path.c_str()), -1);
    // The script stopped before any wait, so the first ring may still be on its way.
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_EQ(Collector::get().events().size(), 1u); // stops at the bad line
    EXPECT_EQ(ubox_sim_run_file((path + ".missing").c_str()), -1);
    EXPECT_EQ(ubox_sim_run_file(nullptr), -1);
    std::remove(path.c_str());
}

TEST_F(Driver, ScriptFromEnvironmentRunsAfterOpen) {
    const std::string path = temp_path("env.ubox");
    {
        std::ofstream out(path, std::ios::binary);
        out << "wait 10\nring 101 2\ncid 101 555\n";
    }
    kivo_test::setEnv("UBOX_SIM_SCRIPT", path.c_str());
    ASSERT_EQ(open(), 0);
    // The caller number is the script's last event, so both rings have been delivered once it is
    // here.
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_CALLER_ID, 1));
    const auto ev = Collector::get().events();
    EXPECT_EQ(Collector::count(ev, PHONIC_UBOX_EV_RING), 2u);
    EXPECT_EQ(ev.back().text, "555");
    EXPECT_EQ(phonic_ubox_2(), 0);
    std::remove(path.c_str());
}

TEST_F(Driver, CloseCutsAScriptShort) {
    const std::string path = temp_path("long.ubox");
    {
        std::ofstream out(path, std::ios::binary);
        out << "wait 60000\nring 101\n";
    }
    kivo_test::setEnv("UBOX_SIM_SCRIPT", path.c_str());
    // Settling succeeds although the script sits in its one-minute wait, so that wait doesn't
    // count as pending work.
    open_and_settle();
    EXPECT_EQ(phonic_ubox_2(), 0); // returns without waiting a minute
    EXPECT_EQ(Collector::count(Collector::get().events(), PHONIC_UBOX_EV_RING), 0u);
    std::remove(path.c_str());
}

// The shipped two-line call, its pauses left out.
TEST_F(Driver, TwoLineCallScript) {
    std::ifstream in(std::string(UBOX_SCRIPTS_DIR) + "/two-line-call.ubox", std::ios::binary);
    ASSERT_TRUE(in.good());
    open_and_settle();
    Collector::get().clear();
    std::string line;
    int waits = 0;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // catches both wait and wait-idle.
        if (line.rfind("wait", 0) == 0) {
            ++waits;
            continue;
        }
        ASSERT_EQ(ubox_sim_run_line(line.c_str()), 0) << line;
    }
    EXPECT_GE(waits, 5); // paced for a polling application
    // With the script's waits skipped, this is the one point where the test lets the queue drain.
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    // Each comparison adds 0 or 1, which gives the number of events of one kind on one box.
    auto count = [&](int32_t uh, int32_t event) {
        size_t n = 0;
        for (const auto &s : ev)
            n += s.uh == uh && s.event == event;
        return n;
    };
    for (int32_t uh : {101, 102}) {
        EXPECT_GE(count(uh, PHONIC_UBOX_EV_RING), 2u) << uh;
        EXPECT_EQ(count(uh, PHONIC_UBOX_EV_CALLER_ID), 1u) << uh;
        EXPECT_GE(count(uh, PHONIC_UBOX_EV_KEY_DOWN), 1u) << uh;
        // Every key pressed must also be released, whatever number of keys the script sends.
        EXPECT_EQ(count(uh, PHONIC_UBOX_EV_KEY_DOWN), count(uh, PHONIC_UBOX_EV_KEY_UP)) << uh;
        EXPECT_EQ(count(uh, PHONIC_UBOX_EV_OFF_HOOK), 1u) << uh;
        EXPECT_EQ(count(uh, PHONIC_UBOX_EV_ON_HOOK), 1u) << uh;
    }
    EXPECT_EQ(count(102, PHONIC_UBOX_EV_UNPLUG), 1u);
    EXPECT_EQ(ev.back().uh, 102);
    EXPECT_EQ(ev.back().event, PHONIC_UBOX_EV_UNPLUG);
}

} // namespace
