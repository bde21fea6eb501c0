// kivo_start: the wait policies, the verdicts with their lastErr texts, and
// kivo_close. Most waits run on the test clock (each sleep lets the
// simulated driver deliver what it has queued); one group sleeps for real.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "channel_table.hpp"
#include "phonic_ubox.h"
#include "engine.hpp"
#include "seams.hpp"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

// Boxes that never announce themselves within a test.
constexpr int kNever = 600000;

// The empty SetUp leaves prepare and start to the test, which picks its own boxes and lists.
// TearDown is inherited, so the engine is still closed and the clock and driver are still reset
// after the test.
class Start : public SimEngine {
protected:
    void SetUp() override {}
};

// pollLines(2) gives "open work sleep 0" and "open work sleep 1", each after a newline and with
// none at the end, so the text that follows has to bring its own.
std::string pollLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\nopen work sleep " + std::to_string(i);
    return s;
}

TEST_F(Start, TwoBoxesFullTrace) {
    // Announced a second after open, so slot 0 is still empty when start
    // prints its first line (the test clock's sleep waits for them).
    prepare({makeBox(101, "SN000101", 1000), makeBox(102, "SN000102", 1000)});
    std::string trace;
    ASSERT_EQ(start(1, "a,b", "5,6", "6,7", &trace), 0) << trace;
    // Order matters here: the lists are traced before the driver is opened, the first state line
    // comes before the sleep and still shows 0, and the plug-in events fall inside the sleep,
    // which is why the next line shows 906. Both serials are read before the first volume is
    // touched, because start makes two passes over the channels.
    const std::string expected = "\ntoken=[a]\ntoken=[b]\nvol token=[5]\nvol token=[6]\ncode token=[6]\ncode token=[7]"
                                 "\nopen work sleep=1 r=0 state=0 astate=0\n"
                                 "\nevent=1 uh=101 idx=0\n" + gbk("设备插入0 101\n") +
                                 "\nevent=1 uh=102 idx=1\n" + gbk("设备插入1 102\n") +
                                 "\nopen work sleep finished curIdx=2 r=0 state=906 astate=0\n"
                                 "\nread idx=0 r=0 sn=[SN000101]\n"
                                 "\nread idx=1 r=0 sn=[SN000102]\n"
                                 "\nb4 set,read hookoff vol idx=0 vol=0\n"
                                 "\nset hookoff vol [0][101][5]"
                                 "\nset hookoff vol r=0 idx=0 vol=5\n"
                                 "\nb4 set,read hookoff vol idx=1 vol=0\n"
                                 "\nset hookoff vol [1][102][6]"
                                 "\nset hookoff vol r=0 idx=1 vol=6\n";
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>({1000}));
    EXPECT_EQ(lastErr(), "");
    EXPECT_EQ(kivo_getChCnt(), 2);
    EXPECT_EQ(recordOf(101).hookoff_vol, 5);
    EXPECT_EQ(recordOf(102).hookoff_vol, 6);
    // Checked before kivo_getSN below, so the count covers start's own reads.
    EXPECT_EQ(recordOf(101).serial_reads, 1);
    char sn[9] = {};
    ASSERT_EQ(kivo_getSN(1, sn), 0);
    EXPECT_STREQ(sn, "SN000102");
}

// The wait is cut into one-second sleeps: 3 gives three calls of 1000 ms, not one of 3000.
TEST_F(Start, PositiveSleepWaitsWholeSeconds) {
    prepare({makeBox(101, "SN000101")});
    ASSERT_EQ(start(3, "x", "", ""), 0);
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>({1000, 1000, 1000}));
}

// Twenty polls of 500 ms make ten seconds on the test clock. Slot 0 stays empty, so the extra 1000
// ms sleep that follows a successful poll is missing from the list.
TEST_F(Start, NegativeSleepWithoutDevicesPollsTwentyTimes) {
    prepare({});
    std::string trace;
    EXPECT_EQ(start(-1, "x", "", "", &trace), -1);
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>(20, 500));
    EXPECT_EQ(trace, "\ntoken=[x]\nopen work sleep=-1 r=0 state=0 astate=0\n" + pollLines(20) +
                         "\nopen work sleep finished curIdx=0 r=0 state=0 astate=0\n");
    EXPECT_EQ(lastErr(), "kivo device does not exist");
}

