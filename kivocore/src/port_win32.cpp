#include "port.hpp"

#include <windows.h>

namespace kivo::port {

uint32_t tick_ms() { return static_cast<uint32_t>(GetTickCount()); }

void sleep_ms(uint32_t ms) { Sleep(ms); }

}  // namespace kivo::port
