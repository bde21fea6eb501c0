// Cost of the application's polls and of one driver event through the
// callback (trace lines going to a file, as when stdout is redirected).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "channel_table.hpp"
#include "event_stream.hpp"
#include "kivocore.h"
#include "seams.hpp"

namespace {

phonic_ubox_event_fn g_callback = nullptr;

// Announces two boxes inside open and answers every call at once, so the
// figures hold the engine's own cost only.
const kivo::DriverApi kBenchDriver = {
    [](phonic_ubox_event_fn cb, int32_t) PHONIC_UBOX_CALL -> int32_t {
        g_callback = cb;
        cb(101, 1, 0, 0, 0);
        cb(102, 1, 0, 0, 0);
        return 0;
    },
    []() PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, const char *, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, const char *) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t, int32_t, unsigned char *buf, int32_t size) PHONIC_UBOX_CALL -> int32_t {
        std::memset(buf, 'S', static_cast<size_t>(size));
        return 0;
    },
    [](int32_t, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
};

// Standard output goes to a scratch file for the whole run.
struct Engine {
    Engine() {
        std::fflush(stdout);
        saved = dup(1);
        char name[] = "/tmp/kivocore-bench-XXXXXX";
        file = mkstemp(name);
        unlink(name);
        dup2(file, 1);
        kivo::seams::set_driver(&kBenchDriver);
        kivo_start(0, "a,b", "1,1", "7,7");
        g_callback(101, 11, 0, 0, 0);
        g_callback(101, 21, reinterpret_cast<intptr_t>("13800138000"), 0, 0);
        for (char d : {'1', '2', '3', '4', '#'}) g_callback(101, 22, d, 0, 0);
    }
    ~Engine() {
        kivo_close();
        std::fflush(stdout);
        dup2(saved, 1);
        ::close(saved);
        ::close(file);
    }
    int saved = -1, file = -1;
};

Engine &engine() {
    static Engine e;
    return e;
}

void BM_getChState2(benchmark::State &state) {
    engine();
    for (auto _ : state) benchmark::DoNotOptimize(kivo_getChState2(0));
}
BENCHMARK(BM_getChState2);

void BM_getDtmfStr(benchmark::State &state) {
    engine();
    char buf[33] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kivo_getDtmfStr(0, buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_getDtmfStr);

void BM_getCallerId(benchmark::State &state) {
    engine();
    char buf[25] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kivo_getCallerId(0, buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_getCallerId);

// The last error: no text (as after a clean start) and a 200-byte one.
void BM_getLastErr(benchmark::State &state) {
    engine();
    const std::string text(static_cast<size_t>(state.range(0)), 'e');
    kivo::setLastErr(text.c_str());
    char buf[256] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kivo_getLastErr(buf));
        benchmark::ClobberMemory();
    }
    kivo::setLastErr("");
}
BENCHMARK(BM_getLastErr)->Arg(0)->Arg(200);

// A ring: the common line plus the ring-count line, both to the file.
void BM_eventRing(benchmark::State &state) {
    engine();
    for (auto _ : state) g_callback(102, 11, 0, 0, 0);
}
BENCHMARK(BM_eventRing)->Iterations(200000);

// A key press: store under the sequence counter and print the digits.
void BM_eventDtmf(benchmark::State &state) {
    engine();
    int n = 0;
    for (auto _ : state) {
        if (++n == 32) {
            state.PauseTiming();
            kivo_clearDtmfStr(1);
            n = 0;
            state.ResumeTiming();
        }
        g_callback(102, 22, '5', 0, 0);
    }
}
BENCHMARK(BM_eventDtmf)->Iterations(200000);

// A code without a handler: the common line only.
void BM_eventIgnored(benchmark::State &state) {
    engine();
    for (auto _ : state) g_callback(102, 5, 0, 0, 0);
}
BENCHMARK(BM_eventIgnored)->Iterations(200000);

// The same three events with the event stream switched off: the baseline
// of the stream's cost in the same run.
template <int32_t Code>
void BM_eventNoStream(benchmark::State &state) {
    engine();
    kivo::stream::set_enabled(false);
    int n = 0;
    for (auto _ : state) {
        if (Code == 22 && ++n == 32) {
            state.PauseTiming();
            kivo_clearDtmfStr(1);
            n = 0;
            state.ResumeTiming();
        }
        g_callback(102, Code, Code == 22 ? '5' : 0, 0, 0);
    }
    kivo::stream::set_enabled(true);
}
BENCHMARK_TEMPLATE(BM_eventNoStream, 11)->Iterations(200000);
BENCHMARK_TEMPLATE(BM_eventNoStream, 22)->Iterations(200000);
BENCHMARK_TEMPLATE(BM_eventNoStream, 5)->Iterations(200000);

// With and without the stream interleaved in blocks of 2000 events, thread
// CPU time: the median of the blocks' ratios holds up on a busy machine,
// where separate runs drift apart.
double threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

template <int32_t Code>
void BM_streamCostRatio(benchmark::State &state) {
    engine();
    constexpr int kBlock = 2000;
    std::vector<double> ratios, on, off;
    for (auto _ : state) {
        double t[2];
        for (int withStream = 1; withStream >= 0; --withStream) {
            kivo::stream::set_enabled(withStream == 1);
            const double t0 = threadCpuNs();
            for (int i = 0; i < kBlock; ++i) g_callback(102, Code, Code == 22 ? '0' + i % 10 : 0, 0, 0);
            t[withStream] = (threadCpuNs() - t0) / kBlock;
            if (Code == 22) kivo_clearDtmfStr(1);
        }
        on.push_back(t[1]);
        off.push_back(t[0]);
        ratios.push_back(t[1] / t[0]);
    }
    kivo::stream::set_enabled(true);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["with_ns"] = median(on);
    state.counters["without_ns"] = median(off);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK_TEMPLATE(BM_streamCostRatio, 11)->Iterations(300);
BENCHMARK_TEMPLATE(BM_streamCostRatio, 22)->Iterations(300);
BENCHMARK_TEMPLATE(BM_streamCostRatio, 5)->Iterations(300);

// Events at full speed while a reader waits in kivo_waitEvents on another
// thread: what a sleeping reader's wake-ups cost the driver's thread.
void BM_eventWithWaitingReader(benchmark::State &state) {
    engine();
    std::atomic<bool> stop{false};
    std::atomic<long> seen{0};
    std::thread reader([&] {
        uint32_t pos = kivo_eventHead();
        kivo_event out[32];
        while (!stop.load(std::memory_order_relaxed)) {
            const int32_t n = kivo_waitEvents(&pos, out, 32, 20);
            if (n > 0) seen.fetch_add(n, std::memory_order_relaxed);
        }
    });
    for (auto _ : state) g_callback(102, 5, 0, 0, 0);
    stop = true;
    reader.join();
    state.counters["read_per_event"] = static_cast<double>(seen.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_eventWithWaitingReader)->Iterations(200000)->UseRealTime();

// Reading the stream: a batch of 16 records already there.
void BM_readEvents16(benchmark::State &state) {
    engine();
    kivo_event out[16];
    for (auto _ : state) {
        state.PauseTiming();
        uint32_t pos = kivo_eventHead();
        for (int i = 0; i < 16; ++i) g_callback(102, 5, 0, 0, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(kivo_readEvents(&pos, out, 16));
    }
}
BENCHMARK(BM_readEvents16)->Iterations(20000);

}  // namespace

// Standard output carries the engine's trace into the scratch file, so the
// results are reported on standard error.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
