// The simulated driver through its exported entry points and control API.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "phonic_ubox.h"
#include "sim_test_util.hpp"
#include "ubox_sim.h"

using ubox_test::Collector;
using ubox_test::Seen;

namespace {

// Drives the simulated driver through its exported calls and its control API, with the event codes
// written as plain numbers. The fixture gives each test a closed driver with default boxes; the
// test then configures, opens and settles it before acting. Events reach Collector on the driver
// thread, while calls made on a box leave their traces in a record that the test fetches. Because
// delivery is asynchronous, the tests wait for a count or for idle before reading events. Closing
// comes before resetting, since a reset has no effect on an open driver.
class Driver : public ::testing::Test {
protected:
    // Clears the environment first so that a later open can't pick up boxes or a script from
    // outside. Collector is emptied last, after any open driver has been closed, so no old event
    // can slip in behind it.
    void SetUp() override {
        ubox_test::set_env("UBOX_SIM_CONTROL", "none");
        ubox_test::set_env("UBOX_SIM_BOXES", nullptr);
        ubox_test::set_env("UBOX_SIM_SCRIPT", nullptr);
        // A driver left open would ignore the reset below and keep its old boxes and records.
        if (ubox_sim_is_open())
            phonic_ubox_2();
        ubox_sim_reset();
        Collector::get().clear();
    }
    // Closing works whether or not the test has already closed, as a close without an open just
    // returns zero. The reset then drops boxes, records and result overrides.
    void TearDown() override {
        phonic_ubox_2();
        ubox_sim_reset();
        ubox_test::set_env("UBOX_SIM_SCRIPT", nullptr);
    }
    static int open() { return phonic_ubox_1(&Collector::callback, 0); }
    // Opens and waits for the default boxes' announcements.
    static void open_and_settle(size_t boxes = 2) {
        // ASSERT macros need a function returning void, which is why this helper reports nothing
        // back. A failure here leaves only the helper, not the test that called it.
        ASSERT_EQ(open(), 0);
        // Code 1 is the plug-in event. An alarm sent after it isn't counted here, so the idle wait
        // below has to cover it.
        ASSERT_TRUE(Collector::get().wait_count(1, boxes));
        ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    }
    static ubox_sim_record record(int32_t h) {
        ubox_sim_record r;
        // The fill pattern makes a field the driver didn't write stand out, where zeros could pass
        // for a real value.
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(ubox_sim_get_record(h, &r), 0) << h;
        return r;
    }
    static std::string temp_path(const char *name) {
        // Tests running in the same pass share the seed, so each needs its own name to keep its
        // file apart.
        return ::testing::TempDir() + "ubox_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + name;
    }
};

TEST_F(Driver, DefaultBoxesAnnounceOnTheDriverThread) {
    open_and_settle();
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].uh, 101);
    EXPECT_EQ(ev[1].uh, 102);
    for (const auto &s : ev) {
        EXPECT_EQ(s.event, 1);
        EXPECT_EQ(s.arg1, 0);
        EXPECT_EQ(s.arg2, 0);
        EXPECT_EQ(s.arg3, 0);
        // The callback must not run inside the open call on the caller's own thread.
        EXPECT_NE(s.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(ev[0].thread, ev[1].thread);
    EXPECT_EQ(ubox_sim_is_open(), 1);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_is_open(), 0);
}

TEST_F(Driver, AnnouncementsFollowDelaysAndAlarm) {
    ASSERT_EQ(ubox_sim_configure_text("201:delay=150;202;203:alarm,delay=60"), 0);
    // Taken before the open, so the times below can only be longer than the configured delays, not
    // shorter.
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(Collector::get().wait_count(1, 3));
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 4u);
    // Sorted by delay, not by position in the text: 202 at once, 203 after 60 ms, 201 after 150
    // ms. The alarm, code 3 with argument 4, directly follows the plug-in of its own box.
    const std::pair<int32_t, int32_t> order[] = {{202, 1}, {203, 1}, {203, 3}, {201, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].uh, order[i].first) << i;
        EXPECT_EQ(ev[i].event, order[i].second) << i;
    }
    EXPECT_EQ(ev[2].arg1, 4);
    EXPECT_GE(ev[1].when - opened, std::chrono::milliseconds(60));
    EXPECT_GE(ev[3].when - opened, std::chrono::milliseconds(150));
}

