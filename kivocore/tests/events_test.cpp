// The driver's events, one table row each: the trace printed and what the
// channel record holds afterwards. Events go through the simulated driver's
// own thread, as in production.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "channel_table.hpp"
#include "phonic_ubox.h"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

// A null text sends the step through raise with arg; any other text, the empty one included, goes
// through raiseText and arg is not used.
struct Step {
    int32_t event;
    intptr_t arg;
    const char *text;  // caller number events carry a text
};

// The before steps run in order and their output is not compared, so trace holds only what step
// itself prints. The remaining fields describe the record after step, including whatever the
// before steps left in it.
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

// The test is for a null pointer, not for an empty text, so an empty caller number is still sent
// as a text. The returned trace is dropped, because set-up steps are not what a row checks.
void apply(int32_t uh, const Step &s) {
    if (s.text)
        raiseText(uh, s.event, s.text);
    else
        raise(uh, s.event, s.arg);
}

// The getter writes the digits without a terminator, 32 at most, so the zeroed 40 bytes end the
// string. EXPECT is used because ASSERT cannot appear in a function that returns a value.
std::string dtmfOf(int ch) {
    char buf[40] = {};
    EXPECT_EQ(kivo_getDtmfStr(ch, buf), 0);
    return buf;
}

// The getter fills exactly 24 bytes and a full number leaves no zero among them; the zeroed rest
// of the buffer ends the string.
std::string callerIdOf(int ch) {
    char buf[40] = {};
    EXPECT_EQ(kivo_getCallerId(ch, buf), 0);
    return buf;
}

