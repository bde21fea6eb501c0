// The channel operations: results, what reached the driver, the copies into
// the caller's buffers, and indexes outside the table.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "channel_table.hpp"
#include "phonic_ubox.h"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

using Operations = SimEngine;

// Recordings go to the system's temporary directory; the tests remove the files themselves.
std::string tempPath(const std::string &name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Two devices count as one box with two channels. The type is 51 for whatever index is asked, even
// one outside the table.
TEST_F(Operations, CountsAndFixedValues) {
    EXPECT_EQ(kivo_boxCnt(), 1);
    for (int32_t ch : {0, 1, 7, -1, 99}) EXPECT_EQ(kivo_getChType(ch), 51);
    EXPECT_EQ(kivo_maxChCnt(), 2);
    EXPECT_EQ(kivo_getUsableCh(), 2);
    EXPECT_EQ(kivo_getChCnt(), 2);
}

// Each event is a pair of code and argument. The raw value is what kivo_getChState returns, the
// mapped one what kivo_getChState2 makes of it.
struct StateCase {
    const char *name;
    std::vector<std::array<int32_t, 2>> events;
    int32_t raw, mapped;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

// The mapped codes do not follow the order of the raw ones: off-hook is raw 3 and mapped 1, while
// ringing is 2 in both. A device error and an audio alarm both end in raw 905, so they cannot be
// told apart by either state.
const StateCase kStates[] = {
    {"Idle", {}, 906, 0},
    {"Ringing", {{PHONIC_UBOX_EV_RING, 0}}, 2, 2},
    {"OffHook", {{PHONIC_UBOX_EV_OFF_HOOK, 0}}, 3, 1},
    {"LineBroken", {{PHONIC_UBOX_EV_LINE_DOWN, 0}}, 4, 8},
    {"DeviceError", {{PHONIC_UBOX_EV_DEVICE_ERROR, 0}}, 905, 402},
    {"Alarm", {{PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM}}, 905, 402},
    {"Unplugged", {{PHONIC_UBOX_EV_UNPLUG, 0}}, 0, 401},
};

class ChannelStates : public SimEngine, public ::testing::WithParamInterface<StateCase> {};

// The events go to handle 102, which is channel 1, and channel 0 must stay idle meanwhile.
TEST_P(ChannelStates, RawAndMapped) {
    for (const auto &e : GetParam().events) raise(102, e[0], e[1]);
    EXPECT_EQ(kivo_getChState(1), GetParam().raw);
    EXPECT_EQ(kivo_getChState2(1), GetParam().mapped);
    EXPECT_EQ(kivo_getChState2(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, ChannelStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase> &i) { return std::string(i.param.name); });

// The value is stored straight into the table because no row above produces it. A caller of the
// mapped state therefore cannot tell an unknown raw state from idle.
TEST_F(Operations, UnknownRawStateMapsToIdle) {
    kivo::chTable[1].state.store(77);
    EXPECT_EQ(kivo_getChState2(1), 0);
}

// Slot 5 is inside the table of eight but has no device, as only two are connected. The getters
// accept every index of the table, so they answer from the zeroed record, whose raw state 0 maps
// to 401, the same as unplugged.
TEST_F(Operations, SlotBeyondCountAnswersFromItsZeroFields) {
    EXPECT_EQ(kivo_getChState(5), 0);
    EXPECT_EQ(kivo_getChState2(5), 401);
    EXPECT_EQ(kivo_getRingCnt(5), 0);
    EXPECT_EQ(kivo_getDtmfLen(5), 0);
    char buf[30] = {};
    EXPECT_EQ(kivo_getCallerId(5, buf), 0);
    EXPECT_STREQ(buf, "");
}

// Clearing has to reset the length as well as the text: the next digit must land in first place
// and give 7 with length 1, not follow the two old ones.
TEST_F(Operations, DtmfAfterClear) {
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '1');
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '2');
    EXPECT_EQ(kivo_getDtmfLen(0), 2);
    EXPECT_EQ(kivo_clearDtmfStr(0), 0);
    EXPECT_EQ(kivo_getDtmfLen(0), 0);
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getDtmfStr(0, buf), 0);
    EXPECT_EQ(buf[0], 'x') << "no digits: nothing written";
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '7');
    EXPECT_EQ(kivo_getDtmfLen(0), 1);
    // The single digit comes back without a terminator, so the buffer is zeroed for the string
    // comparison.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kivo_getDtmfStr(0, buf), 0);
    EXPECT_STREQ(buf, "7");
}