TEST_F(Start, NegativeSleepStopsWhenSlotZeroTurnsIdle) {
    // No configured box: handle 101 announces itself during the third
    // poll's sleep (the driver then knows no serial for it).
    prepare({});
    TestClock::onSleep = [](size_t call, uint32_t) {
        // Calls count from 0, so 2 is the third poll. Waiting for idle inside the sleep means the
        // engine has handled the plug-in by the time it looks at slot 0 again.
        if (call == 2) {
            ubox_sim_raise(101, PHONIC_UBOX_EV_PLUG_IN, 0);
            ubox_sim_wait_idle(5000);
        }
    };
    std::string trace;
    EXPECT_EQ(start(-5, "x", "", "", &trace), 0) << trace;
    // Three polls, then one more sleep of 1000 ms once slot 0 is idle. The trace below shows that
    // a poll prints its number after its sleep: the event of the third sleep stands before "open
    // work sleep 2".
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>({500, 500, 500, 1000}));
    EXPECT_NE(trace.find(pollLines(2) + "\nevent=1 uh=101 idx=0\n" + gbk("设备插入0 101\n") +
                         "\nopen work sleep 2\nopen work sleep finished curIdx=1"),
              std::string::npos)
        << trace;
    // An unreadable serial leaves this text behind although start returned 0.
    EXPECT_EQ(lastErr(), "0 get sn error!");
}

TEST_F(Start, NegativeSleepIgnoresOtherSlotsUntilSlotZeroIdle) {
    prepare({});
    // Slot 0 rings: present but not idle, so the polls run to the end.
    TestClock::onSleep = [](size_t call, uint32_t) {
        if (call == 0) {
            ubox_sim_raise(101, PHONIC_UBOX_EV_RING, 0);
            ubox_sim_wait_idle(5000);
        }
    };
    // Ringing does not end the polling, yet it is no fault for the verdict either: start uses up
    // its twenty polls and still returns 0.
    EXPECT_EQ(start(-1, "x", "", ""), 0);
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>(20, 500));
}

TEST_F(Start, ZeroSleepChecksAtOnce) {
    prepare({makeBox(101, "SN000101", kNever)});
    std::string trace;
    EXPECT_EQ(start(0, "x", "", "", &trace), -1);
    // With 0 the sleep function is not called at all, so a box that announces itself later cannot
    // be found.
    EXPECT_TRUE(TestClock::sleeps.empty());
    EXPECT_EQ(lastErr(), "kivo device does not exist");
}

// A driver that announces its box inside the open call: the only way a start
// without a wait can succeed.
phonic_ubox_event_fn g_callback = nullptr;
// Counts the calls to the replaced close. The lambdas below capture nothing, so what they keep
// lives in file-scope variables.
int32_t g_closes = 0;
// Starts from the linked driver's table and replaces the entries this start goes through, so the
// simulator takes no part in the open, the serial, the volume or the close.
kivo::DriverApi announcingDriver() {
    kivo::DriverApi api = kivo::seams::linked_driver();
    api.open = [](phonic_ubox_event_fn cb, int32_t) PHONIC_UBOX_CALL -> int32_t {
        g_callback = cb;
        // The callback runs before open has returned, so the engine must already accept events
        // while its own call to open is still in progress.
        cb(55, PHONIC_UBOX_EV_PLUG_IN, 0, 0, 0);
        // A value other than 0 lets the test see open's result in the trace, as r=7.
        return 7;
    };
    api.close = []() PHONIC_UBOX_CALL -> int32_t { return ++g_closes, 0; };
    api.read_sn = [](int32_t, int32_t, unsigned char *buf, int32_t size) PHONIC_UBOX_CALL -> int32_t {
        // Fills as many bytes as the engine asks for, from 'A' upwards; the trace then shows
        // ABCDEFGH.
        for (int32_t i = 0; i < size; ++i) buf[i] = static_cast<unsigned char>('A' + i);
        return 0;
    };
    api.get_hookoff_vol = [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 3; };
    api.set_hookoff_vol = [](int32_t, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; };
    return api;
}