TEST_F(Driver, ConfigureStructs) {
    ubox_sim_box boxes[2];
    std::memset(boxes, 0, sizeof boxes);
    boxes[0].handle = 7;
    // All eight bytes are used and no terminator is copied, so the serial must be handled by
    // length.
    std::memcpy(boxes[0].serial, "ABCDEFGH", 8);
    boxes[1].handle = 8;
    boxes[1].alarm = 1;
    ASSERT_EQ(ubox_sim_configure(boxes, 2), 0);
    open_and_settle();
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].uh, 7);
    EXPECT_EQ(ev[1].uh, 8);
    EXPECT_EQ(ev[2].event, 3);
    unsigned char sn[8] = {};
    EXPECT_EQ(phonic_ubox_24(7, 0, sn, 8), 0);
    EXPECT_EQ(std::memcmp(sn, "ABCDEFGH", 8), 0);
}

TEST_F(Driver, ConfigureRejectsBadArguments) {
    ubox_sim_box boxes[UBOX_SIM_MAX_BOXES + 1];
    std::memset(boxes, 0, sizeof boxes);
    // Distinct handles throughout, including the extra element, so each call below has just one
    // thing wrong with it.
    for (int i = 0; i <= UBOX_SIM_MAX_BOXES; ++i)
        boxes[i].handle = i + 1;
    EXPECT_EQ(ubox_sim_configure(nullptr, 1), -1);
    EXPECT_EQ(ubox_sim_configure(boxes, -1), -1);
    EXPECT_EQ(ubox_sim_configure(boxes, UBOX_SIM_MAX_BOXES + 1), -1);
    boxes[1].handle = 1;
    EXPECT_EQ(ubox_sim_configure(boxes, 2), -1);
    // Restores a valid pair before the delay is spoiled; otherwise two faults could hide each
    // other.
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
    // Zero boxes is a valid configuration and replaces the default pair, so the open has nothing
    // to announce.
    ASSERT_EQ(ubox_sim_configure(nullptr, 0), 0);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_TRUE(Collector::get().events().empty());
}

TEST_F(Driver, EnvironmentConfiguresBoxes) {
    ubox_test::set_env("UBOX_SIM_BOXES", "301:sn=ENVBOX01");
    open_and_settle(1);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].uh, 301);
    // TearDown clears only the script variable, so the test takes back its own change here.
    ubox_test::set_env("UBOX_SIM_BOXES", nullptr);
}

// An engine that restarts without closing opens again: the driver stays up,
// the new callback takes over and hears every box announce itself again, in
// configuration order, on the same driver thread.
std::atomic<int> g_second_plugins{0};
// Written by the driver thread and read by the test thread, hence atomic.
std::atomic<int> g_second_alarms{0};
void PHONIC_UBOX_CALL second_callback(int32_t uh, int32_t event, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
    if (event == 1)
        ++g_second_plugins;
    if (event == 3 && arg1 == 4)
        ++g_second_alarms;
    // Collector still has to see each event, or the waits in the test would time out.
    Collector::callback(uh, event, arg1, arg2, arg3);
}