// A row without before steps starts from the idle state 906. In CallerNumberOverShorter the new
// number replaces only its own bytes: 999 over 13800138000 leaves 99900138000, although the trace
// prints 999. In DigitInLowByteOnly the argument 0x1234 is cut to 0x34, the character 4.
// DeviceError keeps the ring count at 1, whereas LineDownClears and OnHookClears bring counts and
// texts back to empty. ResetWhileOffHook prints two lines, the reset's own and the one for hanging
// up, and ends like OnHookClears.
const EventCase kEvents[] = {
    {"PlugInResets",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}, {PHONIC_UBOX_EV_CALLER_ID, 0, "555"}},
     {PHONIC_UBOX_EV_PLUG_IN, 0, nullptr},
     "设备插入0 101\n",
     906, 0, 0, "", ""},
    {"Unplug", {{PHONIC_UBOX_EV_RING, 0, nullptr}}, {PHONIC_UBOX_EV_UNPLUG, 0, nullptr}, "设备拔出0\n", 0, 0, 0, "", ""},
    {"AudioMicNotFound",
     {},
     {PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_MIC_NOT_FOUND, nullptr},
     "未能找到 ubox 的 MIC 设备\n",
     906, 1, 0, "", ""},
    {"AudioMicOpenFailed",
     {},
     {PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_MIC_OPEN_FAILED, nullptr},
     "未能打开 ubox 的 MIC 设备\n",
     906, 2, 0, "", ""},
    {"AudioPlaybackOpenFailed",
     {},
     {PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_PLAYBACK_OPEN_FAILED, nullptr},
     "未能打开 ubox 的 放音 设备\n",
     906, 3, 0, "", ""},
    {"AudioAlarm", {}, {PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM, nullptr}, "设备错误 alarm 0\n", 905, 4, 0, "", ""},
    {"AudioSubCode0Ignored", {}, {PHONIC_UBOX_EV_AUDIO, 0, nullptr}, "", 906, 0, 0, "", ""},
    {"AudioSubCode5Ignored", {}, {PHONIC_UBOX_EV_AUDIO, 5, nullptr}, "", 906, 0, 0, "", ""},
    {"ResetWhileUnplugged",
     {{PHONIC_UBOX_EV_UNPLUG, 0, nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "rest plugout..0\n",
     0, 0, 0, "", ""},
    {"ResetWhileRinging",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "reset振铃停止\n",
     2, 0, 1, "", ""},
    {"ResetWhileOffHook",
     {{PHONIC_UBOX_EV_RING, 0, nullptr},
      {PHONIC_UBOX_EV_OFF_HOOK, 0, nullptr},
      {PHONIC_UBOX_EV_KEY_DOWN, '7', nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "reset摘机->挂机\n挂机\n",
     906, 0, 0, "", ""},
    {"ResetWhileLineBroken",
     {{PHONIC_UBOX_EV_LINE_DOWN, 0, nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "reset设备插入\n",
     906, 0, 0, "", ""},
    {"ResetWhileDeviceError",
     {{PHONIC_UBOX_EV_DEVICE_ERROR, 0, nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "",
     905, 0, 0, "", ""},
    {"ResetWhileIdle",
     {{PHONIC_UBOX_EV_KEY_DOWN, '1', nullptr}},
     {PHONIC_UBOX_EV_RESET, 0, nullptr},
     "",
     906, 0, 0, "1", ""},
    {"FirstRing", {}, {PHONIC_UBOX_EV_RING, 0, nullptr}, "振铃计数1\n", 2, 0, 1, "", ""},
    {"ThirdRing",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}, {PHONIC_UBOX_EV_RING, 0, nullptr}},
     {PHONIC_UBOX_EV_RING, 0, nullptr},
     "振铃计数3\n",
     2, 0, 3, "", ""},
    {"OffHookKeepsCallData",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}, {PHONIC_UBOX_EV_CALLER_ID, 0, "13800138000"}},
     {PHONIC_UBOX_EV_OFF_HOOK, 0, nullptr},
     "摘机\n",
     3, 0, 1, "", "13800138000"},
    {"LineDownClears",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}, {PHONIC_UBOX_EV_KEY_DOWN, '5', nullptr}},
     {PHONIC_UBOX_EV_LINE_DOWN, 0, nullptr},
     "断线\n",
     4, 0, 0, "", ""},
    {"RingCancelCountsZero",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}, {PHONIC_UBOX_EV_RING, 0, nullptr}},
     {PHONIC_UBOX_EV_RING_STOP, 0, nullptr},
     "振铃取消计数0\n",
     906, 0, 0, "", ""},
    {"CallerNumber",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}},
     {PHONIC_UBOX_EV_CALLER_ID, 0, "13800138000"},
     "主叫号码 13800138000\n",
     2, 0, 1, "", "13800138000"},
    {"CallerNumberOverShorter",
     {{PHONIC_UBOX_EV_CALLER_ID, 0, "13800138000"}},
     {PHONIC_UBOX_EV_CALLER_ID, 0, "999"},
     "主叫号码 999\n",
     906, 0, 0, "", "99900138000"},
    {"EmptyCallerNumber", {}, {PHONIC_UBOX_EV_CALLER_ID, 0, ""}, "主叫号码 \n", 906, 0, 0, "", ""},
    {"FirstDigit", {}, {PHONIC_UBOX_EV_KEY_DOWN, '5', nullptr}, "down 5\ndtmf 5\n", 906, 0, 0, "5", ""},
    {"ThirdDigit",
     {{PHONIC_UBOX_EV_KEY_DOWN, '1', nullptr}, {PHONIC_UBOX_EV_KEY_DOWN, '#', nullptr}},
     {PHONIC_UBOX_EV_KEY_DOWN, '*', nullptr},
     "down *\ndtmf 1#*\n",
     906, 0, 0, "1#*", ""},
    {"DigitInLowByteOnly", {}, {PHONIC_UBOX_EV_KEY_DOWN, 0x1234, nullptr}, "down 4\ndtmf 4\n", 906, 0, 0, "4", ""},
    {"KeyReleased",
     {{PHONIC_UBOX_EV_KEY_DOWN, '9', nullptr}},
     {PHONIC_UBOX_EV_KEY_UP, '9', nullptr},
     "up 9\n",
     906, 0, 0, "9", ""},
    {"DeviceError",
     {{PHONIC_UBOX_EV_RING, 0, nullptr}},
     {PHONIC_UBOX_EV_DEVICE_ERROR, 0, nullptr},
     "设备错误\n",
     905, 0, 1, "", ""},
    {"OnHookClears",
     {{PHONIC_UBOX_EV_RING, 0, nullptr},
      {PHONIC_UBOX_EV_CALLER_ID, 0, "0101"},
      {PHONIC_UBOX_EV_OFF_HOOK, 0, nullptr},
      {PHONIC_UBOX_EV_KEY_DOWN, '3', nullptr},
      {PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_MIC_OPEN_FAILED, nullptr}},
     {PHONIC_UBOX_EV_ON_HOOK, 0, nullptr},
     "挂机\n",
     906, 0, 0, "", ""},
};

// Each row is a test of its own with a freshly set up engine, so no row sees the state another one
// left.
class EventTable : public SimEngine, public ::testing::WithParamInterface<EventCase> {};

