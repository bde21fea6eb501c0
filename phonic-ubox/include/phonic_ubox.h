/* The phone-box driver interface as KivoCore binds it.
 *
 * The driver library exports its entry points by ordinal only. On Windows the
 * import library is made from phonic_ubox.def (names there are for the linker
 * only; the DLL exports them NONAME). On POSIX systems the same entry points
 * carry the names phonic_ubox_<ordinal>, so any library exporting those names
 * can stand in for the driver.
 *
 * Values that carry addresses (callback, strings, buffers, event arguments)
 * are pointer-sized; every other value is a 32-bit integer. */
#ifndef PHONIC_UBOX_H
#define PHONIC_UBOX_H

#include <stdint.h>

/* Calling convention of the entry points and of the event callback. It only
 * matters for 32-bit x86 Windows, where the maker's driver may use either the
 * C convention (cdecl: the caller removes the arguments) or the standard one
 * (__stdcall: the driver removes them). The build says which: CMake option
 * KIVO_UBOX_CALLCONV=C (the default) or STDCALL, which defines
 * PHONIC_UBOX_STDCALL for every user of this header; see
 * phonic-ubox/README.md for how to tell what a driver DLL uses. A mismatch
 * corrupts the stack on the first call. Elsewhere there is one convention and
 * PHONIC_UBOX_CALL is empty.
 *
 * Under __stdcall the linker names carry the argument bytes (_phonic_ubox_1@8);
 * the entry points are still bound by ordinal, through phonic_ubox_stdcall.def. */
#if defined(PHONIC_UBOX_STDCALL) && defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define PHONIC_UBOX_CALL __stdcall
#else
#define PHONIC_UBOX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Event codes passed to the callback. Codes not listed here may arrive too;
 * receivers ignore them. Unless noted, the arguments are 0. */
enum phonic_ubox_event_code {
    PHONIC_UBOX_EV_PLUG_IN = 1,       /* box plugged in, announced with its handle */
    PHONIC_UBOX_EV_UNPLUG = 2,        /* box unplugged */
    PHONIC_UBOX_EV_AUDIO = 3,         /* audio device report: arg1 one of PHONIC_UBOX_AUDIO_* */
    PHONIC_UBOX_EV_RESET = 10,        /* the box asks for a reset of its line state */
    PHONIC_UBOX_EV_RING = 11,         /* one ring */
    PHONIC_UBOX_EV_OFF_HOOK = 12,     /* handset lifted */
    PHONIC_UBOX_EV_LINE_DOWN = 13,    /* telephone line broken */
    PHONIC_UBOX_EV_RING_STOP = 15,    /* ringing stopped before the call was taken */
    PHONIC_UBOX_EV_VOLTAGE = 16,      /* line-voltage report: arg1 the voltage */
    PHONIC_UBOX_EV_CALLER_ID = 21,    /* caller number: arg1 the address of its text */
    PHONIC_UBOX_EV_KEY_DOWN = 22,     /* DTMF key pressed: digit in the low byte of arg1 */
    PHONIC_UBOX_EV_KEY_UP = 23,       /* DTMF key released: digit in the low byte of arg1 */
    PHONIC_UBOX_EV_DEVICE_ERROR = 24, /* the box is in an error state */
    PHONIC_UBOX_EV_ON_HOOK = 30       /* handset put down */
};

/* Sub-codes of PHONIC_UBOX_EV_AUDIO. */
enum phonic_ubox_audio_code {
    PHONIC_UBOX_AUDIO_MIC_NOT_FOUND = 1,
    PHONIC_UBOX_AUDIO_MIC_OPEN_FAILED = 2,
    PHONIC_UBOX_AUDIO_PLAYBACK_OPEN_FAILED = 3,
    PHONIC_UBOX_AUDIO_ALARM = 4       /* the box raised its alarm */
};

/* Event callback: device handle, event code, three event arguments (the first
 * may be the address of a NUL-terminated byte string). Called on the driver's
 * own thread. */
typedef void(PHONIC_UBOX_CALL *phonic_ubox_event_fn)(int32_t uh, int32_t event, intptr_t arg1,
                                                     intptr_t arg2, intptr_t arg3);

int32_t PHONIC_UBOX_CALL phonic_ubox_1(phonic_ubox_event_fn callback, int32_t options); /* open */
int32_t PHONIC_UBOX_CALL phonic_ubox_2(void);                                          /* close */
int32_t PHONIC_UBOX_CALL phonic_ubox_6(int32_t uh, const char *path, int32_t value);   /* start recording */
int32_t PHONIC_UBOX_CALL phonic_ubox_8(int32_t uh);                                    /* stop recording */
int32_t PHONIC_UBOX_CALL phonic_ubox_13(int32_t uh);                 /* read off-hook volume */
int32_t PHONIC_UBOX_CALL phonic_ubox_14(int32_t uh);                 /* start line-voltage reports */
int32_t PHONIC_UBOX_CALL phonic_ubox_15(int32_t uh);                 /* stop line-voltage reports */
int32_t PHONIC_UBOX_CALL phonic_ubox_17(int32_t uh, const char *digits); /* dial */
int32_t PHONIC_UBOX_CALL phonic_ubox_21(int32_t uh, int32_t on);         /* automatic gain control */
int32_t PHONIC_UBOX_CALL phonic_ubox_24(int32_t uh, int32_t zero, unsigned char *buffer,
                                        int32_t size);               /* read serial number */
int32_t PHONIC_UBOX_CALL phonic_ubox_27(int32_t uh, int32_t volume); /* set off-hook volume */

#ifdef __cplusplus
}
#endif

#endif
