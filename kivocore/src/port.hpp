// The two things the engine needs from the operating system.
#pragma once

#include <cstdint>

namespace kivo::port {

// System millisecond tick, wrapping at 32 bits.
uint32_t tick_ms();
// Blocks the calling thread.
void sleep_ms(uint32_t ms);

}  // namespace kivo::port
