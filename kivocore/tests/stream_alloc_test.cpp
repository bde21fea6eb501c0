// Reading the event stream allocates nothing either: events of every code
// (each leaving its records), reads in every shape, a wait that times out.
#include <gtest/gtest.h>

#include "kivo_test/alloc_counter.hpp"
#include "kivo_test/output_capture.hpp"
#include "kivocore.h"
#include "engine.hpp"

namespace {

TEST(NoHeapStream, EventsReadsAndWaits) {
    kivo_test::OutputCapture cap;
    cap.start();
    std::printf("warm-up %d %s\n", 1, "x");
    static const char number[] = "13800138000";
    kivo_event out[8];
    const long n = kivo_test::alloc::during([&] {
        uint32_t pos = kivo_eventHead();
        for (int32_t code : {1, 21, 11, 11, 12, 22, 23, 30, 11, 15, 2, 24, 3, 10, 13, 5})
            kivo::onDriverEvent(7, code, code == 21 ? reinterpret_cast<intptr_t>(number) : code == 3 ? 4 : '1', 0, 0);
        while (kivo_readEvents(&pos, out, 3) > 0) {}
        kivo_readEvents(nullptr, out, 1);
        kivo_waitEvents(&pos, out, 8, 1);
        uint32_t behind = pos - 5000;  // a loss record
        kivo_readEvents(&behind, out, 8);
    });
    cap.stop();
    EXPECT_EQ(n, 0) << "heap allocations reading the stream";
}

}  // namespace