// An argument with a zero low byte still counts as a digit, so the length is 3. The copy stops at
// that zero and pads up to the length, which hides the 3 typed after it: the buffer gets 1, zero,
// zero, and its fourth byte is untouched.
TEST_F(Operations, DtmfCopyStopsAtZeroDigitLikeStrncpy) {
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '1');
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, 0x100);  // low byte zero
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '3');
    EXPECT_EQ(kivo_getDtmfLen(0), 3);
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getDtmfStr(0, buf), 0);
    // The explicit length keeps the zero bytes in both strings; without it they would end after
    // the first character.
    EXPECT_EQ(std::string(buf, 4), std::string("1\0\0x", 4));
}

// A number of exactly 24 characters fills the field, so a caller has to supply the end of the
// string itself.
TEST_F(Operations, CallerIdOf24CharactersHasNoTerminator) {
    const char number[] = "123456789012345678901234";
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, number);
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getCallerId(0, buf), 0);
    EXPECT_EQ(std::string(buf, 24), number);
    EXPECT_EQ(buf[24], 'x');
}

// A short number is padded: three characters and 21 zeros make 24, and the 25th byte keeps its
// fill. The caller's buffer must therefore hold 24 bytes however short the number is.
TEST_F(Operations, CallerIdWritesExactly24Bytes) {
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "110");
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getCallerId(0, buf), 0);
    EXPECT_EQ(std::string(buf, 25), std::string("110") + std::string(21, '\0') + "x");
}

// Eight characters are written and the ninth byte keeps its fill, so the serial number has no
// terminator either.
TEST_F(Operations, SerialNumberIsEightBytes) {
    char buf[12];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getSN(1, buf), 0);
    EXPECT_EQ(std::string(buf, 9), "SN000102x");
}

// The engine's trace names the channel index, whereas the driver's record is looked up by handle:
// channel 1 is 102. The count on 101 shows that the call did not reach the other device.
TEST_F(Operations, DialReachesTheDriver) {
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_dial(1, "0123456789*#"), 0);
    EXPECT_EQ(cap.stop(), "\n dial ch=1 phone=0123456789*#");
    EXPECT_STREQ(recordOf(102).dialled, "0123456789*#");
    EXPECT_EQ(recordOf(102).dial_count, 1);
    EXPECT_EQ(recordOf(101).dial_count, 0);
}

// Besides indexes outside the table, 3 and 7 are slots without a device; the state getters answer
// for those, but dialling refuses them. Neither a trace nor a driver call may result.
TEST_F(Operations, DialRefusesInvalidChannels) {
    StdoutCapture cap;
    cap.start();
    for (int32_t ch : {8, 3, 7, -1, -100, INT_MIN, INT_MAX}) EXPECT_EQ(kivo_dial(ch, "5"), -100) << ch;
    EXPECT_EQ(cap.stop(), "");
    EXPECT_EQ(recordOf(101).dial_count, 0);
    EXPECT_EQ(recordOf(102).dial_count, 0);
}

// Each driver function gets a result of its own, so a value handed back by the wrong operation
// would show. Negative and positive results alike come back unchanged.
TEST_F(Operations, DriverResultsPassThrough) {
    ubox_sim_set_result(17, -7);
    ubox_sim_set_result(6, 12);
    ubox_sim_set_result(8, -3);
    ubox_sim_set_result(21, 99);
    ubox_sim_set_result(13, 42);
    ubox_sim_set_result(27, -9);
    // The capture only keeps the operations' traces out of the test's output; its text is not
    // compared.
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_dial(0, "1"), -7);
    EXPECT_EQ(kivo_startRec(0, "unused.wav", 6), 12);
    EXPECT_EQ(kivo_stopRec(0), -3);
    EXPECT_EQ(kivo_closeAgc(0, 1), 99);
    EXPECT_EQ(kivo_getHookoffVol(0), 42);
    EXPECT_EQ(kivo_setHookoffVol(0, 3), -9);
    cap.stop();
}

// The value is the one the driver must receive after the mode has been translated.
struct RecCase {
    const char *name;
    int32_t ch, mode, value;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const RecCase &c, std::ostream *os) { *os << c.name; }

