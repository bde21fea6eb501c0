// The driver's events, one table row each: the trace printed and what the
// channel record holds afterwards. Events go through the simulated driver's
// own thread, as in production.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "channel_table.hpp"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

struct Step {
    int32_t event;
    intptr_t arg;
    const char *text;  // caller number events carry a text
};

struct EventCase {
    const char *name;
    std::vector<Step> before;  // brings channel 0 into the state the row needs
    Step step;
    const char *trace;  // UTF-8; lines after "\nevent=.. uh=.. idx=..\n"
    int32_t state, astate, ringCnt;
    const char *dtmf;
    const char *callerId;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const EventCase &c, std::ostream *os) { *os << c.name; }

void apply(int32_t uh, const Step &s) {
    if (s.text)
        raiseText(uh, s.event, s.text);
    else
        raise(uh, s.event, s.arg);
}

std::string dtmfOf(int ch) {
    char buf[40] = {};
    EXPECT_EQ(kivo_getDtmfStr(ch, buf), 0);
    return buf;
}

std::string callerIdOf(int ch) {
    char buf[40] = {};
    EXPECT_EQ(kivo_getCallerId(ch, buf), 0);
    return buf;
}

const EventCase kEvents[] = {
    {"PlugInResets", {{11, 0, nullptr}, {21, 0, "555"}}, {1, 0, nullptr}, "设备插入0 101\n", 906, 0, 0, "", ""},
    {"Unplug", {{11, 0, nullptr}}, {2, 0, nullptr}, "设备拔出0\n", 0, 0, 0, "", ""},
    {"AudioMicNotFound", {}, {3, 1, nullptr}, "未能找到 ubox 的 MIC 设备\n", 906, 1, 0, "", ""},
    {"AudioMicOpenFailed", {}, {3, 2, nullptr}, "未能打开 ubox 的 MIC 设备\n", 906, 2, 0, "", ""},
    {"AudioPlaybackOpenFailed", {}, {3, 3, nullptr}, "未能打开 ubox 的 放音 设备\n", 906, 3, 0, "", ""},
    {"AudioAlarm", {}, {3, 4, nullptr}, "设备错误 alarm 0\n", 905, 4, 0, "", ""},
    {"AudioSubCode0Ignored", {}, {3, 0, nullptr}, "", 906, 0, 0, "", ""},
    {"AudioSubCode5Ignored", {}, {3, 5, nullptr}, "", 906, 0, 0, "", ""},
    {"ResetWhileUnplugged", {{2, 0, nullptr}}, {10, 0, nullptr}, "rest plugout..0\n", 0, 0, 0, "", ""},
    {"ResetWhileRinging", {{11, 0, nullptr}}, {10, 0, nullptr}, "reset振铃停止\n", 2, 0, 1, "", ""},
    {"ResetWhileOffHook",
     {{11, 0, nullptr}, {12, 0, nullptr}, {22, '7', nullptr}},
     {10, 0, nullptr},
     "reset摘机->挂机\n挂机\n",
     906, 0, 0, "", ""},
    {"ResetWhileLineBroken", {{13, 0, nullptr}}, {10, 0, nullptr}, "reset设备插入\n", 906, 0, 0, "", ""},
    {"ResetWhileDeviceError", {{24, 0, nullptr}}, {10, 0, nullptr}, "", 905, 0, 0, "", ""},
    {"ResetWhileIdle", {{22, '1', nullptr}}, {10, 0, nullptr}, "", 906, 0, 0, "1", ""},
    {"FirstRing", {}, {11, 0, nullptr}, "振铃计数1\n", 2, 0, 1, "", ""},
    {"ThirdRing", {{11, 0, nullptr}, {11, 0, nullptr}}, {11, 0, nullptr}, "振铃计数3\n", 2, 0, 3, "", ""},
    {"OffHookKeepsCallData",
     {{11, 0, nullptr}, {21, 0, "13800138000"}},
     {12, 0, nullptr},
     "摘机\n",
     3, 0, 1, "", "13800138000"},
    {"LineDownClears", {{11, 0, nullptr}, {22, '5', nullptr}}, {13, 0, nullptr}, "断线\n", 4, 0, 0, "", ""},
    {"RingCancelCountsZero", {{11, 0, nullptr}, {11, 0, nullptr}}, {15, 0, nullptr}, "振铃取消计数0\n", 906, 0, 0, "", ""},
    {"CallerNumber", {{11, 0, nullptr}}, {21, 0, "13800138000"}, "主叫号码 13800138000\n", 2, 0, 1, "", "13800138000"},
    {"CallerNumberOverShorter",
     {{21, 0, "13800138000"}},
     {21, 0, "999"},
     "主叫号码 999\n",
     906, 0, 0, "", "99900138000"},
    {"EmptyCallerNumber", {}, {21, 0, ""}, "主叫号码 \n", 906, 0, 0, "", ""},
    {"FirstDigit", {}, {22, '5', nullptr}, "down 5\ndtmf 5\n", 906, 0, 0, "5", ""},
    {"ThirdDigit", {{22, '1', nullptr}, {22, '#', nullptr}}, {22, '*', nullptr}, "down *\ndtmf 1#*\n", 906, 0, 0, "1#*", ""},
    {"DigitInLowByteOnly", {}, {22, 0x1234, nullptr}, "down 4\ndtmf 4\n", 906, 0, 0, "4", ""},
    {"KeyReleased", {{22, '9', nullptr}}, {23, '9', nullptr}, "up 9\n", 906, 0, 0, "9", ""},
    {"DeviceError", {{11, 0, nullptr}}, {24, 0, nullptr}, "设备错误\n", 905, 0, 1, "", ""},
    {"OnHookClears",
     {{11, 0, nullptr}, {21, 0, "0101"}, {12, 0, nullptr}, {22, '3', nullptr}, {3, 2, nullptr}},
     {30, 0, nullptr},
     "挂机\n",
     906, 0, 0, "", ""},
};

