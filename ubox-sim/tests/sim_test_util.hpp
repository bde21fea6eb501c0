// Test helpers: an event collector behind the driver callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "control_address.hpp"
#include "kivo_test/env.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

namespace ubox_test {

struct Seen {
    int32_t uh;
    int32_t event;
    intptr_t arg1;
    intptr_t arg2;
    intptr_t arg3;
    // Filled during the callback, so tests can read the number later without relying on arg1 still
    // pointing at it.
    std::string text; // copy of arg1 as a string, for caller-number events
    std::thread::id thread;
    std::chrono::steady_clock::time_point when;
};

// One instance serves the whole process, because the driver's callback takes a plain function with
// no context pointer. Its state therefore outlives a test and needs clear() before the next. The
// mutex guards all the fields.
class Collector {
public:
    static Collector &get() {
        static Collector c;
        return c;
    }
    static void PHONIC_UBOX_CALL callback(int32_t uh, int32_t event, intptr_t a1, intptr_t a2, intptr_t a3) {
        get().add(uh, event, a1, a2, a3);
    }
    void add(int32_t uh, int32_t event, intptr_t a1, intptr_t a2, intptr_t a3) {
        std::function<void(const Seen &)> hook;
        Seen s{uh, event, a1, a2, a3, {}, std::this_thread::get_id(), std::chrono::steady_clock::now()};
        if (event == PHONIC_UBOX_EV_CALLER_ID && a1 != 0)
            s.text = reinterpret_cast<const char *>(a1);
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (closed_)
                late_ = true;
            // Copied so that it can run without the lock. A hook that called back into the
            // collector would otherwise deadlock on this non-recursive mutex.
            hook = hook_;
        }
        // The hook runs before the event is stored, so a waiter cannot see an event whose hook is
        // still running, and the hook does not find its own event in events().
        if (hook)
            hook(s);
        std::lock_guard<std::mutex> lk(mu_);
        seen_.push_back(s);
        cv_.notify_all();
    }
    void clear() {
        std::lock_guard<std::mutex> lk(mu_);
        seen_.clear();
        closed_ = late_ = false;
        // Drops the hook as well, so a test that uses one must set it after clear().
        hook_ = nullptr;
    }
    // Marks that close has returned: any later callback is a fault.
    void mark_closed() {
        std::lock_guard<std::mutex> lk(mu_);
        closed_ = true;
    }
    bool late() {
        std::lock_guard<std::mutex> lk(mu_);
        return late_;
    }
    void set_hook(std::function<void(const Seen &)> h) {
        std::lock_guard<std::mutex> lk(mu_);
        hook_ = std::move(h);
    }
    std::vector<Seen> events() {
        std::lock_guard<std::mutex> lk(mu_);
        // Returns a copy, which the caller can walk through while callbacks go on adding events.
        return seen_;
    }
    // Waits (generously) until pred holds for the events seen so far.
    bool wait_until(const std::function<bool(const std::vector<Seen> &)> &pred, int timeout_ms = 10000) {
        std::unique_lock<std::mutex> lk(mu_);
        // The predicate runs with the mutex held, so it must look only at the vector it is given
        // and not call locking methods of the collector. The result is false if it still fails at
        // the timeout.
        return cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return pred(seen_); });
    }
    bool wait_count(int32_t event, size_t n, int timeout_ms = 10000) {
        // Counts everything since the last clear(), not since this call: with two plug-ins already
        // stored, waiting for 2 returns at once.
        return wait_until([&](const std::vector<Seen> &v) { return count(v, event) >= n; }, timeout_ms);
    }
    static size_t count(const std::vector<Seen> &v, int32_t event) {
        size_t n = 0;
        for (const auto &s : v)
            n += s.event == event;
        return n;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
    std::function<void(const Seen &)> hook_;
    bool closed_ = false;
    bool late_ = false;
};

// A driver whose control channel listens at a test address of its own
// (named after what), with no boxes, scripts or records left from before.
class ControlChannelTest : public ::testing::Test {
protected:
    // Keeps only the pointer, so the name must outlive the fixture. A string literal does.
    explicit ControlChannelTest(const char *what) : what_(what) {}
    void SetUp() override {
        address_ = control_test_address(what_);
        kivo_test::setEnv("UBOX_SIM_CONTROL", address_.c_str());
        kivo_test::setEnv("UBOX_SIM_BOXES", nullptr);
        kivo_test::setEnv("UBOX_SIM_SCRIPT", nullptr);
        ubox_sim_reset();
        // Comes after the reset, so events delivered up to this point do not count towards the
        // test. The driver is left for each test to open.
        Collector::get().clear();
    }
    void TearDown() override {
        // Runs even when the test has closed the driver itself, so the result is ignored.
        phonic_ubox_2();
        ubox_sim_reset();
        kivo_test::setEnv("UBOX_SIM_CONTROL", "none");
    }
    const char *what_;
    std::string address_;
};

} // namespace ubox_test