TEST_F(Start, ZeroSleepSucceedsWhenBoxesAnnounceDuringOpen) {
    prepare({});
    // Static because set_driver is given its address and TearDown closes the engine before it
    // clears that pointer, which is after this body has ended.
    static const kivo::DriverApi api = announcingDriver();
    kivo::seams::set_driver(&api);
    std::string trace;
    EXPECT_EQ(start(0, "x", "", "", &trace), 0) << trace;
    EXPECT_NE(trace.find("\nopen work sleep=0 r=7 state=906 astate=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nread idx=0 r=0 sn=[ABCDEFGH]\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nb4 set,read hookoff vol idx=0 vol=3\n"), std::string::npos) << trace;
    // Compared with the count just before the close, since g_closes is not set back between tests.
    const int32_t closes = g_closes;
    EXPECT_EQ(kivo_close(), 0);
    EXPECT_EQ(g_closes, closes + 1);
}

// One row of lists with what the parser must print and store. Entries left out of vol and rec are
// zero, so {5, 6} also demands that entries 2 to 7 are 0.
struct ListCase {
    const char *name;
    const char *l1;
    const char *l2;
    const char *l3;
    int32_t result;
    const char *trace;  // list part of the trace
    int32_t vol[8];
    int32_t rec[8];
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// Empty tokens are dropped and take no entry: ",7,,-3," fills entries 0 and 1. Numbers follow
// atoi, so " 12x" is 12 and " x9" is 0, and values beyond 32 bits are clamped. In the third list
// -2 becomes 1, 7 becomes 100, and the other codes tried become 0. Eight entries are stored; a
// ninth token is traced and then dropped. If the first list yields no token, the result is -1 and
// the other two lists are neither traced nor stored.
const ListCase kLists[] = {
    {"Classic", "a,b", "5,6", "6,7", 0,
     "\ntoken=[a]\ntoken=[b]\nvol token=[5]\nvol token=[6]\ncode token=[6]\ncode token=[7]", {5, 6}, {0, 100}},
    {"ModeMapping", "a", "", "-2,8,7,6,0,100", 0,
     "\ntoken=[a]\ncode token=[-2]\ncode token=[8]\ncode token=[7]\ncode token=[6]\ncode token=[0]\ncode token=[100]",
     {}, {1, 0, 100, 0, 0, 0}},
    {"CommaRunsAndEnds", ",,a,,b,", ",7,,-3,", ",,7", 0,
     "\ntoken=[a]\ntoken=[b]\nvol token=[7]\nvol token=[-3]\ncode token=[7]", {7, -3}, {100}},
    {"AtoiRules", "a", " 12x, +4,-0, x9,  -7 ", "", 0,
     "\ntoken=[a]\nvol token=[ 12x]\nvol token=[ +4]\nvol token=[-0]\nvol token=[ x9]\nvol token=[  -7 ]",
     {12, 4, 0, 0, -7}, {}},
    {"NinthValueTracedNotStored", "a", "1,2,3,4,5,6,7,8,9", "7,7,7,7,7,7,7,7,-2", 0,
     "\ntoken=[a]\nvol token=[1]\nvol token=[2]\nvol token=[3]\nvol token=[4]\nvol token=[5]\nvol token=[6]"
     "\nvol token=[7]\nvol token=[8]\nvol token=[9]\ncode token=[7]\ncode token=[7]\ncode token=[7]\ncode token=[7]"
     "\ncode token=[7]\ncode token=[7]\ncode token=[7]\ncode token=[7]\ncode token=[-2]",
     {1, 2, 3, 4, 5, 6, 7, 8}, {100, 100, 100, 100, 100, 100, 100, 100}},
    {"Saturated", "a", "99999999999,-99999999999", "", 0,
     "\ntoken=[a]\nvol token=[99999999999]\nvol token=[-99999999999]", {2147483647, -2147483647 - 1}, {}},
    {"EmptyFirstList", "", "5", "7", -1, "", {}, {}},
    {"CommasOnly", ",,,", "5", "7", -1, "", {}, {}},
};

class ConfigLists : public Start, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ConfigLists, ParsedIntoConfigTable) {
    const ListCase &c = GetParam();
    StdoutCapture cap;
    cap.start();
    // chConfig is global and shared by the rows, so each row begins with a reset; the loop below
    // can then check the zeros beyond the row's lists as well. The parser is called directly, with
    // no driver open.
    kivo::resetTable();
    const int32_t r = kivo::parseConfigLists(c.l1, c.l2, c.l3);
    EXPECT_EQ(cap.stop(), c.trace);
    EXPECT_EQ(r, c.result);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(kivo::chConfig[k].hookoffVol.load(), c.vol[k]) << "entry " << k;
        EXPECT_EQ(kivo::chConfig[k].recMode.load(), c.rec[k]) << "entry " << k;
    }
}

