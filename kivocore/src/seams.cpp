/*
 * Routes the engine's driver calls and clock reads through atomic pointers that begin at the
 * linked library and the system's functions. Each call loads its pointer afresh, so a replacement
 * counts from the next call, while a reference already taken from driver() stays with the old
 * table.
 */
#include "seams.hpp"

#include <atomic>

#include "port.hpp"

namespace kivo {
namespace {

// Filled by position, so the order must follow DriverApi's fields. Swapping 14 and 15, voltage on
// and off, would still compile.
const DriverApi kLinked = {
    phonic_ubox_1,  phonic_ubox_2,  phonic_ubox_6,  phonic_ubox_8,  phonic_ubox_13, phonic_ubox_14,
    phonic_ubox_15, phonic_ubox_17, phonic_ubox_21, phonic_ubox_24, phonic_ubox_27,
};

std::atomic<const DriverApi *> g_driver{&kLinked};
std::atomic<uint32_t (*)()> g_tick{&port::tick_ms};
// The event tick: the coarse system tick, or the test's tick when one is
// installed (one indirect call on every event).
std::atomic<uint32_t (*)()> g_eventTick{&port::tick_coarse_ms};
std::atomic<void (*)(uint32_t)> g_sleep{&port::sleep_ms};

}  // namespace

const DriverApi &driver() { return *g_driver.load(std::memory_order_acquire); }
uint32_t tick_ms() { return g_tick.load(std::memory_order_acquire)(); }
uint32_t event_tick_ms() { return g_eventTick.load(std::memory_order_acquire)(); }
void sleep_ms(uint32_t ms) { g_sleep.load(std::memory_order_acquire)(ms); }

namespace seams {
const DriverApi &linked_driver() { return kLinked; }
void set_driver(const DriverApi *api) { g_driver.store(api ? api : &kLinked, std::memory_order_release); }
void set_clock(uint32_t (*tick)(), void (*sleep)(uint32_t)) {
    g_tick.store(tick ? tick : &port::tick_ms, std::memory_order_release);
    // Passing port::tick_ms itself counts as the system clock and keeps the coarse event tick.
    g_eventTick.store(tick != nullptr && tick != &port::tick_ms ? tick : &port::tick_coarse_ms,
                      std::memory_order_release);
    g_sleep.store(sleep ? sleep : &port::sleep_ms, std::memory_order_release);
}
}  // namespace seams

}  // namespace kivo