class EventTable : public SimEngine, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTable, TraceAndRecord) {
    const EventCase &c = GetParam();
    for (const Step &s : c.before) apply(101, s);
    const std::string out = c.step.text ? raiseText(101, c.step.event, c.step.text) : raise(101, c.step.event, c.step.arg);
    EXPECT_EQ(out, "\nevent=" + std::to_string(c.step.event) + " uh=101 idx=0\n" + gbk(c.trace));
    EXPECT_EQ(kivo_getChState(0), c.state);
    EXPECT_EQ(kivo::chTable[0].astate.load(), c.astate);
    EXPECT_EQ(kivo_getRingCnt(0), c.ringCnt);
    EXPECT_EQ(kivo_getDtmfLen(0), static_cast<int32_t>(std::strlen(c.dtmf)));
    EXPECT_EQ(dtmfOf(0), c.dtmf);
    EXPECT_EQ(callerIdOf(0), c.callerId);
    // Channel 1 is never touched by another channel's events.
    EXPECT_EQ(kivo_getChState(1), 906);
    EXPECT_EQ(kivo_getChCnt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Events, EventTable, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase> &i) { return std::string(i.param.name); });

// Codes without a handler print the common line and change nothing.
class IgnoredEvents : public SimEngine, public ::testing::WithParamInterface<int32_t> {};

TEST_P(IgnoredEvents, OnlyTheCommonLine) {
    raise(101, 11);
    raiseText(101, 21, "42");
    raise(101, 22, '8');
    const int32_t code = GetParam();
    EXPECT_EQ(raise(101, code, 3), "\nevent=" + std::to_string(code) + " uh=101 idx=0\n");
    EXPECT_EQ(kivo_getChState(0), 2);
    EXPECT_EQ(kivo_getRingCnt(0), 1);
    EXPECT_EQ(dtmfOf(0), "8");
    EXPECT_EQ(callerIdOf(0), "42");
    EXPECT_EQ(kivo::chTable[0].astate.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Events, IgnoredEvents,
                         ::testing::Values(4, 5, 6, 7, 8, 9, 14, 17, 18, 19, 20, 25, 26, 27, 28, 29, 0, -1, 31, 1000));

using EventEdges = SimEngine;

TEST_F(EventEdges, ThirtyThirdDigitDropped) {
    const char digits[] = "0123456789*#0123456789*#01234567";
    ASSERT_EQ(std::strlen(digits), 32u);
    for (const char *d = digits; *d; ++d) raise(101, 22, *d);
    EXPECT_EQ(kivo_getDtmfLen(0), 32);
    EXPECT_EQ(raise(101, 22, '9'), "\nevent=22 uh=101 idx=0\ndown 9\n");
    EXPECT_EQ(kivo_getDtmfLen(0), 32);
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getDtmfStr(0, buf), 0);
    EXPECT_EQ(std::string(buf, 32), digits);
    EXPECT_EQ(buf[32], 'x') << "no byte past the digits is written";
}

