/*
 * Checks parse_command against one table of lines it must accept and one it must refuse. An
 * accepted line is compared with every field of the expected Command, so fields that the line does
 * not use are checked too. A refused line must give an error text and leave the handle as it was.
 */
#include <gtest/gtest.h>

#include "phonic_ubox.h"
#include "script.hpp"

namespace ubox {
namespace {

struct Good {
    const char *line;
    Op op;
    int32_t handle;
    // Set in the rows for Raise and for "event 101 21". The cid, ring and dtmf rows expect 0, so
    // the same CallerId op comes with event 21 or 0 depending on how the line was written.
    int32_t event;
    // Numbers after the handle land here and then in b: "ring 101 3 1000" gives 3 and 1000.
    // Left-out numbers take defaults, so "ring 101" gives 1 and "wait-idle" gives 5000.
    int64_t a;
    int64_t b;
    const char *text;
};

TEST(Script, GoodLines) {
    const Good cases[] = {
        {"", Op::Nothing, 0, 0, 0, 0, ""},
        {"   \t", Op::Nothing, 0, 0, 0, 0, ""},
        {"# a comment", Op::Nothing, 0, 0, 0, 0, ""},
        {"  #ring 101", Op::Nothing, 0, 0, 0, 0, ""},
        {"wait 250", Op::Wait, 0, 0, 250, 0, ""},
        {"wait-idle", Op::WaitIdle, 0, 0, 5000, 0, ""},
        {"wait-idle 100", Op::WaitIdle, 0, 0, 100, 0, ""},
        {"plug 101", Op::Raise, 101, PHONIC_UBOX_EV_PLUG_IN, 0, 0, ""},
        {"unplug 102", Op::Raise, 102, PHONIC_UBOX_EV_UNPLUG, 0, 0, ""},
        {"offhook 101", Op::Raise, 101, PHONIC_UBOX_EV_OFF_HOOK, 0, 0, ""},
        {"linedown 101", Op::Raise, 101, PHONIC_UBOX_EV_LINE_DOWN, 0, 0, ""},
        {"ringstop 101", Op::Raise, 101, PHONIC_UBOX_EV_RING_STOP, 0, 0, ""},
        {"reset 101", Op::Raise, 101, PHONIC_UBOX_EV_RESET, 0, 0, ""},
        {"error 101", Op::Raise, 101, PHONIC_UBOX_EV_DEVICE_ERROR, 0, 0, ""},
        {"onhook 101", Op::Raise, 101, PHONIC_UBOX_EV_ON_HOOK, 0, 0, ""},
        {"audio 101 4", Op::Raise, 101, PHONIC_UBOX_EV_AUDIO, 4, 0, ""},
        {"voltage 101 -7", Op::Raise, 101, PHONIC_UBOX_EV_VOLTAGE, -7, 0, ""},
        {"event 5 99", Op::Raise, 5, 99, 0, 0, ""},
        {"event -1 0 123", Op::Raise, -1, 0, 123, 0, ""},
        // Event 21 always carries a text, never a typed number as an address.
        {"event 101 21 12345", Op::CallerId, 101, PHONIC_UBOX_EV_CALLER_ID, 0, 0, "12345"},
        {"event 101 21", Op::CallerId, 101, PHONIC_UBOX_EV_CALLER_ID, 0, 0, ""},
        {"ring 101", Op::Ring, 101, 0, 1, 0, ""},
        {"ring 101 3", Op::Ring, 101, 0, 3, 0, ""},
        {"ring 101 3 1000", Op::Ring, 101, 0, 3, 1000, ""},
        {"RING 101", Op::Ring, 101, 0, 1, 0, ""},
        {"cid 101 13800138000", Op::CallerId, 101, 0, 0, 0, "13800138000"},
        {"dtmf 102 12*#AD", Op::Dtmf, 102, 0, 0, 0, "12*#AD"},
        {"expect-dialled 101 5551234", Op::ExpectDialled, 101, 0, 0, 0, "5551234"},
        {"voltage-auto 101 52 0", Op::VoltageAuto, 101, 0, 52, 0, ""},
        {"result 24 -1", Op::Result, 0, 0, 24, -1, ""},
        {"status", Op::Status, 0, 0, 0, 0, ""},
        {"status 101\r", Op::Status, 101, 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        // A new Command for each row keeps values parsed from an earlier line from passing for
        // this one's.
        Command cmd;
        std::string err;
        // Stops the test at the first line that does not parse, as comparing the fields would then
        // mean nothing.
        ASSERT_TRUE(parse_command(c.line, cmd, err)) << c.line << ": " << err;
        EXPECT_EQ(cmd.op, c.op) << c.line;
        EXPECT_EQ(cmd.handle, c.handle) << c.line;
        EXPECT_EQ(cmd.event, c.event) << c.line;
        EXPECT_EQ(cmd.a, c.a) << c.line;
        EXPECT_EQ(cmd.b, c.b) << c.line;
        EXPECT_EQ(cmd.text, c.text) << c.line;
    }
}

TEST(Script, BadLines) {
    // Covers missing, surplus and malformed arguments as well as values out of range. Signs depend
    // on the command: "voltage-auto 101 48 -1" is refused, while "voltage 101 -7" is accepted
    // above.
    const char *cases[] = {
        "bogus",         "ring",           "ring x",         "ring 101 0",       "ring 101 2 -5",
        "ring 1 2 3 4",  "wait",           "wait -1",        "wait 1.5",         "wait-idle 1 2",
        "plug",          "plug 1 2",       "plug 1x",        "cid 101",          "cid 101 1 2",
        "dtmf 101",      "dtmf 101 12e",   "dtmf 101 1,2",   "audio 101",        "voltage 101 x",
        "event 101",     "event 101 x",    "event 101 1 2 3", "result 0 1",      "result 28 1",
        "result 6",      "voltage-auto 101 48", "voltage-auto 101 48 -1", "status 1 2", "expect-dialled 1",
    };
    for (const char *line : cases) {
        Command cmd;
        // A marker that no line in the table contains. If the parser stored the handle before
        // finding a later error, "ring 101 0" would leave 101 here instead of 4242.
        cmd.handle = 4242;
        std::string err;
        EXPECT_FALSE(parse_command(line, cmd, err)) << line;
        EXPECT_FALSE(err.empty()) << line;
        EXPECT_EQ(cmd.handle, 4242) << line;
    }
}

} // namespace
} // namespace ubox
