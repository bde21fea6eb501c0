// Replaces the global operator new family with counting forwarders.
#include <cstdlib>
#include <new>

#include "alloc_counter.hpp"

namespace alloc_counter {
namespace {
// The operator new forms below report to note() before they call malloc, and note() counts only
// while the calling thread is armed; the deletes free and count nothing. Flag and count are per
// thread, so other threads' allocations stay out. arm() leaves the count as it is, so successive
// armed spans add up.
thread_local bool t_armed = false;
thread_local long t_count = 0;
}  // namespace

void arm(bool on) { t_armed = on; }
long count() { return t_count; }
void note() {
    if (t_armed) ++t_count;
}
}  // namespace alloc_counter

namespace {
void *allocate(std::size_t n) {
    alloc_counter::note();
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    alloc_counter::note();
    return std::malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    alloc_counter::note();
    return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