TEST_F(EventEdges, ThirtySecondDigitPrintsAllDigits) {
    const std::string digits = "1234567890123456789012345678901";
    for (char d : digits) raise(101, 22, d);
    EXPECT_EQ(raise(101, 22, '#'), "\nevent=22 uh=101 idx=0\ndown #\ndtmf " + digits + "#\n");
}

TEST_F(EventEdges, LongCallerNumberKeepsFirst24Bytes) {
    const char number[] = "123456789012345678901234567890";
    EXPECT_EQ(raiseText(102, 21, number), "\nevent=21 uh=102 idx=1\n" + gbk("主叫号码 ") + number + "\n");
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getCallerId(1, buf), 0);
    EXPECT_EQ(std::string(buf, 24), std::string(number, 24));
    EXPECT_EQ(buf[24], 'x');
}

TEST_F(EventEdges, ShortNumberAfterResetIsZeroPadded) {
    raiseText(101, 21, "123456789012345678901234567890");
    raise(101, 30);
    raiseText(101, 21, "12345");
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getCallerId(0, buf), 0);
    EXPECT_EQ(std::string(buf, 24), std::string("12345") + std::string(19, '\0'));
    EXPECT_EQ(buf[24], 'x');
}

TEST_F(EventEdges, NewHandleTakesNextSlotWithAnyCode) {
    EXPECT_EQ(raise(777, 5), "\nevent=5 uh=777 idx=2\n");
    EXPECT_EQ(kivo_getChCnt(), 3);
    EXPECT_EQ(kivo_getChState(2), 0) << "an ignored code leaves the new slot unplugged";
    EXPECT_EQ(raise(777, 1), "\nevent=1 uh=777 idx=2\n" + gbk("设备插入2 777\n"));
    EXPECT_EQ(kivo_getChState2(2), 0);
}

TEST_F(EventEdges, NinthHandleIsTracedAndIgnored) {
    for (int32_t h = 201; h <= 206; ++h) raise(h, 1);
    ASSERT_EQ(kivo_getChCnt(), 8);
    EXPECT_EQ(raise(999, 1), "\nevent=1 uh=999 idx=-1\n");
    EXPECT_EQ(raise(999, 11), "\nevent=11 uh=999 idx=-1\n");
    EXPECT_EQ(kivo_getChCnt(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_NE(kivo::chTable[ch].uh.load(), 999);
        EXPECT_EQ(kivo_getChState(ch), 906);
        EXPECT_EQ(kivo_getRingCnt(ch), 0);
    }
}

TEST_F(EventEdges, UnpluggedDeviceKeepsSlotAndCount) {
    raise(101, 2);
    EXPECT_EQ(kivo_getChCnt(), 2);
    EXPECT_EQ(kivo_getChState2(0), 401);
    EXPECT_EQ(raise(101, 1), "\nevent=1 uh=101 idx=0\n" + gbk("设备插入0 101\n"));
    EXPECT_EQ(kivo_getChState2(0), 0);
}

TEST_F(EventEdges, ResetKeepsHandleAndSerial) {
    raise(101, 11);
    raise(101, 30);
    EXPECT_EQ(kivo::chTable[0].uh.load(), 101);
    char sn[9] = {};
    ASSERT_EQ(kivo_getSN(0, sn), 0);
    EXPECT_STREQ(sn, "SN000101");
}

}  // namespace
}  // namespace kivotest
