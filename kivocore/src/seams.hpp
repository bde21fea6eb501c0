// Where the engine meets the driver and the clock. Both go through a pointer
// so tests can watch or replace them; by default they are the linked driver
// library and the system tick.
#pragma once

#include <cstdint>

#include "phonic_ubox.h"

namespace kivo {

// The driver's eleven entry points, by role, in the driver's calling
// convention (PHONIC_UBOX_CALL; fakes in tests carry it too).
struct DriverApi {
    int32_t(PHONIC_UBOX_CALL *open)(phonic_ubox_event_fn callback, int32_t options);  // 1
    int32_t(PHONIC_UBOX_CALL *close)();                                               // 2
    int32_t(PHONIC_UBOX_CALL *start_rec)(int32_t uh, const char *path, int32_t value);  // 6
    int32_t(PHONIC_UBOX_CALL *stop_rec)(int32_t uh);                                  // 8
    int32_t(PHONIC_UBOX_CALL *get_hookoff_vol)(int32_t uh);                           // 13
    int32_t(PHONIC_UBOX_CALL *voltage_on)(int32_t uh);                                // 14
    int32_t(PHONIC_UBOX_CALL *voltage_off)(int32_t uh);                               // 15
    int32_t(PHONIC_UBOX_CALL *dial)(int32_t uh, const char *digits);                  // 17
    int32_t(PHONIC_UBOX_CALL *agc)(int32_t uh, int32_t on);                           // 21
    int32_t(PHONIC_UBOX_CALL *read_sn)(int32_t uh, int32_t zero, unsigned char *buffer, int32_t size);  // 24
    int32_t(PHONIC_UBOX_CALL *set_hookoff_vol)(int32_t uh, int32_t volume);           // 27
};

const DriverApi &driver();
uint32_t tick_ms();
// The tick stamped on event-stream records: the same clock at its cheap
// coarse resolution, or the test's tick when one is installed.
uint32_t event_tick_ms();
void sleep_ms(uint32_t ms);

namespace seams {
// The binding to the linked driver library.
const DriverApi &linked_driver();
// nullptr restores the linked driver. The table must outlive its use.
void set_driver(const DriverApi *api);
// nullptr restores the system's tick or sleep.
void set_clock(uint32_t (*tick)(), void (*sleep)(uint32_t));
}  // namespace seams

}  // namespace kivo