// Handle 101 is channel 0 and handle 102 is channel 1. The record is read through the public
// getters, except for astate, which is taken from the table itself.
TEST_P(EventTable, TraceAndRecord) {
    const EventCase &c = GetParam();
    // The set-up goes through the same events as the tested step, so a row can only start from a
    // state that events can produce.
    for (const Step &s : c.before) apply(101, s);
    // Only the output of the row's own step is kept for the comparison.
    const std::string out = c.step.text ? raiseText(101, c.step.event, c.step.text) : raise(101, c.step.event, c.step.arg);
    // The common line is plain ASCII, which has the same bytes in GBK, so only the row's text
    // needs converting.
    EXPECT_EQ(out, "\nevent=" + std::to_string(c.step.event) + " uh=101 idx=0\n" + gbk(c.trace));
    EXPECT_EQ(kivo_getChState(0), c.state);
    EXPECT_EQ(kivo::chTable[0].astate.load(), c.astate);
    EXPECT_EQ(kivo_getRingCnt(0), c.ringCnt);
    // The expected length comes from strlen, so a row of this table cannot describe a digit string
    // with a zero byte in it.
    EXPECT_EQ(kivo_getDtmfLen(0), static_cast<int32_t>(std::strlen(c.dtmf)));
    EXPECT_EQ(dtmfOf(0), c.dtmf);
    EXPECT_EQ(callerIdOf(0), c.callerId);
    // Channel 1 is never touched by another channel's events.
    EXPECT_EQ(kivo_getChState(1), 906);
    // The count does not drop when a device is unplugged; the Unplug row also expects 2.
    EXPECT_EQ(kivo_getChCnt(), 2);
}

// The row name becomes part of the test name, and googletest requires those to be unique and made
// of letters and digits, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Events, EventTable, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase> &i) { return std::string(i.param.name); });

// Codes without a handler print the common line and change nothing.
class IgnoredEvents : public SimEngine, public ::testing::WithParamInterface<int32_t> {};

// Ring count, caller number and digits are all set to something first, so a code that wrongly
// cleared the record would show as clearly as one that wrote to it.
TEST_P(IgnoredEvents, OnlyTheCommonLine) {
    raise(101, PHONIC_UBOX_EV_RING);
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "42");
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '8');
    const int32_t code = GetParam();
    // The argument is not zero, so a code that wrongly stored it somewhere would leave a mark.
    EXPECT_EQ(raise(101, code, 3), "\nevent=" + std::to_string(code) + " uh=101 idx=0\n");
    // State 2 is the ringing state left by the first event above; the caller number and the digit
    // did not change it.
    EXPECT_EQ(kivo_getChState(0), 2);
    EXPECT_EQ(kivo_getRingCnt(0), 1);
    EXPECT_EQ(dtmfOf(0), "8");
    EXPECT_EQ(callerIdOf(0), "42");
    EXPECT_EQ(kivo::chTable[0].astate.load(), 0);
}

// No name generator is given, so the tests are numbered by position: code 4 is test 0 and code 14
// is test 6. A code inserted in the middle renames the tests after it. The last four values lie
// around and far beyond the others, a negative one included.
INSTANTIATE_TEST_SUITE_P(Events, IgnoredEvents,
                         ::testing::Values(4, 5, 6, 7, 8, 9, 14, 17, 18, 19, 20, 25, 26, 27, 28, 29, 0, -1, 31, 1000));

using EventEdges = SimEngine;

// The key is still traced when the digits are full, but the dtmf line is missing and the length
// stays at 32.
TEST_F(EventEdges, ThirtyThirdDigitDropped) {
    // Two runs of twelve keys and one of eight make 32, which the assertion below confirms before
    // the test relies on it.
    const char digits[] = "0123456789*#0123456789*#01234567";
    ASSERT_EQ(std::strlen(digits), 32u);
    for (const char *d = digits; *d; ++d) raise(101, PHONIC_UBOX_EV_KEY_DOWN, *d);
    EXPECT_EQ(kivo_getDtmfLen(0), 32);
    EXPECT_EQ(raise(101, PHONIC_UBOX_EV_KEY_DOWN, '9'), "\nevent=22 uh=101 idx=0\ndown 9\n");
    EXPECT_EQ(kivo_getDtmfLen(0), 32);
    char buf[40];
    // The fill makes any byte the getter writes visible, a terminator included.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getDtmfStr(0, buf), 0);
    EXPECT_EQ(std::string(buf, 32), digits);
    EXPECT_EQ(buf[32], 'x') << "no byte past the digits is written";
}

// With the 32nd digit the array is full and has no room for a zero byte, so the trace must take
// its end from the digit count and not from a terminator.
TEST_F(EventEdges, ThirtySecondDigitPrintsAllDigits) {
    const std::string digits = "1234567890123456789012345678901";
    for (char d : digits) raise(101, PHONIC_UBOX_EV_KEY_DOWN, d);
    EXPECT_EQ(raise(101, PHONIC_UBOX_EV_KEY_DOWN, '#'), "\nevent=22 uh=101 idx=0\ndown #\ndtmf " + digits + "#\n");
}

