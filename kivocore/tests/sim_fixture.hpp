// Shared plumbing for the engine tests that run on the simulated driver:
// a controllable clock, box set-up, and a fixture that starts the engine.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kivocore.h"
#include "gbk.hpp"
#include "kivo_test/output_capture.hpp"
#include "ubox_sim.h"

namespace kivotest {

using StdoutCapture = kivo_test::OutputCapture;

// The engine's clock while a test runs: the tick is a number the test sets;
// each sleep is recorded, then runs onSleep (by default: let the driver
// deliver what it has queued, so the wait costs no real time).
struct TestClock {
    static std::atomic<uint32_t> now;
    static std::vector<uint32_t> sleeps;
    static std::function<void(size_t call, uint32_t ms)> onSleep;
    static void install();
    static void uninstall();
};

ubox_sim_box makeBox(int32_t handle, const char *serial, int delayMs = 0, bool alarm = false,
                     bool serialFails = false);
ubox_sim_record recordOf(int32_t handle);
// Raises an event and waits until the engine has handled it; returns the
// trace lines it printed.
std::string raise(int32_t handle, int32_t event, intptr_t arg1 = 0);
std::string raiseText(int32_t handle, int32_t event, const char *text);

// Starts the engine on boxes 101 and 102 (serials SN000101, SN000102) with
// the lists "a,b", "5,6", "7,-2"; closes it afterwards.
class SimEngine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Resets the simulator and the clock for a test that starts by itself.
    static void prepare(const std::vector<ubox_sim_box> &boxes);
    // kivo_start with its trace captured into *trace when given.
    static int32_t start(int32_t sleep, const char *l1, const char *l2, const char *l3, std::string *trace = nullptr);
    static std::string lastErr();

    bool started_ = true;
};

}  // namespace kivotest
