// The driver's thread delivers a stream of events while several threads
// poll and call every kivo_* function. Run under ThreadSanitizer this proves
// the table is free of data races; everywhere it checks that no reader sees
// a digit count ahead of its digits or a torn caller number.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "channel_table.hpp"
#include "phonic_ubox.h"
#include "seams.hpp"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

class Concurrency : public SimEngine {};

std::atomic<bool> g_stop{false};
std::atomic<long> g_badDtmf{0}, g_badCallerId{0}, g_badState{0}, g_polls{0};

bool allSame(const unsigned char *p, size_t n) {
    for (size_t i = 1; i < n; ++i)
        if (p[i] != p[0]) return false;
    return true;
}

void poller() {
    char buf[64];
    while (!g_stop.load()) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const int32_t s2 = kivo_getChState2(ch);
            if (s2 != 0 && s2 != 1 && s2 != 2 && s2 != 8 && s2 != 401 && s2 != 402) ++g_badState;
            const int32_t len = kivo_getDtmfLen(ch);
            if (len < -1 || len > 32) ++g_badDtmf;  // -1: no channel during a restart
            std::memset(buf, 0, sizeof buf);
            kivo_getDtmfStr(ch, buf);
            if (std::strlen(buf) > 32) ++g_badDtmf;
            // A consistent copy: every counted digit is there.
            const kivo::DtmfCopy c = kivo::readDtmf(kivo::chTable[ch]);
            for (int32_t i = 0; i < c.len; ++i)
                if (c.digits[i] < '0' || c.digits[i] > '9') ++g_badDtmf;
            unsigned char id[kivo::kCallerIdSize];
            kivo::readCallerId(kivo::chTable[ch], id);
            if (!allSame(id, sizeof id)) ++g_badCallerId;
            std::memset(buf, 0, sizeof buf);
            kivo_getCallerId(ch, buf);
            if (!allSame(reinterpret_cast<unsigned char *>(buf), 24)) ++g_badCallerId;
            kivo_getRingCnt(ch);
            kivo_getChState(ch);
            kivo_getSN(ch, buf);
            kivo_getChCnt();
            kivo_maxChCnt();
        }
        ++g_polls;
    }
}

void caller() {
    char buf[300];
    while (!g_stop.load()) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            kivo_getVol(ch);
            kivo_clearDtmfStr(ch);
            kivo_closeAgc(ch, 1);
            kivo_getHookoffVol(ch);
            kivo_dial(ch, "1");
            kivo_getLastErr(buf);
        }
    }
}

TEST_F(Concurrency, EventsWhilePolling) {
    // Voltage reports as fast as the driver sends them, once switched on.
    ubox_sim_set_voltage(101, 48, 1);
    ubox_sim_set_voltage(102, 49, 1);
    g_stop = false;
    StdoutCapture cap;
    cap.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back(poller);
    threads.emplace_back(caller);

    const std::string a(24, 'A'), b(24, 'B');
    for (int round = 0; round < 150; ++round) {
        for (int32_t h : {101, 102}) {
            ubox_sim_raise(h, PHONIC_UBOX_EV_RING, 0);
            ubox_sim_raise_text(h, PHONIC_UBOX_EV_CALLER_ID, (round % 2) ? a.c_str() : b.c_str());
            for (char d : std::string("0123456789")) {
                ubox_sim_raise(h, PHONIC_UBOX_EV_KEY_DOWN, d);
                ubox_sim_raise(h, PHONIC_UBOX_EV_KEY_UP, d);
            }
            ubox_sim_raise(h, PHONIC_UBOX_EV_OFF_HOOK, 0);
            ubox_sim_raise(h, PHONIC_UBOX_EV_VOLTAGE, 55);
            ubox_sim_raise(h, PHONIC_UBOX_EV_ON_HOOK, 0);
        }
        if (round % 25 == 0) ubox_sim_wait_idle(10000);
    }
    EXPECT_EQ(ubox_sim_wait_idle(30000), 0);
    g_stop = true;
    for (auto &t : threads) t.join();
    cap.stop();
    EXPECT_EQ(g_badDtmf.load(), 0);
    EXPECT_EQ(g_badCallerId.load(), 0);
    EXPECT_EQ(g_badState.load(), 0);
    EXPECT_GT(g_polls.load(), 0);
    EXPECT_EQ(kivo_getChState2(0), 0);
    EXPECT_EQ(kivo_getChCnt(), 2);
}

// A start while the driver of an earlier start still delivers events.
TEST_F(Concurrency, RestartWhileEventsArrive) {
    g_stop = false;
    StdoutCapture cap;
    cap.start();
    std::thread p(poller);
    std::thread events([] {
        for (int i = 0; i < 300; ++i)
            ubox_sim_raise(101 + i % 2, i % 3 ? PHONIC_UBOX_EV_RING : PHONIC_UBOX_EV_ON_HOOK, 0);
    });
    kivo::seams::set_clock(nullptr, nullptr);
    const int32_t r = kivo_start(0, "a", "1", "6");
    events.join();
    g_stop = true;
    p.join();
    ubox_sim_wait_idle(10000);
    cap.stop();
    EXPECT_TRUE(r == 0 || r == -1);
    EXPECT_EQ(g_badDtmf.load(), 0);
    EXPECT_EQ(g_badCallerId.load(), 0);
}