// Lists of the fixture: third list "7,-2" gives channel 0 the value 100 and
// channel 1 the value 1.
const RecCase kRec[] = {
    {"Mode6", 0, 6, 0},           {"Mode7", 1, 7, 100},         {"ModeMinus2", 0, -2, 1},
    {"Mode5UsesConfig0", 0, 5, 100}, {"Mode0UsesConfig1", 1, 0, 1}, {"ModeMinus1UsesConfig", 1, -1, 1},
};

// The rows rely on the fixture's third list, so changing that list changes what the configured
// modes expect.
class Recording : public SimEngine, public ::testing::WithParamInterface<RecCase> {};

// Modes 6, 7 and -2 give fixed values whatever the channel. The other modes tried, 5, 0 and -1,
// fall back to the channel's entry in the list: mode 5 on channel 0 gives 100, mode 0 on channel 1
// gives 1.
TEST_P(Recording, ValuePassedToDriver) {
    const RecCase &c = GetParam();
    // The row name in the path keeps rows that run at the same time from writing to one file.
    const std::string path = tempPath(std::string("kivocore-rec-") + c.name + ".wav");
    EXPECT_EQ(kivo_startRec(c.ch, path.c_str(), c.mode), 0);
    // This copy is taken while the recording still runs; the stop count below needs a fresh one.
    const ubox_sim_record r = recordOf(c.ch == 0 ? 101 : 102);
    EXPECT_EQ(r.rec_value, c.value);
    EXPECT_EQ(std::string(r.rec_path), path);
    EXPECT_EQ(r.recording, 1);
    EXPECT_EQ(kivo_stopRec(c.ch), 0);
    EXPECT_EQ(recordOf(c.ch == 0 ? 101 : 102).rec_stop_count, 1);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Operations, Recording, ::testing::ValuesIn(kRec),
                         [](const ::testing::TestParamInfo<RecCase> &i) { return std::string(i.param.name); });

// The third list has two entries for three devices, so channel 2 has none. Mode 5, which would use
// the entry, then passes 0 to the driver.
TEST_F(Operations, ChannelWithoutThirdListEntryRecordsWithValueZero) {
    // Called by hand to end the engine the fixture started, before other devices are prepared. It
    // runs again after the test, for the engine started here.
    TearDown();
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102"), makeBox(103, "SN000103")});
    ASSERT_EQ(start(1, "a", "", "7,-2"), 0);
    const std::string path = tempPath("kivocore-rec-unconfigured.wav");
    EXPECT_EQ(kivo_startRec(2, path.c_str(), 5), 0);
    EXPECT_EQ(recordOf(103).rec_value, 0);
    EXPECT_EQ(kivo_stopRec(2), 0);
    std::remove(path.c_str());
}

// Any value other than zero reaches the driver as 1, so -3 does too. The last two calls both send
// 1 and still count separately: a repeated setting is passed on and not skipped.
TEST_F(Operations, GainControlFlag) {
    const std::pair<int32_t, int32_t> flags[] = {{5, 1}, {0, 0}, {-3, 1}, {1, 1}};
    int count = 0;
    for (const auto &f : flags) {
        EXPECT_EQ(kivo_closeAgc(1, f.first), 0);
        const ubox_sim_record r = recordOf(102);
        EXPECT_EQ(r.agc, f.second) << f.first;
        EXPECT_EQ(r.agc_count, ++count);
    }
}

// The trace lists channel index, handle and volume in that order. The value is read back through
// the getter as well as from the driver's record.
TEST_F(Operations, HookoffVolume) {
    EXPECT_EQ(kivo_getHookoffVol(0), 5) << "start applied the first list value";
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_setHookoffVol(1, 9), 0);
    EXPECT_EQ(cap.stop(), "\nset hookoff vol [1][102][9]");
    EXPECT_EQ(recordOf(102).hookoff_vol, 9);
    EXPECT_EQ(kivo_getHookoffVol(1), 9);
}

// Indexes the table has no slot for: answered without the table or driver.
struct OutOfRangeCall {
    const char *name;
    // The lambdas bring functions with different parameters to one signature, leaving only the
    // channel index open.
    std::function<int32_t(int32_t)> call;
    int32_t result;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const OutOfRangeCall &c, std::ostream *os) { *os << c.name; }

