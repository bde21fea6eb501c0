// Replaces the global operator new family with counting forwarders.
#include <atomic>
#include <cstdlib>
#include <new>

#include "kivo_test/alloc_counter.hpp"

namespace kivo_test::alloc {
namespace {
// Per-thread state needs no locking. Constant initial values let note() run inside the earliest
// allocations.
thread_local bool t_armed = false;
thread_local long t_count = 0;
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};
// The scope of the last arm() call, which tells count() which counter to return.
Scope g_scope = Scope::thisThread;
}  // namespace

void arm(bool on, Scope scope) {
    // Disarming keeps the count, so it can be read afterwards.
    if (on) {
        t_count = 0;
        g_count.store(0, std::memory_order_relaxed);
    }
    g_scope = scope;
    // Only the flag of the given scope changes, so disarming must name the scope that was armed.
    if (scope == Scope::thisThread)
        t_armed = on;
    else
        g_armed.store(on, std::memory_order_relaxed);
}

long count() { return g_scope == Scope::thisThread ? t_count : g_count.load(std::memory_order_relaxed); }

// Runs inside malloc on some builds, so it must not allocate. There, one new counts twice: here
// and in malloc.
void note() {
    if (t_armed) ++t_count;
    if (g_armed.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace kivo_test::alloc

namespace {
void *allocate(std::size_t n) {
    kivo_test::alloc::note();
    // malloc(0) may return null, but operator new must not, so zero becomes one byte.
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    kivo_test::alloc::note();
    return std::malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    kivo_test::alloc::note();
    return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
