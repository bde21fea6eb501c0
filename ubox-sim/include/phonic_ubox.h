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

/* Entry points and the callback use the C calling convention on every
 * platform, which keeps the ordinal .def free of decorated names on i686. */
#define PHONIC_UBOX_CALL

#ifdef __cplusplus
extern "C" {
#endif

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
