// A call on the simulated driver through the shared library itself: the
// exported names, and on Windows the driver bound by ordinal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kivocore.h"
#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

namespace {

// Plays an incoming call on box 101 (channel 0) and a dial on box 102 (channel 1), checking each
// step through the library's own calls and the simulator's record of what the driver was told.
// Raised events are handled on the driver's thread, so waitIdle() has to stand between a raise and
// the checks that depend on it. Its ASSERT leaves only this helper, so after a time-out the test
// goes on and its later checks run too.
void waitIdle() { ASSERT_EQ(ubox_sim_wait_idle(5000), 0); }

TEST(SharedLibrary, ScriptedCall) {
    kivo_test::setEnv("UBOX_SIM_CONTROL", "none");
    ubox_sim_reset();
    ubox_sim_set_voltage(101, 48, 0);
    ubox_sim_set_voltage(102, 48, 0);
    ASSERT_EQ(kivo_start(1, "line1,line2", "3,4", "7,6"), 0);
    EXPECT_EQ(kivo_getChCnt(), 2);
    char buf[300] = {};
    kivo_getSN(0, buf);
    EXPECT_STREQ(buf, "SN000101");

    ubox_sim_raise(101, PHONIC_UBOX_EV_RING, 0);
    ubox_sim_raise_text(101, PHONIC_UBOX_EV_CALLER_ID, "13800138000");
    waitIdle();
    // Ringing reads as 2; off-hook turns it into 1 and on-hook into 0 further down.
    EXPECT_EQ(kivo_getChState2(0), 2);
    EXPECT_EQ(kivo_getRingCnt(0), 1);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kivo_getCallerId(0, buf), 0);
    EXPECT_STREQ(buf, "13800138000");

    ubox_sim_raise(101, PHONIC_UBOX_EV_OFF_HOOK, 0);
    ubox_sim_raise(101, PHONIC_UBOX_EV_KEY_DOWN, '4');
    ubox_sim_raise(101, PHONIC_UBOX_EV_KEY_DOWN, '2');
    waitIdle();
    EXPECT_EQ(kivo_getChState2(0), 1);
    // kivo_getDtmfStr writes the digits without a terminator, so the zeros must be there
    // beforehand. Over the caller number left in buf, "42" would otherwise read as "42800138000".
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kivo_getDtmfStr(0, buf), 0);
    EXPECT_STREQ(buf, "42");

    const std::string wav = (std::filesystem::temp_directory_path() / "kivocore-dll-test.wav").string();
    EXPECT_EQ(kivo_startRec(0, wav.c_str(), 1), 0);
    // Gives the recording some time to run before it is stopped and its file looked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(kivo_stopRec(0), 0);
    EXPECT_TRUE(std::filesystem::exists(wav));
    ubox_sim_record rec{};
    ASSERT_EQ(ubox_sim_get_record(101, &rec), 0);
    EXPECT_EQ(rec.rec_value, 100);
    std::remove(wav.c_str());

    EXPECT_EQ(kivo_dial(1, "10086"), 0);
    ASSERT_EQ(ubox_sim_get_record(102, &rec), 0);
    EXPECT_STREQ(rec.dialled, "10086");
    EXPECT_EQ(rec.hookoff_vol, 4);

    ubox_sim_raise(101, PHONIC_UBOX_EV_ON_HOOK, 0);
    ubox_sim_raise(102, PHONIC_UBOX_EV_UNPLUG, 0);
    waitIdle();
    EXPECT_EQ(kivo_getChState2(0), 0);
    EXPECT_EQ(kivo_getChState2(1), 401);
    EXPECT_EQ(kivo_close(), 0);
    EXPECT_EQ(ubox_sim_is_open(), 0);
    std::fflush(stdout);
}

}  // namespace