// The row name becomes part of the test name, and googletest accepts letters, digits and
// underscores there and wants no duplicates, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Start, ConfigLists, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<ListCase> &i) { return std::string(i.param.name); });

TEST_F(Start, BadFirstListNeverOpensTheDriver) {
    prepare({makeBox(101, "SN000101")});
    // A null list counts as an empty one. The cast is needed because a bare nullptr has another
    // type than the literals, and the braces could not be deduced to one element type.
    for (const char *l1 : {"", ",", ",,,,", static_cast<const char *>(nullptr)}) {
        std::string trace;
        EXPECT_EQ(start(1, l1, "5", "7", &trace), -1);
        EXPECT_EQ(trace, "");
        EXPECT_EQ(lastErr(), "config para error!");
        // The lists are checked before the driver is opened, so a refused start leaves nothing to
        // close.
        EXPECT_EQ(ubox_sim_is_open(), 0);
    }
}

TEST_F(Start, OverlongListsReadOnlyTheirFirst255Bytes) {
    prepare({makeBox(101, "SN000101")});
    // 254 commas then "12": the limit cuts the token to "1".
    std::string l2(254, ',');
    l2 += "12";
    std::string l1(300, 'n');
    std::string trace;
    ASSERT_EQ(start(1, l1.c_str(), l2.c_str(), "", &trace), 0);
    // The 300 letters are traced as one token of 255, and the second list keeps 254 commas and one
    // digit. Without the limit the volume would be 12, so the two checks for 1 below prove the cut
    // reaches the table and the box.
    const std::string head = "\ntoken=[" + std::string(255, 'n') + "]\nvol token=[1]";
    EXPECT_EQ(trace.substr(0, head.size()), head);
    EXPECT_EQ(kivo::chConfig[0].hookoffVol.load(), 1);
    EXPECT_EQ(recordOf(101).hookoff_vol, 1);
}

TEST_F(Start, ListsAreNotChanged) {
    prepare({makeBox(101, "SN000101")});
    // Writable arrays, so that splitting in place would be caught: a zero written over the comma
    // would leave "a" of "a,b".
    char l1[] = "a,b", l2[] = "1,2", l3[] = "6,7";
    ASSERT_EQ(start(1, l1, l2, l3), 0);
    EXPECT_STREQ(l1, "a,b");
    EXPECT_STREQ(l2, "1,2");
    EXPECT_STREQ(l3, "6,7");
}

struct VerdictCase {
    const char *name;
    std::vector<ubox_sim_box> boxes;
    // events raised during the wait: handle, code, arg
    std::vector<std::array<int32_t, 3>> duringWait;
    int32_t result;
    const char *lastErr;  // UTF-8
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const VerdictCase &c, std::ostream *os) { *os << c.name; }

// In a state error the first number is the channel and the last one its state: 102 is the second
// box, hence channel 1. An alarm box and a device error both give 905, an unplugged box gives 0.
// Off hook, ringing and line down pass. An event from the unknown handle 300 takes the next free
// slot, whose state 0 then fails the start. A failed serial read alone keeps the result at 0, and
// its text is replaced when a later channel fails.
const VerdictCase kVerdicts[] = {
    {"AllIdle", {makeBox(101, "SN000101"), makeBox(102, "SN000102")}, {}, 0, ""},
    {"OffHookAndRingingPass",
     {makeBox(101, "SN000101"), makeBox(102, "SN000102")},
     {{101, PHONIC_UBOX_EV_OFF_HOOK, 0}, {102, PHONIC_UBOX_EV_RING, 0}},
     0, ""},
    {"LineBrokenPasses", {makeBox(101, "SN000101")}, {{101, PHONIC_UBOX_EV_LINE_DOWN, 0}}, 0, ""},
    {"AlarmBox", {makeBox(101, "SN000101", 0, true)}, {}, -1, "0,状态错误905"},
    {"UnpluggedSecond",
     {makeBox(101, "SN000101"), makeBox(102, "SN000102")},
     {{102, PHONIC_UBOX_EV_UNPLUG, 0}},
     -1, "1,状态错误0"},
    {"DeviceErrorFirst",
     {makeBox(101, "SN000101"), makeBox(102, "SN000102")},
     {{101, PHONIC_UBOX_EV_DEVICE_ERROR, 0}},
     -1, "0,状态错误905"},
    {"UnknownHandleNeverPlugged", {makeBox(101, "SN000101")}, {{300, 5, 0}}, -1, "1,状态错误0"},
    {"MicMissing",
     {makeBox(101, "SN000101"), makeBox(102, "SN000102")},
     {{102, PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_MIC_NOT_FOUND}},
     -1, " 1 1,设备错误"},
    {"PlaybackFailed",
     {makeBox(101, "SN000101")},
     {{101, PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_PLAYBACK_OPEN_FAILED}},
     -1, " 0 3,设备错误"},
    {"SerialFailsOnSecond", {makeBox(101, "SN000101"), makeBox(102, "SN000102", 0, false, true)}, {}, 0,
     "1 get sn error!"},
    {"SerialFailsThenStateError",
     {makeBox(101, "SN000101", 0, false, true), makeBox(102, "SN000102")},
     {{102, PHONIC_UBOX_EV_DEVICE_ERROR, 0}},
     -1,
     "1,状态错误905"},
};