TEST_F(Driver, SecondOpenAnnouncesAgainToTheNewCallback) {
    ASSERT_EQ(ubox_sim_configure_text("202;201:alarm"), 0);
    open_and_settle();
    const auto first = Collector::get().events();
    ASSERT_EQ(first.size(), 3u);
    // The driver stays open here; emptying Collector makes the next wait depend on the new
    // announcements.
    Collector::get().clear();
    g_second_plugins = 0;
    g_second_alarms = 0;
    EXPECT_EQ(phonic_ubox_1(&second_callback, 0), 0);
    EXPECT_EQ(ubox_sim_is_open(), 1);
    ASSERT_TRUE(Collector::get().wait_count(1, 2));
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 3u);
    const std::pair<int32_t, int32_t> order[] = {{202, 1}, {201, 1}, {201, 3}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ev[i].uh, order[i].first) << i;
        EXPECT_EQ(ev[i].event, order[i].second) << i;
        // The thread id from the first open must come back, which shows the second open didn't
        // start another driver thread.
        EXPECT_EQ(ev[i].thread, first[0].thread) << i;
    }
    EXPECT_EQ(g_second_plugins.load(), 2);
    EXPECT_EQ(g_second_alarms.load(), 1);
    // Calls on the boxes still work; one close ends it all.
    EXPECT_EQ(phonic_ubox_17(202, "12"), 0);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_is_open(), 0);
    EXPECT_EQ(ubox_sim_raise(202, 11, 0), -1);
}

TEST_F(Driver, CloseWithoutOpenReturnsZero) {
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(ubox_sim_raise(101, 11, 0), -1);
    EXPECT_EQ(ubox_sim_raise_text(101, 21, "1"), -1);
    // With the driver closed nothing is pending, so the wait succeeds.
    EXPECT_EQ(ubox_sim_wait_idle(10), 0);
}

TEST_F(Driver, ReopenAnnouncesAgain) {
    open_and_settle();
    ASSERT_EQ(phonic_ubox_2(), 0);
    Collector::get().clear();
    open_and_settle();
    EXPECT_EQ(Collector::get().events().size(), 2u);
}