// The trace shows all 30 characters as received, while the record keeps the first 24 and the
// getter adds no terminator after them.
TEST_F(EventEdges, LongCallerNumberKeepsFirst24Bytes) {
    const char number[] = "123456789012345678901234567890";
    EXPECT_EQ(raiseText(102, PHONIC_UBOX_EV_CALLER_ID, number),
              "\nevent=21 uh=102 idx=1\n" + gbk("主叫号码 ") + number + "\n");
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getCallerId(1, buf), 0);
    EXPECT_EQ(std::string(buf, 24), std::string(number, 24));
    EXPECT_EQ(buf[24], 'x');
}

// Hanging up must zero the whole number, not just its first byte. Otherwise 12345 written over the
// long number would be followed by its old bytes from 6 on, as in the CallerNumberOverShorter row.
TEST_F(EventEdges, ShortNumberAfterResetIsZeroPadded) {
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "123456789012345678901234567890");
    raise(101, PHONIC_UBOX_EV_ON_HOOK);
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "12345");
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(kivo_getCallerId(0, buf), 0);
    // Five characters and 19 zeros make the 24 bytes the getter writes.
    EXPECT_EQ(std::string(buf, 24), std::string("12345") + std::string(19, '\0'));
    EXPECT_EQ(buf[24], 'x');
}

// A slot is taken by the first event of an unknown handle, before its code is looked at. The slot
// then has raw state 0 until a plug-in event makes it idle, which the mapped state reports as 0.
TEST_F(EventEdges, NewHandleTakesNextSlotWithAnyCode) {
    EXPECT_EQ(raise(777, 5), "\nevent=5 uh=777 idx=2\n");
    EXPECT_EQ(kivo_getChCnt(), 3);
    EXPECT_EQ(kivo_getChState(2), 0) << "an ignored code leaves the new slot unplugged";
    EXPECT_EQ(raise(777, PHONIC_UBOX_EV_PLUG_IN), "\nevent=1 uh=777 idx=2\n" + gbk("设备插入2 777\n"));
    EXPECT_EQ(kivo_getChState2(2), 0);
}

// The fixture's two handles and these six fill the eight slots. A further handle gets index -1 in
// the common line and nothing after it, and no slot is given up for it.
TEST_F(EventEdges, NinthHandleIsTracedAndIgnored) {
    for (int32_t h = 201; h <= 206; ++h) raise(h, PHONIC_UBOX_EV_PLUG_IN);
    ASSERT_EQ(kivo_getChCnt(), 8);
    EXPECT_EQ(raise(999, PHONIC_UBOX_EV_PLUG_IN), "\nevent=1 uh=999 idx=-1\n");
    EXPECT_EQ(raise(999, PHONIC_UBOX_EV_RING), "\nevent=11 uh=999 idx=-1\n");
    EXPECT_EQ(kivo_getChCnt(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        // Looking for the handle in the table shows that it did not replace another one; the ring
        // count below shows that its ring was not credited to a neighbour.
        EXPECT_NE(kivo::chTable[ch].uh.load(), 999);
        EXPECT_EQ(kivo_getChState(ch), 906);
        EXPECT_EQ(kivo_getRingCnt(ch), 0);
    }
}

// The slot stays bound to its handle, so the same device gets index 0 again when it returns
// instead of using up a new slot.
TEST_F(EventEdges, UnpluggedDeviceKeepsSlotAndCount) {
    raise(101, PHONIC_UBOX_EV_UNPLUG);
    EXPECT_EQ(kivo_getChCnt(), 2);
    EXPECT_EQ(kivo_getChState2(0), 401);
    EXPECT_EQ(raise(101, PHONIC_UBOX_EV_PLUG_IN), "\nevent=1 uh=101 idx=0\n" + gbk("设备插入0 101\n"));
    EXPECT_EQ(kivo_getChState2(0), 0);
}

// Hanging up clears the call data only. If the handle were cleared too, the next event from 101
// would no longer find its slot.
TEST_F(EventEdges, ResetKeepsHandleAndSerial) {
    raise(101, PHONIC_UBOX_EV_RING);
    raise(101, PHONIC_UBOX_EV_ON_HOOK);
    EXPECT_EQ(kivo::chTable[0].uh.load(), 101);
    // The getter writes eight bytes and no terminator; the ninth, zeroed here, ends the string for
    // the comparison.
    char sn[9] = {};
    ASSERT_EQ(kivo_getSN(0, sn), 0);
    EXPECT_STREQ(sn, "SN000101");
}

}  // namespace
}  // namespace kivotest