// It lives outside the tests because the lambdas in the table below capture nothing. Its 64 bytes
// exceed what the text getters write for a channel.
char g_sink[64];

// The refusals are not uniform, and callers may depend on each: the mapped state gives 401 as for
// an unplugged device, dialling gives -100, and the raw state, ring count and volume give 0, which
// a valid channel can return too.
const OutOfRangeCall kOutOfRange[] = {
    {"getChState", [](int32_t ch) { return kivo_getChState(ch); }, 0},
    {"getChState2", [](int32_t ch) { return kivo_getChState2(ch); }, 401},
    {"getRingCnt", [](int32_t ch) { return kivo_getRingCnt(ch); }, 0},
    {"getDtmfLen", [](int32_t ch) { return kivo_getDtmfLen(ch); }, -1},
    {"getDtmfStr", [](int32_t ch) { return kivo_getDtmfStr(ch, g_sink); }, -1},
    {"clearDtmfStr", [](int32_t ch) { return kivo_clearDtmfStr(ch); }, -1},
    {"getCallerId", [](int32_t ch) { return kivo_getCallerId(ch, g_sink); }, -1},
    {"getSN", [](int32_t ch) { return kivo_getSN(ch, g_sink); }, -1},
    {"getVol", [](int32_t ch) { return kivo_getVol(ch); }, 0},
    {"dial", [](int32_t ch) { return kivo_dial(ch, "1"); }, -100},
    {"startRec", [](int32_t ch) { return kivo_startRec(ch, "x.wav", 6); }, -1},
    {"stopRec", [](int32_t ch) { return kivo_stopRec(ch); }, -1},
    {"closeAgc", [](int32_t ch) { return kivo_closeAgc(ch, 1); }, -1},
    {"getHookoffVol", [](int32_t ch) { return kivo_getHookoffVol(ch); }, -1},
    {"setHookoffVol", [](int32_t ch) { return kivo_setHookoffVol(ch, 1); }, -1},
};

class OutOfRange : public SimEngine, public ::testing::WithParamInterface<OutOfRangeCall> {};

TEST_P(OutOfRange, NoTableNoDriver) {
    std::memset(g_sink, 'x', sizeof g_sink);
    // Whole driver records are compared before and after, so a change in any field or counter
    // shows, not just those that belong to the operation.
    const ubox_sim_record before0 = recordOf(101), before1 = recordOf(102);
    StdoutCapture cap;
    cap.start();
    // Index 8 is the first one past the table, and the extreme values would expose a range check
    // that does arithmetic on the index.
    for (int32_t ch : {8, 9, -1, -8, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(GetParam().call(ch), GetParam().result) << ch;
    EXPECT_EQ(cap.stop(), "");
    const ubox_sim_record after0 = recordOf(101), after1 = recordOf(102);
    EXPECT_EQ(std::memcmp(&before0, &after0, sizeof before0), 0);
    EXPECT_EQ(std::memcmp(&before1, &after1, sizeof before1), 0);
    // The getters write from the first byte on, so this one is enough to show that the buffer was
    // left alone.
    EXPECT_EQ(g_sink[0], 'x');
}

INSTANTIATE_TEST_SUITE_P(Operations, OutOfRange, ::testing::ValuesIn(kOutOfRange),
                         [](const ::testing::TestParamInfo<OutOfRangeCall> &i) { return std::string(i.param.name); });

// The channel is valid here, so the null pointer alone causes the refusal. Dialling answers -1 in
// this case, which sets it apart from the -100 for a bad channel, and the driver's counters stay
// at zero.
TEST_F(Operations, NullBuffersAndTextsAreRefused) {
    EXPECT_EQ(kivo_getDtmfStr(0, nullptr), -1);
    EXPECT_EQ(kivo_getCallerId(0, nullptr), -1);
    EXPECT_EQ(kivo_getSN(0, nullptr), -1);
    EXPECT_EQ(kivo_dial(0, nullptr), -1);
    EXPECT_EQ(kivo_startRec(0, nullptr, 6), -1);
    EXPECT_EQ(recordOf(101).dial_count, 0);
    EXPECT_EQ(recordOf(101).rec_start_count, 0);
}

}  // namespace
}  // namespace kivotest