TEST_F(Driver, SerialReads) {
    // Three kinds of serial: a full one, the word fail that makes reads of this box fail, and one
    // shorter than eight characters.
    ASSERT_EQ(ubox_sim_configure_text("101:sn=AB12CD34;102:sn=fail;103:sn=XY"), 0);
    open_and_settle(3);
    struct Case {
        int32_t uh;
        int32_t size;
        int32_t result;
        // Size 3 copies AB1 and leaves five fill characters. The short serial XY is padded with
        // six zero bytes when eight are asked for. Failed reads leave the buffer as it was.
        const char *expect; // 8 bytes expected in the buffer (pre-filled with '#')
    } cases[] = {
        {101, 8, 0, "AB12CD34"},
        {101, 3, 0, "AB1#####"},
        {101, 0, 0, "########"},
        {101, -1, -1, "########"},
        {102, 8, -1, "########"},
        {103, 8, 0, "XY\0\0\0\0\0\0"},
        {999, 8, -1, "########"},
    };
    for (const auto &c : cases) {
        unsigned char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(phonic_ubox_24(c.uh, 0, buf, c.size), c.result) << c.uh << "/" << c.size;
        // Compared as raw bytes because a string comparison would stop at the first zero of the
        // padded serial.
        EXPECT_EQ(std::memcmp(buf, c.expect, 8), 0) << c.uh << "/" << c.size;
        // The second half of the buffer lies beyond the largest size asked for, so a changed byte
        // there means the call wrote too far.
        for (size_t i = 8; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << "overrun at " << i;
    }
    EXPECT_EQ(phonic_ubox_24(101, 0, nullptr, 8), -1);
    // Four table rows plus the null-buffer call make five: refused reads count as well.
    EXPECT_EQ(record(101).serial_reads, 5);
    EXPECT_EQ(record(102).serial_reads, 1);
}

TEST_F(Driver, SerialReadFailsWhenClosed) {
    unsigned char buf[8] = {};
    EXPECT_EQ(phonic_ubox_24(101, 0, buf, 8), -1);
}

// Builds the number byte by byte, so host byte order and alignment don't matter. Bytes 40 1F 00 00
// in hex give 8000. The top byte is made unsigned before the shift, because a value of 80 hex or
// more would otherwise move into the sign bit of an int. The caller must make sure four bytes
// exist at the offset.
uint32_t le32(const std::string &s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t le16(const std::string &s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return p[0] | (p[1] << 8);
}

// A file that can't be opened gives an empty string, the same as an empty file; the failure test
// relies on that.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Driver, RecordingWritesAValidWav) {
    open_and_settle();
    const std::string path = temp_path("rec.wav");
    // An old file of the same name could otherwise satisfy the checks without a new recording.
    std::remove(path.c_str());
    ASSERT_EQ(phonic_ubox_6(101, path.c_str(), 100), 0);
    auto r = record(101);
    EXPECT_EQ(r.recording, 1);
    EXPECT_EQ(r.rec_value, 100);
    EXPECT_STREQ(r.rec_path, path.c_str());
    EXPECT_EQ(r.rec_start_count, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(phonic_ubox_8(101), 0);
    r = record(101);
    EXPECT_EQ(r.recording, 0);
    EXPECT_EQ(r.rec_stop_count, 1);

    const std::string wav = slurp(path);
    // The header takes 44 bytes, and the fixed offsets below are only valid if they are all there.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);     // PCM
    EXPECT_EQ(le16(wav, 22), 1u);     // mono
    EXPECT_EQ(le32(wav, 24), 8000u);  // Hz
    EXPECT_EQ(le32(wav, 28), 16000u); // bytes per second
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    // Everything after the 44 header bytes is sample data, so 800 bytes of sound give a file of
    // 844.
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    // At least the 50 ms slept: 400 samples.
    EXPECT_GE(le32(wav, 40), 800u);
    std::remove(path.c_str());
}

TEST_F(Driver, CloseFinishesAnOpenRecording) {
    open_and_settle();
    const std::string path = temp_path("close.wav");
    ASSERT_EQ(phonic_ubox_6(102, path.c_str(), 0), 0);
    // Closing in mid-recording must finish the file: both size fields are checked although
    // phonic_ubox_8 was not called.
    ASSERT_EQ(phonic_ubox_2(), 0);
    // Records outlive the close and can be read until the next reset.
    EXPECT_EQ(record(102).recording, 0);
    const std::string wav = slurp(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    std::remove(path.c_str());
}

TEST_F(Driver, RecordingFailures) {
    open_and_settle();
    const std::string path = temp_path("unknown.wav");
    EXPECT_LT(phonic_ubox_6(999, path.c_str(), 0), 0);
    EXPECT_TRUE(slurp(path).empty());
    EXPECT_LT(phonic_ubox_6(101, "no-such-folder-ubox/sub/x.wav", 0), 0);
    EXPECT_EQ(record(101).recording, 0);
    EXPECT_LT(phonic_ubox_6(101, nullptr, 0), 0);
    EXPECT_LT(phonic_ubox_6(101, "", 0), 0);
    // Three failed starts were made on 101, and each counts; the one on 999 belongs to another
    // handle.
    EXPECT_EQ(record(101).rec_start_count, 3);
}

TEST_F(Driver, PassThroughCallsAreRecorded) {
    open_and_settle();
    EXPECT_EQ(phonic_ubox_17(101, "123"), 0);
    EXPECT_EQ(phonic_ubox_17(101, "*45#"), 0);
    EXPECT_EQ(phonic_ubox_13(101), 0);
    // The value stored here is what phonic_ubox_13 returns next; before it, the same call returned
    // 0.
    EXPECT_EQ(phonic_ubox_27(101, 7), 0);
    EXPECT_EQ(phonic_ubox_13(101), 7);
    EXPECT_EQ(phonic_ubox_21(101, 1), 0);
    EXPECT_EQ(phonic_ubox_21(101, 0), 0);
    ubox_sim_set_voltage(101, 48, 0); // no automatic reports here
    EXPECT_EQ(phonic_ubox_14(101), 0);
    auto r = record(101);
    // Texts from separate dial calls are joined in order: 123 and *45# become one string with a
    // dial count of 2.
    EXPECT_STREQ(r.dialled, "123*45#");
    EXPECT_EQ(r.dial_count, 2);
    EXPECT_EQ(r.hookoff_vol, 7);
    EXPECT_EQ(r.set_vol_count, 1);
    EXPECT_EQ(r.get_vol_count, 2);
    // Keeps the last value given, 0 after 1, while the counter beside it holds both calls.
    EXPECT_EQ(r.agc, 0);
    EXPECT_EQ(r.agc_count, 2);
    EXPECT_EQ(r.voltage_reports, 1);
    EXPECT_EQ(r.voltage_start_count, 1);
    EXPECT_EQ(phonic_ubox_15(101), 0);
    r = record(101);
    EXPECT_EQ(r.voltage_reports, 0);
    EXPECT_EQ(r.voltage_stop_count, 1);
    // The other box saw nothing.
    r = record(102);
    EXPECT_EQ(r.dial_count, 0);
    // -1 marks a setting no call has touched, which keeps it apart from a real 0.
    EXPECT_EQ(r.agc, -1);
    EXPECT_STREQ(r.dialled, "");
}

TEST_F(Driver, DialledTextIsBoundedAndTerminated) {
    open_and_settle();
    // Two calls offer 400 digits, more than the record can hold. The text must fill the array up
    // to one byte and end in a terminator, and the second call still counts.
    const std::string digits(200, '5');
    EXPECT_EQ(phonic_ubox_17(101, digits.c_str()), 0);
    EXPECT_EQ(phonic_ubox_17(101, digits.c_str()), 0);
    const auto r = record(101);
    EXPECT_EQ(std::strlen(r.dialled), sizeof r.dialled - 1);
    EXPECT_EQ(r.dial_count, 2);
}

TEST_F(Driver, UnknownHandlesFailButAreRecorded) {
    open_and_settle();
    EXPECT_EQ(phonic_ubox_17(0, "9"), -1);
    EXPECT_EQ(phonic_ubox_13(-1), -1);
    EXPECT_EQ(phonic_ubox_21(0, 1), -1);
    EXPECT_EQ(phonic_ubox_8(0), -1);
    EXPECT_EQ(phonic_ubox_27(0, 3), -1);
    EXPECT_EQ(phonic_ubox_14(0), -1);
    EXPECT_EQ(phonic_ubox_15(0), -1);
    // Handle 0 belongs to no box, yet the failed calls above left their arguments in a record of
    // its own.
    const auto r = record(0);
    EXPECT_STREQ(r.dialled, "9");
    EXPECT_EQ(r.agc, 1);
    ubox_sim_record none;
    // No box has this handle and no call has used it, so there is no record to copy.
    EXPECT_EQ(ubox_sim_get_record(12345, &none), -1);
    EXPECT_EQ(ubox_sim_get_record(101, nullptr), -1);
}

TEST_F(Driver, ResultOverrides) {
    // The ordinal is the number at the end of the entry point's name. The call is wrapped so that
    // one loop can run functions with different parameters.
    struct Case {
        int ordinal;
        int32_t result;
        std::function<int32_t()> call;
    } cases[] = {
        {6, -9, [] { return phonic_ubox_6(101, "", 0); }},
        {8, 11, [] { return phonic_ubox_8(101); }},
        {13, 42, [] { return phonic_ubox_13(101); }},
        {14, -3, [] { return phonic_ubox_14(101); }},
        {15, 5, [] { return phonic_ubox_15(101); }},
        {17, -100, [] { return phonic_ubox_17(101, "1"); }},
        {21, 2, [] { return phonic_ubox_21(101, 1); }},
        {24, -1, [] { unsigned char b[8]; return phonic_ubox_24(101, 0, b, 8); }},
        {27, 77, [] { return phonic_ubox_27(999, 1); }},
    };
    open_and_settle();
    // A period of 0 keeps phonic_ubox_14 from starting automatic reports during the loop.
    ubox_sim_set_voltage(101, 48, 0);
    for (const auto &c : cases) {
        ubox_sim_set_result(c.ordinal, c.result);
        // The override wins over the real outcome: the call on unknown handle 999 returns 77 where
        // it would otherwise fail, and the valid dial returns -100.
        EXPECT_EQ(c.call(), c.result) << c.ordinal;
    }
    // reset drops the overrides
    phonic_ubox_2();
    // Works only because the driver was closed just before. Afterwards phonic_ubox_13 gives 0
    // again instead of 42.
    ubox_sim_reset();
    open_and_settle();
    EXPECT_EQ(phonic_ubox_13(101), 0);
    EXPECT_EQ(phonic_ubox_17(101, "1"), 0);
}

TEST_F(Driver, ResetIsIgnoredWhileOpen) {
    open_and_settle();
    EXPECT_EQ(phonic_ubox_17(101, "12"), 0);
    // Has no effect with the driver open, so the dialled text is still there; the same call after
    // the close empties it.
    ubox_sim_reset();
    EXPECT_STREQ(record(101).dialled, "12");
    phonic_ubox_2();
    ubox_sim_reset();
    EXPECT_STREQ(record(101).dialled, "");
}

TEST_F(Driver, RaisedEventsArriveInOrderAsGiven) {
    open_and_settle();
    Collector::get().clear();
    // Includes a handle without a box and codes that are zero, negative or large: the driver hands
    // them on unchanged and doesn't filter them.
    const std::pair<int32_t, int32_t> raised[] = {{101, 11}, {102, 12}, {555, 1}, {101, 0}, {101, -4}, {101, 31}, {101, 1000}};
    // Numbers the events 1 to 7, so the event at index i must carry i + 1 and a swap would show.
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
        EXPECT_NE(ev[i].thread, std::this_thread::get_id());
    }
}

TEST_F(Driver, RaiseTextPassesACopy) {
    open_and_settle();
    Collector::get().clear();
    {
        // The block ends before the idle wait, so both source buffers are gone by the time the
        // events are checked. Only a copy taken inside the call can give the right texts.
        std::string number = "13800138000";
        ASSERT_EQ(ubox_sim_raise_text(101, 21, number.c_str()), 0);
        number.assign(number.size(), 'X'); // the caller's buffer changes at once
        // Bytes above the ASCII range, which must reach the callback without any conversion.
        std::vector<char> gbk = {'\xC4', '\xE3', '\xBA', '\xC3', '\0'};
        ASSERT_EQ(ubox_sim_raise_text(102, 21, gbk.data()), 0);
        gbk.assign(gbk.size(), 0);
    }
    // Refused, and it queues nothing: the count below stays at two.
    EXPECT_EQ(ubox_sim_raise_text(101, 21, nullptr), -1);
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
        if (s.event == 11) {
            // The delay comes before the flag is set. A wait that ended as soon as the queue was
            // empty would return during this sleep and find the flag still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            returned = true;
        }
    });
    ASSERT_EQ(ubox_sim_raise(101, 11, 0), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_TRUE(returned);
}

TEST_F(Driver, WaitIdleTimesOut) {
    open_and_settle();
    // Two rings 60 seconds apart: the second stays pending, so a wait of 50 ms has to give up.
    ASSERT_EQ(ubox_sim_run_line("ring 101 2 60000"), 0);
    EXPECT_EQ(ubox_sim_wait_idle(50), -1);
}

TEST_F(Driver, WaitIdleFromTheCallbackDoesNotBlock) {
    open_and_settle();
    // Starts at 1, which is neither the success nor the failure result, so the check also proves
    // that the hook ran.
    std::atomic<int> inner{1};
    Collector::get().set_hook([&](const Seen &s) {
        if (s.event == 11)
            inner = ubox_sim_wait_idle(1000);
    });
    ASSERT_EQ(ubox_sim_raise(101, 11, 0), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    // The driver can't become idle while this callback is still running, so a wait made from
    // inside it reports failure.
    EXPECT_EQ(inner, -1);
}

TEST_F(Driver, CallbackMayCallTheDriver) {
    open_and_settle();
    std::atomic<int32_t> inner{1};
    // Stops the reports from within the callback for code 16, on the driver thread. This would
    // hang if events were delivered under a lock that the exported calls also need.
    Collector::get().set_hook([&](const Seen &s) {
        if (s.event == 16)
            inner = phonic_ubox_15(s.uh);
    });
    ubox_sim_set_voltage(101, 48, 0);
    ASSERT_EQ(phonic_ubox_14(101), 0);
    // Raised by hand because the period of 0 above switches automatic reports off.
    ASSERT_EQ(ubox_sim_raise(101, 16, 48), 0);
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(record(101).voltage_reports, 0);
}

TEST_F(Driver, CloseStopsEventDelivery) {
    open_and_settle();
    // At 5 ms each, the fifty events below take at least 250 ms to deliver, so the close arrives
    // while many are still queued.
    Collector::get().set_hook([](const Seen &) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(ubox_sim_raise(101, 11, i), 0);
    // Adds a second source, a report every millisecond, that the close has to stop too.
    ubox_sim_set_voltage(102, 49, 1);
    ASSERT_EQ(phonic_ubox_14(102), 0);
    ASSERT_EQ(phonic_ubox_2(), 0);
    // Set only after the close has returned; from here on any delivery is an error.
    Collector::get().mark_closed();
    const size_t after_close = Collector::get().events().size();
    // Long enough for dozens of reports at 1 ms each, had the timer survived the close.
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
    // Three reports from a single start call show that they repeat.
    ASSERT_TRUE(Collector::get().wait_count(16, 3));
    ASSERT_EQ(phonic_ubox_15(101), 0);
    // Collector was emptied after the announcements, so only voltage events of this box may be
    // present.
    for (const auto &s : Collector::get().events()) {
        EXPECT_EQ(s.uh, 101);
        EXPECT_EQ(s.event, 16);
        EXPECT_EQ(s.arg1, 55);
    }
    // A negative period is refused, while 0 is accepted elsewhere as no automatic reports.
    EXPECT_EQ(ubox_sim_set_voltage(101, 55, -1), -1);
}

TEST_F(Driver, DefaultVoltageReportsCarry48) {
    open_and_settle();
    Collector::get().clear();
    // Nothing has set a voltage for this box, so both the value 48 and the period come from the
    // defaults.
    ASSERT_EQ(phonic_ubox_14(102), 0);
    ASSERT_TRUE(Collector::get().wait_count(16, 1));
    phonic_ubox_15(102);
    const auto ev = Collector::get().events();
    EXPECT_EQ(ev[0].uh, 102);
    EXPECT_EQ(ev[0].arg1, 48);
}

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
    const auto ev = Collector::get().events();
    const struct {
        int32_t uh, event;
        // A value of -1 skips the comparison, used for caller numbers because their argument is an
        // address.
        intptr_t arg1;
    } want[] = {
        {101, 11, 0}, {101, 11, 0},  {101, 21, -1}, {101, 22, '1'}, {101, 23, '1'}, {101, 22, '#'},
        {101, 23, '#'}, {101, 12, 0}, {101, 30, 0}, {102, 3, 4},    {102, 16, 30},  {7, 99, 5},
        {101, 13, 0}, {101, 15, 0},  {101, 10, 0},  {101, 24, 0},   {102, 2, 0},    {102, 1, 0},
        {101, 21, -1},
    };
    // Nineteen events from eighteen lines: ring gives two, dtmf gives a down and an up for each of
    // its two keys, and the comment and both waits give none. Positions 2 and 18 are read
    // afterwards, so a wrong count must end the test here.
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
    // The line itself is well formed and works later on; only the closed driver makes it fail.
    EXPECT_EQ(ubox_sim_run_line("ring 101"), -1); // not open
    EXPECT_EQ(ubox_sim_run_line(nullptr), -1);
    open_and_settle();
    EXPECT_EQ(ubox_sim_run_line("nonsense"), -1);
    EXPECT_EQ(ubox_sim_run_line("ring"), -1);
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 101 5"), -1);
    EXPECT_EQ(phonic_ubox_17(101, "5"), 0);
    // The same line failed two lines earlier, before the digit was dialled: it compares with the
    // box's record at that moment.
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 101 5"), 0);
    EXPECT_EQ(ubox_sim_run_line("expect-dialled 4444 5"), -1);
    // Has the same effect as ubox_sim_set_result, with the ordinal first and the result second.
    EXPECT_EQ(ubox_sim_run_line("result 13 9"), 0);
    EXPECT_EQ(phonic_ubox_13(101), 9);
    EXPECT_EQ(ubox_sim_run_line("voltage-auto 101 50 0"), 0);
    EXPECT_EQ(ubox_sim_run_line("status"), 0);
}

TEST_F(Driver, ScriptFile) {
    const std::string path = temp_path("script.ubox");
    {
        std::ofstream out(path, std::ios::binary);
        // Mixes CRLF, LF and an empty line; all must be accepted, and only the two ring lines
        // raise events.
        out << "# two rings\r\nring 101\n\nring 102\nwait-idle\n";
    }
    open_and_settle();
    Collector::get().clear();
    EXPECT_EQ(ubox_sim_run_file(path.c_str()), 0);
    EXPECT_EQ(Collector::get().events().size(), 2u);
    {
        std::ofstream out(path, std::ios::binary);
        out << "ring 101\nbad line\nring 102\n";
    }
    Collector::get().clear();
    EXPECT_EQ(ubox_sim_run_file(path.c_str()), -1);
    // The bad line ended the script without a wait, so the ring before it has to be given time to
    // arrive.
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
    ubox_test::set_env("UBOX_SIM_SCRIPT", path.c_str());
    ASSERT_EQ(open(), 0);
    // The caller number comes last in the script, so its arrival means the two rings are already
    // in the list. It also makes it the final event read below.
    ASSERT_TRUE(Collector::get().wait_count(21, 1));
    const auto ev = Collector::get().events();
    EXPECT_EQ(Collector::count(ev, 11), 2u);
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
    ubox_test::set_env("UBOX_SIM_SCRIPT", path.c_str());
    // Returns within its limits although the script is in a one-minute wait, which shows that a
    // waiting script doesn't keep the driver busy.
    open_and_settle();
    EXPECT_EQ(phonic_ubox_2(), 0); // returns without waiting a minute
    EXPECT_EQ(Collector::count(Collector::get().events(), 11), 0u);
    std::remove(path.c_str());
}

} // namespace

namespace {

// The shipped two-line call, its pauses left out.
TEST_F(Driver, TwoLineCallScript) {
    std::ifstream in(std::string(UBOX_SCRIPTS_DIR) + "/two-line-call.ubox", std::ios::binary);
    ASSERT_TRUE(in.good());
    open_and_settle();
    Collector::get().clear();
    std::string line;
    int waits = 0;
    while (std::getline(in, line)) {
        // True only for a match at the very start of the line, so it skips wait and wait-idle
        // alike and the test runs without the pauses.
        if (line.rfind("wait", 0) == 0) {
            ++waits;
            continue;
        }
        ASSERT_EQ(ubox_sim_run_line(line.c_str()), 0) << line;
    }
    EXPECT_GE(waits, 5); // paced for a polling application
    ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    const auto ev = Collector::get().events();
    // Adds up true comparisons as 1, giving the number of events with this code on this box.
    auto count = [&](int32_t uh, int32_t event) {
        size_t n = 0;
        for (const auto &s : ev)
            n += s.uh == uh && s.event == event;
        return n;
    };
    for (int32_t uh : {101, 102}) {
        EXPECT_GE(count(uh, 11), 2u) << uh;
        EXPECT_EQ(count(uh, 21), 1u) << uh;
        EXPECT_GE(count(uh, 22), 1u) << uh;
        // Down and up events must balance, without fixing how many keys the script presses.
        EXPECT_EQ(count(uh, 22), count(uh, 23)) << uh;
        EXPECT_EQ(count(uh, 12), 1u) << uh;
        EXPECT_EQ(count(uh, 30), 1u) << uh;
    }
    EXPECT_EQ(count(102, 2), 1u);
    EXPECT_EQ(ev.back().uh, 102);
    // Code 2 is the unplug of box 102, which must come after everything else in the call.
    EXPECT_EQ(ev.back().event, 2);
}

} // namespace
