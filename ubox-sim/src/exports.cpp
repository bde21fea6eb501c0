// The exported C surface: driver entry points and the ubox_sim_* control API.
#include <cstdio>
#include <string>
#include <vector>

#include "driver.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox::Driver;

extern "C" {

// Exposes the simulated driver to C callers, as numbered driver functions and as a control API for
// steering and inspecting the simulation. Calls are passed to the one shared Driver, which does
// the locking and keeps the state; this layer checks pointers and counts, converts C data and
// prints command output. The number in a driver function's name is the ordinal that
// ubox_sim_set_result expects, so 6 overrides the result of starting a recording.
int32_t PHONIC_UBOX_CALL phonic_ubox_1(phonic_ubox_event_fn callback, int32_t options) {
    return Driver::get().open(callback, options);
}
int32_t PHONIC_UBOX_CALL phonic_ubox_2(void) { return Driver::get().close(); }
int32_t PHONIC_UBOX_CALL phonic_ubox_6(int32_t uh, const char *path, int32_t value) {
    return Driver::get().start_recording(uh, path, value);
}
int32_t PHONIC_UBOX_CALL phonic_ubox_8(int32_t uh) { return Driver::get().stop_recording(uh); }
int32_t PHONIC_UBOX_CALL phonic_ubox_13(int32_t uh) { return Driver::get().read_volume(uh); }
// This function and the next share one method, whose flag selects both the action and the ordinal,
// 14 or 15, used to look up an override.
int32_t PHONIC_UBOX_CALL phonic_ubox_14(int32_t uh) { return Driver::get().voltage_reports(uh, true); }
int32_t PHONIC_UBOX_CALL phonic_ubox_15(int32_t uh) { return Driver::get().voltage_reports(uh, false); }
int32_t PHONIC_UBOX_CALL phonic_ubox_17(int32_t uh, const char *digits) { return Driver::get().dial(uh, digits); }
int32_t PHONIC_UBOX_CALL phonic_ubox_21(int32_t uh, int32_t on) { return Driver::get().gain_control(uh, on); }
int32_t PHONIC_UBOX_CALL phonic_ubox_24(int32_t uh, int32_t zero, unsigned char *buffer, int32_t size) {
    return Driver::get().read_serial(uh, zero, buffer, size);
}
int32_t PHONIC_UBOX_CALL phonic_ubox_27(int32_t uh, int32_t volume) { return Driver::get().set_volume(uh, volume); }

int ubox_sim_configure(const ubox_sim_box *boxes, int count) {
    // A count of 0 may come with a null array, since nothing is read from it then. The entries are
    // converted into an own list, so the caller's array is not needed afterwards.
    if (count < 0 || count > UBOX_SIM_MAX_BOXES || (count > 0 && !boxes))
        return -1;
    std::vector<ubox::BoxSpec> list;
    for (int i = 0; i < count; ++i)
        list.push_back(ubox::from_public(boxes[i]));
    std::string err;
    return Driver::get().configure(std::move(list), err);
}

int ubox_sim_configure_text(const char *text) {
    if (!text)
        return -1;
    std::vector<ubox::BoxSpec> list;
    std::string err;
    if (!ubox::parse_boxes(text, list, err)) {
        std::fprintf(stderr, "ubox-sim: %s\n", err.c_str());
        return -1;
    }
    // Parsed text takes the same route as an array, so it replaces the configuration only if the
    // whole list is valid.
    return Driver::get().configure(std::move(list), err);
}

// The argument reaches the callback unchanged. A caller passing an address in it must keep the
// target alive until the event has been delivered.
int ubox_sim_raise(int32_t handle, int32_t event, intptr_t arg1) {
    return Driver::get().raise(handle, event, arg1, nullptr);
}

int ubox_sim_raise_text(int32_t handle, int32_t event, const char *text) {
    // Null is refused here because raise would take it to mean an event without text and deliver a
    // zero argument.
    if (!text)
        return -1;
    return Driver::get().raise(handle, event, 0, text);
}

// Returns 0 once idle and -1 on a time-out, or at once when called from inside the driver's
// callback.
int ubox_sim_wait_idle(int timeout_ms) { return Driver::get().wait_idle(timeout_ms); }

int ubox_sim_run_line(const char *line) {
    if (!line)
        return -1;
    std::string out, err;
    const bool ok = Driver::get().run_line(line, out, err);
    // Output is printed before the result is looked at, so text produced ahead of a failure is not
    // lost.
    std::fputs(out.c_str(), stdout);
    if (!ok)
        std::fprintf(stderr, "ubox-sim: %s\n", err.c_str());
    return ok ? 0 : -1;
}

int ubox_sim_run_file(const char *path) {
    if (!path)
        return -1;
    std::string out, err;
    const bool ok = Driver::get().run_file(path, out, err);
    // As the run stops at the first failing line, this may be the output of just the lines before
    // it.
    std::fputs(out.c_str(), stdout);
    if (!ok)
        std::fprintf(stderr, "ubox-sim: %s\n", err.c_str());
    return ok ? 0 : -1;
}

int ubox_sim_get_record(int32_t handle, ubox_sim_record *out) { return Driver::get().get_record(handle, out); }
void ubox_sim_set_result(int ordinal, int32_t result) { Driver::get().set_result(ordinal, result); }
// Has no effect while the driver is open, so close it first to start from empty records.
void ubox_sim_reset(void) { Driver::get().reset(); }
int ubox_sim_is_open(void) { return Driver::get().is_open() ? 1 : 0; }
int ubox_sim_set_voltage(int32_t handle, int32_t value, int32_t period_ms) {
    return Driver::get().set_voltage(handle, value, period_ms);
}

} // extern "C"
