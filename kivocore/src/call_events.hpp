// Call-level events derived from the driver's events, written to the event
// stream beside one record of each driver event as it came.
#pragma once

#include <cstdint>

namespace kivo::calls {

// After the table has taken the event; stateBefore is the slot's state
// before it (idx -1: a handle without a slot).
void onDriverEvent(int idx, int32_t uh, int32_t event, intptr_t arg1, int32_t stateBefore);
// After kivo_dial passed digits to the driver.
void onDial(int ch, int32_t uh, const char *digits, int32_t result);
// Start reset the table: no call is in progress any more.
void onTableReset();

}  // namespace kivo::calls
