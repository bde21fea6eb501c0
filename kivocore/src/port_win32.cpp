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

// Wine implements FlushProcessWriteBuffers as a no-op (8.0 here: a "stub"
// fixme), so under Wine the barrier counts as missing.
bool process_barrier_ready() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

void process_barrier() { FlushProcessWriteBuffers(); }

}  // namespace kivo::port