// Each text getter against a writer that keeps replacing the text with one
// of two of different lengths (the shorter one's words past its end zero, the
// longer one's not): every copy is one of the two, whole, never a mix.
struct GetterRace {
    const char *name;
    size_t bufferSize;
    std::function<void(int round)> write;
    std::function<void(char *)> get;
    std::string first, second;  // the two possible buffers after get
};

std::ostream &operator<<(std::ostream &os, const GetterRace &g) { return os << g.name; }

// A text of channel 0's record in one write section, zero-padded; with the
// DTMF digits also their count.
template <size_t N>
void storeText(kivo::AtomicBytes<N> &field, std::string bytes, bool counted) {
    const auto count = static_cast<int32_t>(bytes.size());
    bytes.resize(N, '\0');
    kivo::ChRecord &r = kivo::chTable[0];
    r.bytes.write_begin();
    field.store(reinterpret_cast<const unsigned char *>(bytes.data()));
    if (counted) r.dtmfLen.store(count);
    r.bytes.write_end();
}

void storeCallerId(const std::string &text) { storeText(kivo::chTable[0].callerId, text, false); }
void storeDtmf(const std::string &digits) { storeText(kivo::chTable[0].dtmf, digits, true); }

// Buffer contents after a getter: bytes written, then the 'x' fill.
std::string written(const std::string &bytes, size_t bufferSize) {
    return bytes + std::string(bufferSize - bytes.size(), 'x');
}

const GetterRace kGetterRaces[] = {
    {"CallerId", 32, [](int round) { storeCallerId(round % 2 ? std::string(24, 'A') : std::string(5, 'B')); },
     [](char *buf) { kivo_getCallerId(0, buf); }, written(std::string(24, 'A'), 32),
     written(std::string(5, 'B') + std::string(19, '\0'), 32)},
    {"Dtmf", 40, [](int round) { storeDtmf(round % 2 ? std::string(32, '7') : std::string(3, '1')); },
     [](char *buf) { kivo_getDtmfStr(0, buf); }, written(std::string(32, '7'), 40), written(std::string(3, '1'), 40)},
    {"LastErr", 300,
     [](int round) { kivo::setLastErr(round % 2 ? std::string(255, 'E').c_str() : std::string(9, 'F').c_str()); },
     [](char *buf) { kivo_getLastErr(buf); }, written(std::string(255, 'E'), 300), written(std::string(9, 'F'), 300)},
};

class GetterAgainstWriter : public SimEngine, public ::testing::WithParamInterface<GetterRace> {};

TEST_P(GetterAgainstWriter, CopiesAreWhole) {
    const GetterRace &g = GetParam();
    g.write(0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 1; !stop.load(); ++round) g.write(round);
    });
    long bad = 0;
    std::string buf;
    for (int i = 0; i < 20000; ++i) {
        buf.assign(g.bufferSize, 'x');
        g.get(&buf[0]);
        if (buf != g.first && buf != g.second) ++bad;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0);
    kivo::setLastErr("");
}

// kivo_readText against the same writers, keeping its version between
// reads: every read is either "unchanged" with nothing written or one whole
// text with its terminator, at an even version.
struct TextRace {
    const char *name;
    int32_t kind;
    std::function<void(int round)> write;
    std::string first, second;
};

std::ostream &operator<<(std::ostream &os, const TextRace &t) { return os << t.name; }

const TextRace kTextRaces[] = {
    {"CallerId", KIVO_TEXT_CALLER_ID,
     [](int round) { storeCallerId(round % 2 ? std::string(24, 'A') : std::string(5, 'B')); }, std::string(24, 'A'),
     std::string(5, 'B')},
    {"Dtmf", KIVO_TEXT_DTMF, [](int round) { storeDtmf(round % 2 ? std::string(32, '7') : std::string(3, '1')); },
     std::string(32, '7'), std::string(3, '1')},
    {"LastErr", KIVO_TEXT_LAST_ERR,
     [](int round) { kivo::setLastErr(round % 2 ? std::string(255, 'E').c_str() : std::string(9, 'F').c_str()); },
     std::string(255, 'E'), std::string(9, 'F')},
};

class ReadTextAgainstWriter : public SimEngine, public ::testing::WithParamInterface<TextRace> {};

TEST_P(ReadTextAgainstWriter, ChangedTextsAreWhole) {
    const TextRace &t = GetParam();
    t.write(0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 1; !stop.load(); ++round) t.write(round);
    });
    long bad = 0, changed = 0;
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    std::string buf;
    // Reads go on until they have seen the writer at work (on a busy
    // machine it may start late or be held off for a while).
    for (long i = 0; (i < 20000 || changed < 100) && i < 100'000'000; ++i) {
        buf.assign(300, 'x');
        const int32_t n = kivo_readText(t.kind, 0, &version, &buf[0], 300);
        if (n == KIVO_TEXT_UNCHANGED) {
            bad += buf != std::string(300, 'x');
            continue;
        }
        if (n < 0) {
            ++bad;
            continue;
        }
        ++changed;
        const std::string text = buf.substr(0, static_cast<size_t>(n));
        bad += (text != t.first && text != t.second) || buf[static_cast<size_t>(n)] != '\0' || version % 2 != 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GE(changed, 100);
    kivo::setLastErr("");
}

INSTANTIATE_TEST_SUITE_P(Concurrency, ReadTextAgainstWriter, ::testing::ValuesIn(kTextRaces),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Concurrency, GetterAgainstWriter, ::testing::ValuesIn(kGetterRaces),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivotest
