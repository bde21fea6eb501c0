#include "port.hpp"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // WaitOnAddress: Windows 8 and later
#endif
#include <windows.h>

namespace kivo::port {

uint32_t tick_ms() { return static_cast<uint32_t>(GetTickCount()); }

// GetTickCount is already the cheap, coarse one.
uint32_t tick_coarse_ms() { return static_cast<uint32_t>(GetTickCount()); }

void sleep_ms(uint32_t ms) { Sleep(ms); }

// WaitOnAddress compares and sleeps atomically, so a wake between our check
// and the sleep is never missed.
void wait_while(std::atomic<uint32_t> &word, uint32_t expected, uint32_t ms) {
    WaitOnAddress(reinterpret_cast<volatile uint32_t *>(&word), &expected, sizeof expected, ms);
}

void wake_all(std::atomic<uint32_t> &word) { WakeByAddressAll(reinterpret_cast<uint32_t *>(&word)); }

}  // namespace kivo::port
