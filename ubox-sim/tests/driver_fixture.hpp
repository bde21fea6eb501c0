// The fixture of the driver tests: a closed driver with the default boxes,
// no control channel, script or records left from before.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "sim_test_util.hpp"
#include "ubox_sim.h"

namespace ubox_test {

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::setEnv("UBOX_SIM_CONTROL", "none");
        kivo_test::setEnv("UBOX_SIM_BOXES", nullptr);
        kivo_test::setEnv("UBOX_SIM_SCRIPT", nullptr);
        if (ubox_sim_is_open())
            phonic_ubox_2();
        ubox_sim_reset();
        Collector::get().clear();
    }
    void TearDown() override {
        phonic_ubox_2();
        ubox_sim_reset();
        kivo_test::setEnv("UBOX_SIM_SCRIPT", nullptr);
    }
    static int open() { return phonic_ubox_1(&Collector::callback, 0); }
    // Opens and waits for the default boxes' announcements.
    static void open_and_settle(size_t boxes = 2) {
        ASSERT_EQ(open(), 0);
        ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, boxes));
        ASSERT_EQ(ubox_sim_wait_idle(5000), 0);
    }
    static ubox_sim_record record(int32_t h) {
        ubox_sim_record r;
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(ubox_sim_get_record(h, &r), 0) << h;
        return r;
    }
    static std::string temp_path(const char *name) {
        return ::testing::TempDir() + "ubox_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + name;
    }
};

} // namespace ubox_test
