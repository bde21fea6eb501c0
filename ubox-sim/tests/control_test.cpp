// The control channel of an open driver, reached in-process through the client side.
#include <gtest/gtest.h>

#include <string>

#include "control.hpp"
#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "sim_test_util.hpp"
#include "ubox_sim.h"

using ubox_test::Collector;

namespace {

// The name given to the base class marks this suite's address, which the tests use as address_.
class Control : public ubox_test::ControlChannelTest {
protected:
    Control() : ControlChannelTest("control") {}
};

TEST_F(Control, LinesReachTheOpenDriver) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    // Both default boxes must have reported in before the clear; a late plug-in event would
    // otherwise be counted among the two events expected at the end.
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, 2));
    Collector::get().clear();
    // Of these lines only ring and cid raise events. The wait-idle after them makes sure both were
    // delivered before the events are read.
    struct Case {
        const char *line;
        bool ok;
        const char *reply_has;
    } cases[] = {
        {"ring 101", true, "ok\n"},
        {"cid 101 13800138000", true, "ok\n"},
        {"wait-idle", true, "ok\n"},
        {"nonsense", false, "error: unknown command 'nonsense'\n"},
        {"", true, "ok\n"},
        {"status 101", true, "101 present sn=SN000101"},
    };
    for (const auto &c : cases) {
        std::string reply, err;
        // Starts as the opposite of what is expected, so a request that never sets it fails the
        // test.
        bool ok = !c.ok;
        // The return value tells whether an answer came back, and ok whether the command
        // succeeded: "nonsense" gives true here with ok false.
        ASSERT_TRUE(ubox::control_request(address_, c.line, reply, ok, err)) << c.line << ": " << err;
        EXPECT_EQ(ok, c.ok) << c.line;
        EXPECT_NE(reply.find(c.reply_has), std::string::npos) << c.line << ": " << reply;
    }
    const auto ev = Collector::get().events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].event, PHONIC_UBOX_EV_RING);
    EXPECT_EQ(ev[1].text, "13800138000");
}

TEST_F(Control, SecondServerOnTheSameAddressIsRefused) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    std::string err;
    // The address is already served by the driver opened above, so this must return null with a
    // message, and its handler is only a placeholder.
    auto other = ubox::start_control_server(
        address_, [](const std::string &, std::string &, std::string &) { return true; }, err);
    EXPECT_EQ(other, nullptr);
    EXPECT_NE(err.find("in use"), std::string::npos) << err;
    // The first one still answers.
    std::string reply;
    bool ok = false;
    ASSERT_TRUE(ubox::control_request(address_, "status", reply, ok, err)) << err;
    EXPECT_TRUE(ok);
}

TEST_F(Control, NothingServesAfterClose) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    // Closing the driver takes its control server down too, so the request has nobody to reach.
    ASSERT_EQ(phonic_ubox_2(), 0);
    std::string reply, err;
    bool ok = false;
    EXPECT_FALSE(ubox::control_request(address_, "status", reply, ok, err));
    EXPECT_FALSE(err.empty());
}

TEST_F(Control, RequestMustBeOneLine) {
    std::string reply, err;
    bool ok = false;
    EXPECT_FALSE(ubox::control_request(address_, "ring 101\nring 102", reply, ok, err));
    EXPECT_FALSE(ubox::control_request(address_, std::string(5000, 'x'), reply, ok, err));
}

TEST_F(Control, AddressFromEnvironment) {
    EXPECT_EQ(ubox::control_address(), address_);
    // The word "none" switches the channel off, which shows as an empty address.
    kivo_test::setEnv("UBOX_SIM_CONTROL", "none");
    EXPECT_EQ(ubox::control_address(), "");
}

} // namespace
