// No kivo_* call and no event allocates from the heap. A driver stand-in
// that allocates nothing announces two boxes inside open; the counter counts
// allocations of this thread only, after a warm-up that lets the C library
// set up its stdout buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "kivo_test/alloc_counter.hpp"
#include "kivo_test/output_capture.hpp"
#include "kivocore.h"
#include "seams.hpp"

namespace {

phonic_ubox_event_fn g_callback = nullptr;
// Steer start into its failure texts: an event for box 11 raised inside
// open, the serial read's result, an unplug during the volume step.
int32_t g_openEvent = 0, g_openArg = 0, g_snResult = 0;
bool g_unplugOnVolume = false;

const kivo::DriverApi kQuietDriver = {
    [](phonic_ubox_event_fn cb, int32_t) PHONIC_UBOX_CALL -> int32_t {
        g_callback = cb;
        cb(11, PHONIC_UBOX_EV_PLUG_IN, 0, 0, 0);
        cb(12, PHONIC_UBOX_EV_PLUG_IN, 0, 0, 0);
        if (g_openEvent != 0) cb(11, g_openEvent, g_openArg, 0, 0);
        return 0;
    },
    []() PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, const char *, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 4; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, const char *) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, int32_t, unsigned char *buf, int32_t size) PHONIC_UBOX_CALL -> int32_t {
        std::memset(buf, 'S', static_cast<size_t>(size));
        return g_snResult;
    },
    [](int32_t uh, int32_t) PHONIC_UBOX_CALL -> int32_t {
        if (g_unplugOnVolume) g_callback(uh, 2, 0, 0, 0);
        return 0;
    },
};

// Every verdict of start that formats its text.
void failingStarts() {
    g_snResult = -1;  // "%d get sn error!", start goes on
    kivo_start(0, "a", "", "");
    g_snResult = 0;
    g_openEvent = PHONIC_UBOX_EV_DEVICE_ERROR;
    kivo_start(0, "a", "", "");
    g_openEvent = PHONIC_UBOX_EV_AUDIO;
    g_openArg = 1;
    kivo_start(0, "a", "", "");
    g_openEvent = 0;
    g_openArg = 0;
    g_unplugOnVolume = true;  // unplugged after the volume step
    kivo_start(0, "a", "", "");
    g_unplugOnVolume = false;
}

uint32_t g_tick = 1;
uint32_t fakeTick() { return g_tick; }
void noSleep(uint32_t) {}

long allocationsOfEverything() {
    char buf[300];
    kivo_test::alloc::arm(true);
    kivo_start(1, "a,b", "1,2", "6,7");
    kivo_start(-1, "a,,b,,", " 3,x", "-2");
    kivo_start(0, "", "", "");
    failingStarts();
    kivo_getLastErr(buf);
    kivo_start(0, "a", "1,2,3,4,5,6,7,8,9,10", "7,7,7,7,7,7,7,7,7,7");
    kivo_getLastErr(buf);
    kivo_boxCnt();
    kivo_getChType(0);
    kivo_maxChCnt();
    kivo_getUsableCh();
    kivo_getChCnt();
    for (int32_t ch : {0, 1, 7, 8, -1}) {
        kivo_getChState(ch);
        kivo_getChState2(ch);
        kivo_getRingCnt(ch);
        kivo_getDtmfLen(ch);
        kivo_getDtmfStr(ch, buf);
        kivo_clearDtmfStr(ch);
        kivo_getCallerId(ch, buf);
        for (int32_t kind : {KIVO_TEXT_DTMF, KIVO_TEXT_CALLER_ID, KIVO_TEXT_LAST_ERR}) {
            uint32_t version = KIVO_TEXT_ANY_VERSION;
            kivo_readText(kind, ch, &version, buf, KIVO_TEXT_CAPACITY(kind));
            kivo_readText(kind, ch, &version, buf, KIVO_TEXT_CAPACITY(kind));
        }
        kivo_getSN(ch, buf);
        kivo_getVol(ch);
        kivo_dial(ch, "123");
        kivo_startRec(ch, "rec.wav", 5);
        kivo_stopRec(ch);
        kivo_closeAgc(ch, 1);
        kivo_getHookoffVol(ch);
        kivo_setHookoffVol(ch, 2);
    }
    // Every event code through the registered callback, the voltage stop
    // included.
    static const char number[] = "13800138000123456789012345";
    for (int32_t code = -1; code <= 31; ++code) {
        const intptr_t arg = code == 21 ? reinterpret_cast<intptr_t>(number) : code == 3 ? 4 : '5';
        g_callback(11, code, arg, 0, 0);
        g_callback(12, 11, 0, 0, 0);
    }
    for (int i = 0; i < 40; ++i) g_callback(11, 22, '0' + i % 10, 0, 0);
    g_tick = 100000;
    g_callback(11, 16, 48, 0, 0);
    g_callback(99, 1, 0, 0, 0);  // a new handle
    for (int32_t h = 200; h < 210; ++h) g_callback(h, 5, 0, 0, 0);  // fills the table, then a ninth
    kivo_close();
    kivo_test::alloc::arm(false);
    return kivo_test::alloc::count();
}

TEST(NoHeap, AnyCallAndAnyEvent) {
    kivo::seams::set_driver(&kQuietDriver);
    kivo::seams::set_clock(&fakeTick, &noSleep);
    kivo_test::OutputCapture cap;
    cap.start();
    // Warm-up: stdio's one-time buffer and anything else done once.
    std::printf("warm-up %d %s\n", 1, "x");
    allocationsOfEverything();
    const long n = allocationsOfEverything();
    const std::string out = cap.stop();
    kivo::seams::set_driver(nullptr);
    kivo::seams::set_clock(nullptr, nullptr);
    EXPECT_EQ(n, 0) << "heap allocations in the engine";
    EXPECT_NE(out.find("\nKivo close..."), std::string::npos);
    // The failure paths were taken.
    for (const char *line : {"\nread idx=0 r=-1 sn=[SSSSSSSS]\n", "\nkivo"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

int *volatile g_sink = nullptr;

TEST(NoHeap, CounterSeesAllocations) {
    kivo_test::alloc::arm(true);
    g_sink = new int(3);
    kivo_test::alloc::arm(false);
    EXPECT_GT(kivo_test::alloc::count(), 0);
    delete g_sink;
}

}  // namespace