class Verdicts : public Start, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdicts, ResultAndLastErr) {
    const VerdictCase &c = GetParam();
    prepare(c.boxes);
    // Copied, and captured by value below, because onSleep stays set after this body returns,
    // until TearDown clears it.
    const auto events = c.duringWait;
    TestClock::onSleep = [events](size_t, uint32_t) {
        // The first wait lets the boxes announce themselves, so the row's events meet channels
        // that are plugged in; the second lets the engine handle them before start goes on to its
        // verdict. start(1) sleeps once, so the events are raised once.
        ubox_sim_wait_idle(5000);
        for (const auto &e : events) ubox_sim_raise(e[0], e[1], e[2]);
        ubox_sim_wait_idle(5000);
    };
    std::string trace;
    EXPECT_EQ(start(1, "a", "", "", &trace), c.result) << trace;
    EXPECT_EQ(lastErr(), gbk(c.lastErr));
}

INSTANTIATE_TEST_SUITE_P(Start, Verdicts, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase> &i) { return std::string(i.param.name); });

TEST_F(Start, FirstPassStopsAtFailingChannel) {
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102"), makeBox(103, "SN000103")});
    TestClock::onSleep = [](size_t, uint32_t) {
        ubox_sim_wait_idle(5000);
        ubox_sim_raise(102, PHONIC_UBOX_EV_DEVICE_ERROR, 0);
        ubox_sim_wait_idle(5000);
    };
    // The first pass takes one channel at a time and looks at its state before it reads the
    // serial: channel 0 is read, channel 1 fails unread and channel 2 is not reached.
    EXPECT_EQ(start(1, "a", "1,2,3", ""), -1);
    EXPECT_EQ(recordOf(101).serial_reads, 1);
    EXPECT_EQ(recordOf(102).serial_reads, 0);
    EXPECT_EQ(recordOf(103).serial_reads, 0);
    EXPECT_EQ(recordOf(101).set_vol_count, 0) << "no volume step after a failed first pass";
}

// Events that arrive while a channel's volume is being set: the second pass
// rechecks the channel after its own step.
struct VolumeStepCase {
    const char *name;
    int32_t handle;  // box whose volume step raises the events
    std::vector<std::array<int32_t, 2>> events;
    const char *lastErr;
    const char *trace;  // printed after the failing channel's lines
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const VolumeStepCase &c, std::ostream *os) { *os << c.name; }

// The digit at the end of each text is the channel, so box 102 gives 1. An alarm alone is reported
// in the same words as a device error, but an alarm followed by off hook gets a text of its own,
// so the order of the events in the last row matters. The same text is expected in lastErr and at
// the end of the trace.
const VolumeStepCase kVolumeSteps[] = {
    {"AlarmIsDeviceError", 101, {{PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM}}, "kivo设备错误0", "\nkivo设备错误0"},
    {"UnpluggedSecond", 102, {{PHONIC_UBOX_EV_UNPLUG, 0}}, "kivo设备拔出1", "\nkivo设备拔出1"},
    {"DeviceError", 101, {{PHONIC_UBOX_EV_DEVICE_ERROR, 0}}, "kivo设备错误0", "\nkivo设备错误0"},
    {"AlarmThenOffHookIsFault", 102,
     {{PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM}, {PHONIC_UBOX_EV_OFF_HOOK, 0}},
     "kivo设备故障1", "\nkivo设备故障1"},
};

// The row in use, read by the replaced volume call. Null makes that call behave like the linked
// driver's, so the test sets it just for the length of start.
const VolumeStepCase *g_volumeCase = nullptr;

kivo::DriverApi volumeStepDriver() {
    kivo::DriverApi api = kivo::seams::linked_driver();
    api.set_hookoff_vol = [](int32_t uh, int32_t vol) PHONIC_UBOX_CALL -> int32_t {
        // The simulator sets the volume first, so its record counts the step even in a row that
        // fails. The table is fetched again because a lambda without captures cannot reach api.
        const int32_t r = kivo::seams::linked_driver().set_hookoff_vol(uh, vol);
        if (g_volumeCase && uh == g_volumeCase->handle) {
            for (const auto &e : g_volumeCase->events) ubox_sim_raise(uh, e[0], e[1]);
            // Waiting here, before the volume call returns, guarantees that the engine has handled
            // the events when it rechecks the channel.
            ubox_sim_wait_idle(5000);
        }
        return r;
    };
    return api;
}

class VolumeStep : public Start, public ::testing::WithParamInterface<VolumeStepCase> {};

TEST_P(VolumeStep, FailsAfterTheChannelsOwnStep) {
    const VolumeStepCase &c = GetParam();
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102")});
    // Built once and shared by the rows, which is why the row is passed through g_volumeCase and
    // not stored in the table.
    static const kivo::DriverApi api = volumeStepDriver();
    g_volumeCase = &c;
    kivo::seams::set_driver(&api);
    std::string trace;
    EXPECT_EQ(start(1, "a", "4,5", "", &trace), -1);
    g_volumeCase = nullptr;
    EXPECT_EQ(lastErr(), gbk(c.lastErr));
    const std::string tail = gbk(c.trace);
    // Guards the subtraction below: with a trace shorter than tail the unsigned difference would
    // wrap and substr would throw. Comparing the end of the trace also proves that nothing is
    // printed after the failure text.
    ASSERT_GE(trace.size(), tail.size());
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail) << trace;
    // Rows that fail on box 102 have already set its volume, so this check applies to the rows on
    // 101.
    if (c.handle == 101) {
        EXPECT_EQ(recordOf(102).set_vol_count, 0) << "channel 1 never reached";
    }
}

INSTANTIATE_TEST_SUITE_P(Start, VolumeStep, ::testing::ValuesIn(kVolumeSteps),
                         [](const ::testing::TestParamInfo<VolumeStepCase> &i) { return std::string(i.param.name); });

TEST_F(Start, LastErrClearedByNextStart) {
    prepare({makeBox(101, "SN000101", 0, false, true)});
    ASSERT_EQ(start(1, "a", "", ""), 0);
    EXPECT_EQ(lastErr(), "0 get sn error!");
    StdoutCapture cap;
    cap.start();
    // prepare would close the open engine as well, but outside a capture, and the close line would
    // land in the test's output.
    kivo_close();
    cap.stop();
    prepare({makeBox(101, "SN000101")});
    ASSERT_EQ(start(1, "a", "", ""), 0);
    EXPECT_EQ(lastErr(), "");
}

TEST_F(Start, NewStartBeginsFromAnEmptyTable) {
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102")});
    ASSERT_EQ(start(1, "a", "", ""), 0);
    ASSERT_EQ(kivo_getChCnt(), 2);
    StdoutCapture cap;
    cap.start();
    kivo_close();
    cap.stop();
    prepare({makeBox(301, "SN000301")});
    ASSERT_EQ(start(1, "a", "", ""), 0);
    EXPECT_EQ(kivo_getChCnt(), 1);
    EXPECT_EQ(kivo::chTable[0].uh.load(), 301);
    // Box 102 held slot 1 in the first run; -1 shows that the slot was emptied and not merely left
    // out of the count. Dialling on it is refused with -100.
    EXPECT_EQ(kivo::chTable[1].uh.load(), -1);
    EXPECT_EQ(kivo_dial(1, "1"), -100);
}

TEST_F(Start, RetryWithoutCloseFindsTheBoxesAgain) {
    // The first start fails on a device error and leaves the driver open;
    // the retry opens it again without a close and the box announces itself
    // to the fresh table.
    prepare({makeBox(101, "SN000101")});
    TestClock::onSleep = [](size_t call, uint32_t) {
        ubox_sim_wait_idle(5000);
        // The list of sleeps runs on through both starts, because prepare is not called between
        // them. The retry's sleep is therefore call 1 and raises no error.
        if (call == 0) {
            ubox_sim_raise(101, PHONIC_UBOX_EV_DEVICE_ERROR, 0);
            ubox_sim_wait_idle(5000);
        }
    };
    ASSERT_EQ(start(1, "a", "", ""), -1);
    EXPECT_EQ(lastErr(), gbk("0,状态错误905"));
    ASSERT_EQ(ubox_sim_is_open(), 1);
    std::string trace;
    ASSERT_EQ(start(1, "a", "4", "", &trace), 0) << trace;
    EXPECT_EQ(lastErr(), "");
    EXPECT_EQ(kivo_getChCnt(), 1);
    EXPECT_EQ(kivo::chTable[0].uh.load(), 101);
    EXPECT_EQ(kivo_getChState2(0), 0);
    EXPECT_NE(trace.find("\nopen work sleep=1 r=0 "), std::string::npos) << trace;
    EXPECT_EQ(recordOf(101).hookoff_vol, 4);
}

TEST_F(Start, CloseKeepsTheTable) {
    prepare({makeBox(101, "SN000101")});
    ASSERT_EQ(start(1, "a", "", ""), 0);
    raise(101, PHONIC_UBOX_EV_RING);
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(kivo_close(), 0);
    EXPECT_EQ(cap.stop(), "\nKivo close...");
    EXPECT_EQ(ubox_sim_is_open(), 0);
    // The state and the ring count from the event before the close can still be read afterwards;
    // it takes a new start to empty the table.
    EXPECT_EQ(kivo_getChState2(0), 2);
    EXPECT_EQ(kivo_getRingCnt(0), 1);
}

TEST_F(Start, GetLastErrWritesNoTerminator) {
    prepare({makeBox(101, "SN000101", kNever)});
    ASSERT_EQ(start(0, "a", "", ""), -1);
    char buf[300];
    // The filler shows where writing stops: the byte right after the message must still be 'x'. A
    // caller has to clear its buffer first, as lastErr does. A null buffer is accepted and also
    // gives 0.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kivo_getLastErr(buf), 0);
    const std::string msg = "kivo device does not exist";
    EXPECT_EQ(std::string(buf, msg.size()), msg);
    EXPECT_EQ(buf[msg.size()], 'x');
    EXPECT_EQ(kivo_getLastErr(nullptr), 0);
}

// Real waits: boxes slow to announce themselves. Kept to a few seconds.
class StartRealWait : public Start {
protected:
    void SetUp() override { kivo::seams::set_clock(nullptr, nullptr); }
    static void prepareReal(const std::vector<ubox_sim_box> &boxes) {
        prepare(boxes);
        // prepare ends by installing the test clock, so the real one has to be put back after it;
        // the other way round the sleeps would cost no time and prove nothing.
        kivo::seams::set_clock(nullptr, nullptr);
    }
};

TEST_F(StartRealWait, PollingWaitsForSlowBox) {
    // At 700 ms the boxes miss the first poll, which looks after 500 ms, and are there for the
    // second at about 1000 ms. That is why "open work sleep 0" must appear in the trace.
    prepareReal({makeBox(101, "SN000101", 700), makeBox(102, "SN000102", 700)});
    std::string trace;
    EXPECT_EQ(start(-1, "a", "", "", &trace), 0) << trace;
    EXPECT_EQ(kivo_getChCnt(), 2);
    EXPECT_NE(trace.find("\nopen work sleep 0"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nopen work sleep finished curIdx=2 r=0 state=906 astate=0\n"), std::string::npos) << trace;
}

TEST_F(StartRealWait, OneSecondIsEnoughForABoxAfterAFifthOfASecond) {
    prepareReal({makeBox(101, "SN000101", 200)});
    EXPECT_EQ(start(1, "a", "", ""), 0) << lastErr();
}

TEST_F(StartRealWait, NoWaitMissesASlowBox) {
    // The box would turn up after three seconds, but a start with 0 looks at once and does not
    // wait for it.
    prepareReal({makeBox(101, "SN000101", 3000)});
    EXPECT_EQ(start(0, "a", "", ""), -1);
    EXPECT_EQ(lastErr(), "kivo device does not exist");
}

}  // namespace
}  // namespace kivotest
