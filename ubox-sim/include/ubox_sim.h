/* Control interface of the simulated phone-box driver.
 *
 * The simulated driver exports the phonic_ubox entry points (see
 * phonic_ubox.h) and, by name, these ubox_sim_* functions so tests, demo
 * programs and the ubox-ctl tool can configure boxes, raise events and read
 * back what the engine asked of the driver. All functions are thread-safe.
 *
 * Text forms (configuration strings and script lines) are documented in
 * ubox-sim/README.md. */
#ifndef UBOX_SIM_H
#define UBOX_SIM_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(UBOX_SIM_BUILDING)
#define UBOX_SIM_API __declspec(dllexport)
#else
#define UBOX_SIM_API __declspec(dllimport)
#endif
#else
#define UBOX_SIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { UBOX_SIM_MAX_BOXES = 16 };

typedef struct ubox_sim_box {
    int32_t handle;           /* driver handle announced with the plug-in event */
    unsigned char serial[8];  /* bytes the serial-number read returns */
    int32_t serial_fails;     /* 1: the serial-number read returns -1 */
    int32_t alarm;            /* 1: event 3 sub-code 4 follows the plug-in event */
    int32_t announce_delay_ms;/* delay after open before the plug-in event */
} ubox_sim_box;

/* What the engine asked of the driver for one box, as last seen. */
typedef struct ubox_sim_record {
    char dialled[256];        /* every dialled string, appended in order, NUL-terminated */
    int32_t dial_count;
    char rec_path[512];       /* path of the last start-recording call */
    int32_t rec_value;        /* its recording value */
    int32_t recording;        /* 1 while a recording is open */
    int32_t rec_start_count, rec_stop_count;
    int32_t hookoff_vol;      /* last volume set (ordinal 27); the read (13) returns it */
    int32_t set_vol_count, get_vol_count;
    int32_t agc;              /* last gain-control flag, -1 when never set */
    int32_t agc_count;
    int32_t voltage_reports;  /* 1 while line-voltage reports are on */
    int32_t voltage_start_count, voltage_stop_count;
    int32_t serial_reads;
} ubox_sim_record;

/* Box configuration used by the next open. Returns 0, or -1 on a bad argument.
 * Without a call, the UBOX_SIM_BOXES environment variable or the default of
 * two boxes (handles 101 and 102) applies. */
UBOX_SIM_API int ubox_sim_configure(const ubox_sim_box *boxes, int count);
/* Same, from the configuration text form. */
UBOX_SIM_API int ubox_sim_configure_text(const char *text);

/* Queue one event for the driver thread; arg1 is passed as it is. Returns 0,
 * or -1 when the driver is not open. */
UBOX_SIM_API int ubox_sim_raise(int32_t handle, int32_t event, intptr_t arg1);
/* Queue an event whose first argument is the address of a copy of text
 * (caller number, event 21). */
UBOX_SIM_API int ubox_sim_raise_text(int32_t handle, int32_t event, const char *text);
/* Wait until every queued event has been delivered and its callback has
 * returned. Returns 0, or -1 on time-out. */
UBOX_SIM_API int ubox_sim_wait_idle(int timeout_ms);

/* Run one script line or a script file (see README). Return 0, or -1 with a
 * message on standard error. */
UBOX_SIM_API int ubox_sim_run_line(const char *line);
UBOX_SIM_API int ubox_sim_run_file(const char *path);

/* Copy what the engine asked of the box with this handle. Returns 0, or -1
 * for an unknown handle. */
UBOX_SIM_API int ubox_sim_get_record(int32_t handle, ubox_sim_record *out);
/* Make the entry point with this ordinal return result instead of its normal
 * answer (for the pass-through calls), until ubox_sim_reset. */
UBOX_SIM_API void ubox_sim_set_result(int ordinal, int32_t result);
/* Forget records and result overrides and restore the default configuration.
 * Only while the driver is closed. */
UBOX_SIM_API void ubox_sim_reset(void);
/* 1 while the driver is open. */
UBOX_SIM_API int ubox_sim_is_open(void);

/* Value and period of the box's automatic line-voltage reports (event 16,
 * sent while the reports are switched on by ordinal 14). Period 0: no
 * automatic reports. Defaults: 48 every 200 ms. Kept until ubox_sim_reset.
 * Returns 0, or -1 for a negative period. */
UBOX_SIM_API int ubox_sim_set_voltage(int32_t handle, int32_t value, int32_t period_ms);

#ifdef __cplusplus
}
#endif

#endif
