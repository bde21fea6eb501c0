// The entry points an engine calls on open boxes: serial reads, pass-through calls, overrides.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "driver_fixture.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox_test::Driver;

namespace {

TEST_F(Driver, SerialReads) {
    // The serial text "fail" makes reads of box 102 fail, and the short "XY" is filled up with
    // zero bytes.
    ASSERT_EQ(ubox_sim_configure_text("101:sn=AB12CD34;102:sn=fail;103:sn=XY"), 0);
    open_and_settle(3);
    struct Case {
        int32_t uh;
        int32_t size;
        int32_t result;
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
        EXPECT_EQ(std::memcmp(buf, c.expect, 8), 0) << c.uh << "/" << c.size;
        for (size_t i = 8; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << "overrun at " << i;
    }
    EXPECT_EQ(phonic_ubox_24(101, 0, nullptr, 8), -1);
    // Four table rows plus the null-buffer call make five: refused reads are counted as well.
    EXPECT_EQ(record(101).serial_reads, 5);
    EXPECT_EQ(record(102).serial_reads, 1);
}

// The driver is never opened in this test, so even a default handle is refused.
TEST_F(Driver, SerialReadFailsWhenClosed) {
    unsigned char buf[8] = {};
    EXPECT_EQ(phonic_ubox_24(101, 0, buf, 8), -1);
}

TEST_F(Driver, PassThroughCallsAreRecorded) {
    open_and_settle();
    EXPECT_EQ(phonic_ubox_17(101, "123"), 0);
    // Digits from separate calls are joined in the record, giving "123*45#" with a dial count of
    // 2.
    EXPECT_EQ(phonic_ubox_17(101, "*45#"), 0);
    EXPECT_EQ(phonic_ubox_13(101), 0);
    EXPECT_EQ(phonic_ubox_27(101, 7), 0);
    // Reads back the volume set just before; the earlier read returned the initial 0.
    EXPECT_EQ(phonic_ubox_13(101), 7);
    EXPECT_EQ(phonic_ubox_21(101, 1), 0);
    EXPECT_EQ(phonic_ubox_21(101, 0), 0);
    ubox_sim_set_voltage(101, 48, 0); // no automatic reports here
    EXPECT_EQ(phonic_ubox_14(101), 0);
    auto r = record(101);
    EXPECT_STREQ(r.dialled, "123*45#");
    EXPECT_EQ(r.dial_count, 2);
    EXPECT_EQ(r.hookoff_vol, 7);
    EXPECT_EQ(r.set_vol_count, 1);
    EXPECT_EQ(r.get_vol_count, 2);
    // The record keeps the last value, while the count covers both calls.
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
    // Here -1 means never set, which differs from 0 for switched off.
    EXPECT_EQ(r.agc, -1);
    EXPECT_STREQ(r.dialled, "");
}

TEST_F(Driver, DialledTextIsBoundedAndTerminated) {
    open_and_settle();
    const std::string digits(200, '5');
    EXPECT_EQ(phonic_ubox_17(101, digits.c_str()), 0);
    EXPECT_EQ(phonic_ubox_17(101, digits.c_str()), 0);
    const auto r = record(101);
    // The 400 digits dialled are more than the field holds. The text is cut to leave room for the
    // terminator, yet both calls succeed and are counted.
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
    // Calls on a handle that is not a box still leave a record under that handle. Handle 12345 was
    // never used, so asking for its record fails.
    const auto r = record(0);
    EXPECT_STREQ(r.dialled, "9");
    EXPECT_EQ(r.agc, 1);
    ubox_sim_record none;
    EXPECT_EQ(ubox_sim_get_record(12345, &none), -1);
    EXPECT_EQ(ubox_sim_get_record(101, nullptr), -1);
}

// An override replaces the return value whatever the call would have given: ordinal 27 returns 77
// even for handle 999, which is no box. Each lambda makes the call whose number matches its
// ordinal.
TEST_F(Driver, ResultOverrides) {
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
    // A period of 0 keeps timed voltage events out of the way when call 14 is made.
    ubox_sim_set_voltage(101, 48, 0);
    for (const auto &c : cases) {
        ubox_sim_set_result(c.ordinal, c.result);
        EXPECT_EQ(c.call(), c.result) << c.ordinal;
    }
    // reset drops the overrides
    phonic_ubox_2();
    ubox_sim_reset();
    open_and_settle();
    EXPECT_EQ(phonic_ubox_13(101), 0);
    EXPECT_EQ(phonic_ubox_17(101, "1"), 0);
}

TEST_F(Driver, ResetIsIgnoredWhileOpen) {
    open_and_settle();
    EXPECT_EQ(phonic_ubox_17(101, "12"), 0);
    ubox_sim_reset();
    // The digits dialled before are still there, so the reset did nothing; the same call after
    // closing empties the record.
    EXPECT_STREQ(record(101).dialled, "12");
    phonic_ubox_2();
    ubox_sim_reset();
    EXPECT_STREQ(record(101).dialled, "");
}

} // namespace
