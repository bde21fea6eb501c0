// Counts heap allocations made by the current thread while armed.
#pragma once

namespace alloc_counter {
void arm(bool on);
long count();
// Called by the replaced allocation functions.
void note();
}  // namespace alloc_counter
