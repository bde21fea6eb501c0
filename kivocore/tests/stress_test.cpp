// The simulated driver raises events as fast as it can on eight channels and
// on a ninth and tenth box the table has no room for, while several threads
// call every kivo_* function (also with channel numbers outside the table)
// into buffers of exactly the documented sizes, wrapped in guard bytes. Run
// under ThreadSanitizer and AddressSanitizer: no race, no overrun, and every
// answer stays within its documented range.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "channel_table.hpp"
#include "kivo_test/guarded_buffer.hpp"
#include "sim_fixture.hpp"

namespace {

class KivoStress : public kivotest::SimEngine {};

// Boxes 101 and 102 are in the table after the start; these take slots 2-7,
// and the last two find the table full.
constexpr int32_t kFirstExtra = 103;
constexpr int32_t kLastHandle = 110;
constexpr int kRounds = 150;

std::atomic<bool> g_stop{false};
std::atomic<long> g_bad{0}, g_calls{0};

void bad(bool wrong) {
    if (wrong) ++g_bad;
}

bool validState2(int32_t s) { return s == 401 || s == 402 || s == 0 || s == 1 || s == 2 || s == 8; }

// Every read of the channel data, on every index from -1 to 8.
void poller() {
    kivo_test::Guarded dtmf(33), caller(25), sn(8), err(256);
    while (!g_stop.load()) {
        for (int32_t ch = -1; ch <= 8; ++ch) {
            const bool valid = ch >= 0 && ch < 8;
            bad(!validState2(kivo_getChState2(ch)));
            if (!valid) bad(kivo_getChState2(ch) != 401);
            kivo_getChState(ch);
            bad(kivo_getRingCnt(ch) < 0);
            const int32_t len = kivo_getDtmfLen(ch);
            bad(len < -1 || len > 32);

            std::memset(dtmf.data(), 0, dtmf.size());
            kivo_getDtmfStr(ch, dtmf.data());
            bad(!dtmf.guards_intact() || dtmf.text_length() > 32);
            std::memset(caller.data(), 0, caller.size());
            kivo_getCallerId(ch, caller.data());
            bad(!caller.guards_intact() || caller.data()[24] != '\0');
            kivo_getSN(ch, sn.data());
            bad(!sn.guards_intact());
            kivo_getVol(ch);
            kivo_getHookoffVol(ch);
            kivo_getChType(ch);
        }
        const int32_t count = kivo_getChCnt();
        bad(count < 0 || count > 8);
        kivo_maxChCnt();
        kivo_boxCnt();
        kivo_getUsableCh();
        std::memset(err.data(), 0, err.size());
        kivo_getLastErr(err.data());
        bad(!err.guards_intact());
        ++g_calls;
    }
}

std::string g_recPath;

// Every call that reaches the driver or changes the table.
void caller() {
    int round = 0;
    while (!g_stop.load()) {
        for (int32_t ch = -1; ch <= 8; ++ch) {
            bad(kivo_dial(ch, "123") == -100 && ch >= 0 && ch < 8);
            kivo_startRec(ch, g_recPath.c_str(), round % 2 ? 6 : 7);
            kivo_stopRec(ch);
            kivo_closeAgc(ch, round % 2);
            kivo_setHookoffVol(ch, round % 10);
            kivo_clearDtmfStr(ch);
        }
        ++round;
        ++g_calls;
    }
}

TEST_F(KivoStress, EventsOnEveryChannelWhileEveryFunctionIsCalled) {
    g_stop = false;
    g_bad = 0;
    g_calls = 0;
    // The simulated driver writes the recordings it is asked for.
    const std::filesystem::path rec = std::filesystem::temp_directory_path() / ("kivo_stress_" + std::to_string(::getpid()) + ".wav");
    g_recPath = rec.string();
    kivotest::StdoutCapture cap;  // the trace lines are not looked at here
    cap.start();
    for (int32_t h = 101; h <= kLastHandle; ++h) ubox_sim_set_voltage(h, 40 + h % 10, 1);
    for (int32_t h = kFirstExtra; h <= kLastHandle; ++h) ubox_sim_raise(h, 1, 0);
    ASSERT_EQ(ubox_sim_wait_idle(30000), 0);

    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back(poller);
    threads.emplace_back(caller);

    const std::string number(30, '9');  // longer than the caller-number field
    for (int round = 0; round < kRounds; ++round) {
        for (int32_t h = 101; h <= kLastHandle; ++h) {
            ubox_sim_raise(h, 11, 0);
            ubox_sim_raise_text(h, 21, round % 3 ? number.c_str() : "13912345678");
            for (int d = 0; d < 40; ++d) ubox_sim_raise(h, 22 + d % 2, '0' + d % 10);  // more than 32 digits
            ubox_sim_raise(h, 12, 0);
            ubox_sim_raise(h, 16, 50);
            ubox_sim_raise(h, 30, 0);
            if (round % 10 == 5) {
                ubox_sim_raise(h, 2, 0);  // unplugged and back
                ubox_sim_raise(h, 1, 0);
            }
        }
        if (round % 10 == 0) ubox_sim_wait_idle(30000);
    }
    EXPECT_EQ(ubox_sim_wait_idle(60000), 0);
    g_stop = true;
    for (auto &t : threads) t.join();
    cap.stop();
    std::error_code ec;
    std::filesystem::remove(rec, ec);

    EXPECT_EQ(g_bad.load(), 0);
    EXPECT_GT(g_calls.load(), 0);
    EXPECT_EQ(kivo_getChCnt(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(kivo::chTable[ch].uh.load(), 101 + ch) << ch;
        EXPECT_EQ(kivo_getChState2(ch), 0) << ch;  // every call ended with a hang-up
    }
}

}  // namespace
