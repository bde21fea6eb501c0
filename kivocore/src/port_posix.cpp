#include "port.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include <dlfcn.h>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivo::port {
namespace {

// The kernel's clock_gettime in the vDSO, looked up once at load time and
// called without the C library's wrapper: a few ns less on every event.
// Where there is none under that name (another architecture, valgrind), the
// C library's.
using ClockFn = int (*)(clockid_t, timespec *);
ClockFn findVdsoClock() {
    void *vdso = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_NOLOAD);
    void *fn = vdso != nullptr ? dlsym(vdso, "__vdso_clock_gettime") : nullptr;
    return fn != nullptr ? reinterpret_cast<ClockFn>(fn) : &clock_gettime;
}
const ClockFn g_vdsoClock = findVdsoClock();

}  // namespace

uint32_t tick_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t tick_coarse_ms() {
    timespec ts{};
    // Null only if called before this file's initialisation.
    (g_vdsoClock != nullptr ? g_vdsoClock : &clock_gettime)(CLOCK_MONOTONIC_COARSE, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void sleep_ms(uint32_t ms) {
    timespec req{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// A futex on the atomic's own word: the kernel compares and sleeps, so a
// wake between our check and the sleep is never missed.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word");

void wait_while(std::atomic<uint32_t> &word, uint32_t expected, uint32_t ms) {
    timespec rel{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, &rel, nullptr, 0);
}

void wake_all(std::atomic<uint32_t> &word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// membarrier's private expedited form: an interrupt to each processor that
// runs one of our threads, a few microseconds. The process registers for it
// once; a kernel without it (before 4.14) or a sandbox that refuses it
// leaves the barrier unready.
bool process_barrier_ready() {
    static const bool ready = [] {
        const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
        return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0) == 0;
    }();
    return ready;
}

void process_barrier() { syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0); }

}  // namespace kivo::port
