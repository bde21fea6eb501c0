// The things the engine needs from the operating system.
#pragma once

#include <atomic>
#include <cstdint>

namespace kivo::port {

// System millisecond tick, wrapping at 32 bits.
uint32_t tick_ms();
// The same tick read the cheap way, at the scheduler's resolution (a few ms).
uint32_t tick_coarse_ms();
// Blocks the calling thread.
void sleep_ms(uint32_t ms);
// Blocks while word holds expected, at most ms (may return early).
void wait_while(std::atomic<uint32_t> &word, uint32_t expected, uint32_t ms);
// Wakes every thread in wait_while on word; never blocks.
void wake_all(std::atomic<uint32_t> &word);

// A full memory barrier run on every processor that runs a thread of this
// process: after it, each of those threads' earlier stores is visible, and
// their later loads see the caller's earlier stores. Dear (a system call
// and an interrupt per processor). Ready tells whether this system has a
// working one; it is set up on the first call.
bool process_barrier_ready();
void process_barrier();

}  // namespace kivo::port
