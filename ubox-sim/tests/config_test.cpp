/*
 * Checks how box descriptions are read, from text and from the public C struct, and what a box
 * gets when a setting is left out. The tables pair accepted texts with the expected first box, and
 * refused texts with an output list that must stay as it was. Number parsing is tested separately,
 * at the edges of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "box_config.hpp"

namespace ubox {
namespace {

// Passes the length explicitly so that zero bytes in the serial survive into the string and are
// compared too.
std::string serial_of(const BoxSpec &b) {
    return std::string(reinterpret_cast<const char *>(b.serial.data()), b.serial.size());
}

TEST(BoxConfig, DefaultIsTwoBoxes) {
    const auto boxes = default_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].handle, 101);
    EXPECT_EQ(serial_of(boxes[0]), "SN000101");
    EXPECT_EQ(boxes[1].handle, 102);
    EXPECT_EQ(serial_of(boxes[1]), "SN000102");
    for (const auto &b : boxes) {
        EXPECT_FALSE(b.alarm);
        EXPECT_FALSE(b.serial_fails);
        EXPECT_EQ(b.announce_delay_ms, 0);
        EXPECT_EQ(b.voltage, 48);
        EXPECT_EQ(b.voltage_period_ms, 200);
    }
}

TEST(BoxConfig, ParsesFullExample) {
    std::vector<BoxSpec> boxes;
    std::string err;
    // The third box gives no serial, so it gets one made from its handle: 103 becomes SN000103.
    // The value "failed" is not taken as a serial but sets serial_fails.
    ASSERT_TRUE(parse_boxes("101:sn=AB12CD34,delay=500;102:sn=failed;103:alarm", boxes, err)) << err;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].handle, 101);
    EXPECT_EQ(serial_of(boxes[0]), "AB12CD34");
    EXPECT_EQ(boxes[0].announce_delay_ms, 500);
    EXPECT_TRUE(boxes[1].serial_fails);
    EXPECT_EQ(boxes[2].handle, 103);
    EXPECT_TRUE(boxes[2].alarm);
    EXPECT_EQ(serial_of(boxes[2]), "SN000103");
}

TEST(BoxConfig, ShortSerialIsZeroPadded) {
    std::vector<BoxSpec> boxes;
    std::string err;
    ASSERT_TRUE(parse_boxes("7:sn=AB", boxes, err)) << err;
    ASSERT_EQ(boxes.size(), 1u);
    // The length 8 is needed; without it the string would end at the first zero byte and hold just
    // "AB".
    EXPECT_EQ(serial_of(boxes[0]), std::string("AB\0\0\0\0\0\0", 8));
}

// Apart from the count, the expected values describe the first box only, and they are not looked
// at when count is 0.
struct GoodCase {
    const char *text;
    size_t count;
    int32_t first_handle;
    int32_t voltage;
    int32_t period;
};

TEST(BoxConfig, GoodTexts) {
    // Blanks around names and values are ignored, and empty entries from doubled or trailing
    // separators are skipped, so "1;;2" is two boxes. Sixteen boxes is the most that is accepted;
    // the refused list below has seventeen.
    const GoodCase cases[] = {
        {"", 0, 0, 48, 200},
        {"   ", 0, 0, 48, 200},
        {"5", 1, 5, 48, 200},
        {" 5 : delay = 10 ", 1, 5, 48, 200},
        {"-3;4;", 2, -3, 48, 200},
        {"1;;2", 2, 1, 48, 200},
        {"9:voltage=60,period=0", 1, 9, 60, 0},
        {"9:voltage=-5,period=1000,", 1, 9, -5, 1000},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16", 16, 1, 48, 200},
    };
    for (const auto &c : cases) {
        std::vector<BoxSpec> boxes;
        std::string err;
        ASSERT_TRUE(parse_boxes(c.text, boxes, err)) << c.text << ": " << err;
        ASSERT_EQ(boxes.size(), c.count) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(boxes[0].handle, c.first_handle) << c.text;
            EXPECT_EQ(boxes[0].voltage, c.voltage) << c.text;
            EXPECT_EQ(boxes[0].voltage_period_ms, c.period) << c.text;
        }
    }
}

TEST(BoxConfig, BadTextsAreRefusedAndLeaveOutputAlone) {
    // Among the refusals are an empty serial, one of nine characters where eight fit, a repeated
    // handle, a value given to the plain alarm flag, and a handle too large for 32 bits.
    const char *cases[] = {
        "abc",
        "101:sn=",
        "101:sn=123456789",
        "101:delay=-1",
        "101:delay=x",
        "101:color=red",
        "101:alarm=1",
        "101;101",
        "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17",
        "99999999999",
        ":sn=AB",
        "101:period=-1",
    };
    for (const char *text : cases) {
        // A marker box is placed in the list first; finding it untouched afterwards shows that a
        // failed parse neither clears nor partly fills the output.
        std::vector<BoxSpec> boxes(1);
        boxes[0].handle = 42;
        std::string err;
        EXPECT_FALSE(parse_boxes(text, boxes, err)) << text;
        EXPECT_FALSE(err.empty()) << text;
        ASSERT_EQ(boxes.size(), 1u) << text;
        EXPECT_EQ(boxes[0].handle, 42) << text;
    }
}

TEST(BoxConfig, ParseInt) {
    struct Case {
        const char *s;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},      {"-12", true, -12},      {"+7", true, 7},     {"", false, 0},
        {"-", false, 0},     {"1x", false, 0},        {" 1", false, 0},    {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483648", true, -2147483648LL}, {"99999999999999999999", false, 0},
    };
    for (const auto &c : cases) {
        // A value no case expects, so the second check can tell that a failed parse leaves the
        // output alone.
        int64_t v = -99;
        EXPECT_EQ(parse_int(c.s, INT32_MIN, INT32_MAX, v), c.ok) << c.s;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.s;
    }
}

TEST(BoxConfig, FromPublicStruct) {
    ubox_sim_box b;
    std::memset(&b, 0, sizeof b);
    b.handle = 77;
    // Fills all eight bytes without a terminator, so the conversion must go by length.
    std::memcpy(b.serial, "ZZ99YY88", 8);
    b.serial_fails = 1;
    b.alarm = 1;
    b.announce_delay_ms = 30;
    const BoxSpec s = from_public(b);
    EXPECT_EQ(s.handle, 77);
    EXPECT_EQ(serial_of(s), "ZZ99YY88");
    EXPECT_TRUE(s.serial_fails);
    EXPECT_TRUE(s.alarm);
    EXPECT_EQ(s.announce_delay_ms, 30);
}

} // namespace
} // namespace ubox
