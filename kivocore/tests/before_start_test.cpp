// The engine before any start: every object is zero as loaded. This
// executable never starts the engine, so each case sees the load-time state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivocore.h"
#include "seams.hpp"
#include "kivo_test/output_capture.hpp"

namespace {
using StdoutCapture = kivo_test::OutputCapture;

// Checks what the kivo_* calls answer when kivo_start has never run, with a driver whose dial and
// close only record that they were called. The fixture clears g_calls and installs that driver
// before each case, then takes it out again. The cases rely on the engine's load-time state, so a
// start in any of them would spoil the others when they share a process.
struct Calls {
    std::vector<int32_t> dialHandles;
    int closes = 0;
};
Calls g_calls;

class BeforeStart : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = {};
        // Static because set_driver receives a pointer that must outlive SetUp. The lambdas
        // capture nothing, as plain function pointers require, so they reach their record through
        // the global g_calls.
        static kivo::DriverApi api = [] {
            kivo::DriverApi a = kivo::seams::linked_driver();
            a.dial = [](int32_t uh, const char *) PHONIC_UBOX_CALL -> int32_t { return g_calls.dialHandles.push_back(uh), 0; };
            a.close = []() PHONIC_UBOX_CALL -> int32_t { return ++g_calls.closes, 0; };
            return a;
        }();
        kivo::seams::set_driver(&api);
    }
    void TearDown() override { kivo::seams::set_driver(nullptr); }
};

TEST_F(BeforeStart, CountsAndStates) {
    EXPECT_EQ(kivo_boxCnt(), 1);
    EXPECT_EQ(kivo_getChType(0), 51);
    EXPECT_EQ(kivo_maxChCnt(), 0);
    EXPECT_EQ(kivo_getUsableCh(), 0);
    EXPECT_EQ(kivo_getChCnt(), 0);
    for (int32_t ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(kivo_getChState2(ch), 401);
        EXPECT_EQ(kivo_getChState(ch), 0);
        EXPECT_EQ(kivo_getRingCnt(ch), 0);
        // A digit count of -1 means no channel, as distinct from 0 for a channel without digits.
        EXPECT_EQ(kivo_getDtmfLen(ch), -1);
    }
}

TEST_F(BeforeStart, NoChannelResults) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_getDtmfStr(0, buf), -1);
    EXPECT_EQ(kivo_clearDtmfStr(0), -1);
    EXPECT_EQ(kivo_getCallerId(0, buf), -1);
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    EXPECT_EQ(kivo_readText(KIVO_TEXT_CALLER_ID, 0, &version, buf, sizeof buf), -1);
    EXPECT_EQ(kivo_readText(KIVO_TEXT_DTMF, 0, &version, buf, sizeof buf), -1);
    EXPECT_EQ(kivo_getSN(0, buf), -1);
    EXPECT_EQ(kivo_setHookoffVol(0, 5), -1);
    EXPECT_EQ(cap.stop(), "");
    // Still the fill byte: the refused getters wrote nothing into buf.
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(kivo_getLastErr(buf), 0);
    EXPECT_EQ(buf[0], 'x') << "empty lastErr: nothing copied";
}

TEST_F(BeforeStart, DialPassesItsCheckWithHandleZero) {
    StdoutCapture cap;
    cap.start();
    for (int32_t ch = 0; ch < 8; ++ch) EXPECT_EQ(kivo_dial(ch, "12"), 0);
    EXPECT_EQ(kivo_dial(8, "12"), -100);
    const std::string out = cap.stop();
    // Eight zeros for nine calls: channel 8 is refused with -100 before the driver is reached.
    EXPECT_EQ(g_calls.dialHandles, std::vector<int32_t>(8, 0));
    EXPECT_EQ(out.rfind("\n dial ch=0 phone=12", 0), 0u) << out;
}

TEST_F(BeforeStart, CloseStillClosesTheDriver) {
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_close(), 0);
    EXPECT_EQ(cap.stop(), "\nKivo close...");
    EXPECT_EQ(g_calls.closes, 1);
}

}  // namespace
