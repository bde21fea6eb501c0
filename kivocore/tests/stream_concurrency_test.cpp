// Two readers follow the stream while the driver's thread writes it at full
// speed, one waiting and one polling at irregular gaps. Each must see
// consecutive sequence numbers, where a loss record accounts exactly for any
// gap. Under ThreadSanitizer this also proves the ring free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "phonic_ubox.h"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

class StreamConcurrency : public SimEngine {};

struct Tally {
    long records = 0, lost = 0, gaps = 0, badText = 0;
};

void follow(uint32_t pos, const std::atomic<bool> &stop, bool waiting, Tally &t) {
    kivo_event buf[32];
    uint32_t expect = pos;
    unsigned gap = 0;
    for (;;) {
        const bool last = stop.load();
        const int32_t n = waiting ? kivo_waitEvents(&pos, buf, 32, 5) : kivo_readEvents(&pos, buf, 1 + (gap % 31));
        for (int32_t i = 0; i < n; ++i) {
            const kivo_event &e = buf[i];
            if (e.seq != expect) ++t.gaps;
            if (e.kind == KIVO_EVENT_LOST) {
                ++t.lost;
                expect = e.seq + static_cast<uint32_t>(e.value);
                continue;
            }
            ++t.records;
            expect = e.seq + 1;
            if (e.kind == KIVO_EVENT_DRIVER && e.code == PHONIC_UBOX_EV_CALLER_ID &&
                std::string(e.text) != "13800138000")
                ++t.badText;
        }
        if (n == 0 && last) break;
        if (!waiting && (++gap % 7) == 0) std::this_thread::yield();
    }
}

TEST_F(StreamConcurrency, TwoReadersAtFullSpeed) {
    StdoutCapture cap;
    cap.start();
    std::atomic<bool> stop{false};
    Tally a, b;
    const uint32_t from = kivo_eventHead();
    std::thread ra(follow, from, std::cref(stop), true, std::ref(a));
    std::thread rb(follow, from, std::cref(stop), false, std::ref(b));
    const int32_t script[] = {PHONIC_UBOX_EV_RING,     PHONIC_UBOX_EV_CALLER_ID, PHONIC_UBOX_EV_RING,
                              PHONIC_UBOX_EV_OFF_HOOK, PHONIC_UBOX_EV_KEY_DOWN,  PHONIC_UBOX_EV_ON_HOOK};
    for (int round = 0; round < 1500; ++round)
        for (int32_t code : script) {
            if (code == PHONIC_UBOX_EV_CALLER_ID)
                ubox_sim_raise_text(101 + round % 2, code, "13800138000");
            else
                ubox_sim_raise(101 + round % 2, code, '7');
        }
    ASSERT_EQ(ubox_sim_wait_idle(60000), 0);
    stop = true;
    ra.join();
    rb.join();
    cap.stop();
    const long written = static_cast<long>(kivo_eventHead() - from);
    for (const Tally *t : {&a, &b}) {
        EXPECT_EQ(t->gaps, 0);
        EXPECT_EQ(t->badText, 0);
        EXPECT_GT(t->records, 0);
        if (t->lost == 0) {
            EXPECT_EQ(t->records, written);
        }
    }
}

// Dials write their records from the callers' threads while the driver's
// thread writes its own at full speed: every record must get a number of its
// own. Digits and key releases derive no call records, and a dial's call
// waits for an event that derives, so the head must advance by exactly one
// per event and per dial; two writers on one number would leave it short.
TEST_F(StreamConcurrency, DialsFromOtherThreadsNeverShareANumberWithTheDriver) {
    StdoutCapture cap;
    cap.start();
    std::atomic<bool> stop{false};
    Tally reader;
    const uint32_t from = kivo_eventHead();
    std::thread follower(follow, from, std::cref(stop), true, std::ref(reader));
    constexpr int kDialsPerThread = 4000, kEventRounds = 20000;
    std::atomic<int> dialling{2};
    std::vector<std::thread> diallers;
    for (int32_t ch = 0; ch < 2; ++ch)
        diallers.emplace_back([ch, &dialling] {
            for (int i = 0; i < kDialsPerThread; ++i) kivo_dial(ch, "10086");
            --dialling;
        });
    int raised = 0;
    // Events keep coming while the diallers run, however the threads are
    // scheduled.
    for (int round = 0; round < kEventRounds || dialling.load() > 0; ++round) {
        ubox_sim_raise(101 + round % 2, PHONIC_UBOX_EV_KEY_DOWN, '0' + round % 10);
        ubox_sim_raise(101 + round % 2, PHONIC_UBOX_EV_KEY_UP, '0' + round % 10);
        raised += 2;
    }
    for (auto &t : diallers) t.join();
    ASSERT_EQ(ubox_sim_wait_idle(60000), 0);
    stop = true;
    follower.join();
    cap.stop();
    EXPECT_EQ(static_cast<long>(kivo_eventHead() - from), raised + 2L * kDialsPerThread);
    EXPECT_EQ(reader.gaps, 0);
    if (reader.lost == 0) {
        EXPECT_EQ(reader.records, raised + 2L * kDialsPerThread);
    }
}

}  // namespace
}  // namespace kivotest
