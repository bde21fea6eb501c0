// The ubox-ctl tool against a running driver, over the control channel.
#include <gtest/gtest.h>

#include <string>

#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "sim_test_util.hpp"
#include "ubox_sim.h"

using ubox_test::Collector;

namespace {

struct CtlRun {
    // 0 for an ok reply, 1 for a reply that is not ok, 2 when the tool shows its usage or gets no
    // reply.
    int status;
    std::string out;
};

CtlRun ctl(const std::string &args) {
    // The arguments go into the command line unescaped, so callers add any quotes themselves.
    // Merging standard error into the output lets tests search the tool's own messages too.
    const auto run = kivo_test::runCommand(std::string(UBOX_CTL_PATH) + " " + args + " 2>&1");
    CtlRun r{run.exitCode, run.output};
    // The Windows C runtime writes text-mode line ends.
    for (size_t at; (at = r.out.find("\r\n")) != std::string::npos;)
        r.out.erase(at, 1);
    return r;
}

class Ctl : public ubox_test::ControlChannelTest {
protected:
    Ctl() : ControlChannelTest("ctl") {}
};

TEST_F(Ctl, CommandsReachTheRunningDriver) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    // Both plug-in events must have arrived before the clear, or a late one would be counted among
    // the four events expected below.
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, 2));
    Collector::get().clear();

    // The cases run in order against one open driver. The wait-idle after the three event commands
    // lets their events arrive before they are read, and the two bad lines must add none.
    struct Case {
        const char *args;
        int status;
        const char *output_has;
    } cases[] = {
        {"ring 101", 0, "ok\n"},
        {"\"cid 101 13800138000\"", 0, "ok\n"},
        {"dtmf 102 9", 0, "ok\n"},
        {"wait-idle", 0, "ok\n"},
        {"nonsense 1", 1, "error: unknown command 'nonsense'"},
        {"ring", 1, "error: ring: expected"},
    };
    for (const auto &c : cases) {
        const CtlRun r = ctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.output_has), std::string::npos) << c.args << ": " << r.out;
    }
    const auto ev = Collector::get().events();
    // One ring, one caller number, and a key down and key up for the single dtmf digit make four.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].event, PHONIC_UBOX_EV_RING);
    EXPECT_EQ(ev[1].event, PHONIC_UBOX_EV_CALLER_ID);
    EXPECT_EQ(ev[1].text, "13800138000");
    EXPECT_EQ(ev[2].uh, 102);
    EXPECT_EQ(ev[2].event, PHONIC_UBOX_EV_KEY_DOWN);
    EXPECT_EQ(ev[3].event, PHONIC_UBOX_EV_KEY_UP);
}

TEST_F(Ctl, StatusListsEachBox) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    // This call is what makes box 101 show "4321" and a count of 1, while box 102 keeps an empty
    // string.
    ASSERT_EQ(phonic_ubox_17(101, "4321"), 0);
    const CtlRun r = ctl("status");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("driver open\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("101 present sn=SN000101 dialled=\"4321\" dial_count=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("102 present sn=SN000102 dialled=\"\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "ok\n");
}

TEST_F(Ctl, SocketExistsOnlyWhileOpen) {
    // With no driver open the request cannot be made, so the tool exits with 2. The same is
    // expected again after the close.
    EXPECT_EQ(ctl("status").status, 2);
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    EXPECT_EQ(ctl("status").status, 0);
    ASSERT_EQ(phonic_ubox_2(), 0);
    EXPECT_FALSE(ubox_test::address_exists(address_));
    const CtlRun r = ctl("ring 101");
    EXPECT_EQ(r.status, 2);
    // This prefix marks the tool's own message, as opposed to a reply printed from the driver.
    EXPECT_NE(r.out.find("ubox-ctl:"), std::string::npos) << r.out;
}

TEST_F(Ctl, UsageWithoutArguments) {
    // An empty string adds no argument, so the tool prints its usage before it looks for a
    // channel.
    const CtlRun r = ctl("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("usage: ubox-ctl"), std::string::npos);
}

} // namespace
