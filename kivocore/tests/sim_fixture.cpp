/*
 * Puts the engine on the simulated driver and on a clock the test controls. prepare closes an
 * engine still open, resets and configures the simulator and installs the clock; start and the
 * raise helpers then call into the engine with stdout captured and hand the text back as the
 * trace. A sleep by the engine ends up in testSleep, where the test's action or the driver's queue
 * runs in place of real waiting. TearDown closes the engine before it takes the simulator, clock
 * and driver away.
 */
#include "sim_fixture.hpp"

#include <cstring>
#include <mutex>

#include "seams.hpp"
#include "kivo_test/env.hpp"

namespace kivotest {

std::atomic<uint32_t> TestClock::now{1};
std::vector<uint32_t> TestClock::sleeps;
std::function<void(size_t, uint32_t)> TestClock::onSleep;

namespace {
std::mutex g_sleepMu;

uint32_t testTick() { return TestClock::now.load(); }

void testSleep(uint32_t ms) {
    size_t call;
    std::function<void(size_t, uint32_t)> action;
    {
        // The index is the size before the push, so the first sleep is call 0. The action is
        // copied under the lock but run after its release, so it can wait for driver events
        // without holding g_sleepMu.
        std::lock_guard<std::mutex> lk(g_sleepMu);
        call = TestClock::sleeps.size();
        TestClock::sleeps.push_back(ms);
        action = TestClock::onSleep;
    }
    if (action)
        action(call, ms);
    else
        ubox_sim_wait_idle(5000);
}
}  // namespace

void TestClock::install() {
    now = 1;
    sleeps.clear();
    onSleep = nullptr;
    kivo::seams::set_clock(&testTick, &testSleep);
}

void TestClock::uninstall() {
    kivo::seams::set_clock(nullptr, nullptr);
    onSleep = nullptr;
}

ubox_sim_box makeBox(int32_t handle, const char *serial, int delayMs, bool alarm, bool serialFails) {
    ubox_sim_box b{};
    b.handle = handle;
    // No terminator is copied: eight bytes such as SN000101 fill the field, and a shorter serial
    // ends in the zeros of b{}.
    std::memcpy(b.serial, serial, std::min<size_t>(8, std::strlen(serial)));
    b.serial_fails = serialFails ? 1 : 0;
    b.alarm = alarm ? 1 : 0;
    b.announce_delay_ms = delayMs;
    return b;
}

ubox_sim_record recordOf(int32_t handle) {
    ubox_sim_record r{};
    EXPECT_EQ(ubox_sim_get_record(handle, &r), 0) << "no record for handle " << handle;
    return r;
}

std::string raise(int32_t handle, int32_t event, intptr_t arg1) {
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(ubox_sim_raise(handle, event, arg1), 0);
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    return cap.stop();
}

std::string raiseText(int32_t handle, int32_t event, const char *text) {
    StdoutCapture cap;
    cap.start();
    EXPECT_EQ(ubox_sim_raise_text(handle, event, text), 0);
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    return cap.stop();
}

void SimEngine::prepare(const std::vector<ubox_sim_box> &boxes) {
    // Test processes open the driver many times, often beside other suites:
    // without a control channel no two contend for the one default address.
    kivo_test::setEnv("UBOX_SIM_CONTROL", "none");
    if (ubox_sim_is_open()) kivo_close();
    ubox_sim_reset();
    ASSERT_EQ(ubox_sim_configure(boxes.data(), static_cast<int>(boxes.size())), 0);
    // No automatic voltage reports unless a test asks for them.
    for (const auto &b : boxes) ubox_sim_set_voltage(b.handle, 48, 0);
    TestClock::install();
}

int32_t SimEngine::start(int32_t sleep, const char *l1, const char *l2, const char *l3, std::string *trace) {
    StdoutCapture cap;
    cap.start();
    const int32_t r = kivo_start(sleep, l1, l2, l3);
    const std::string out = cap.stop();
    if (trace) *trace = out;
    return r;
}

std::string SimEngine::lastErr() {
    // kivo_getLastErr writes no terminator, so the zeroed buffer is what ends the string.
    char buf[257] = {};
    EXPECT_EQ(kivo_getLastErr(buf), 0);
    return buf;
}

void SimEngine::SetUp() {
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102")});
    std::string trace;
    ASSERT_EQ(start(1, "a,b", "5,6", "7,-2", &trace), 0) << trace << lastErr();
}

void SimEngine::TearDown() {
    StdoutCapture cap;
    cap.start();
    kivo_close();
    cap.stop();
    ubox_sim_reset();
    TestClock::uninstall();
    kivo::seams::set_driver(nullptr);
}

}  // namespace kivotest
