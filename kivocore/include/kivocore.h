/* KivoCore: channel engine over the phone-box driver phonic_ubox.
 *
 * Plain C functions exported by name. Channel indexes run from 0 to 7 in the
 * order the boxes first reported after kivo_start. Texts are NUL-terminated
 * byte strings in the ANSI code page (GBK). Buffers are the caller's; the
 * sizes below are what each call may write.
 *
 * Results: 0 success, -1 no channel in use / start failed / bad argument,
 * -100 kivo_dial on an invalid channel; driver results pass through.
 *
 * Cases the interface leaves open are answered safely (see kivocore/README.md):
 *  - an index outside 0..7 never reaches the table or the driver: calls that
 *    return a status give -1, kivo_getChState/kivo_getRingCnt/kivo_getVol 0,
 *    kivo_getChState2 401, kivo_dial -100;
 *  - a NULL buffer or text is refused with -1 (kivo_getLastErr writes nothing
 *    and still returns 0; kivo_start treats a NULL list as empty). */
#ifndef KIVOCORE_H
#define KIVOCORE_H

#include <stdint.h>

#if defined(KIVO_STATIC)
#define KIVO_API
#elif defined(_WIN32)
#if defined(KIVO_BUILDING)
#define KIVO_API __declspec(dllexport)
#else
#define KIVO_API __declspec(dllimport)
#endif
#else
#define KIVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up and shutdown. sleep > 0: wait that many seconds for the boxes;
 * 0: no wait; < 0: poll until box 0 is idle (at most 10 s). Lists are
 * comma-separated: names (at least one), off-hook volumes, recording modes;
 * only their first 255 bytes and first 8 values count. */
KIVO_API int32_t kivo_start(int32_t sleep, const char *list1, const char *list2, const char *list3);
KIVO_API int32_t kivo_close(void);
/* Copies the last start failure text, no terminator: buffer of 256 zero bytes. */
KIVO_API int32_t kivo_getLastErr(char *buffer);

/* Counts. */
KIVO_API int32_t kivo_boxCnt(void);
KIVO_API int32_t kivo_getChType(int32_t ch);
KIVO_API int32_t kivo_maxChCnt(void);
KIVO_API int32_t kivo_getUsableCh(void);
KIVO_API int32_t kivo_getChCnt(void);

/* Channel data, answered from the channel table. */
KIVO_API int32_t kivo_getChState(int32_t ch);
/* 401 no device, 0 idle, 1 off-hook, 2 ringing, 8 line down, 402 device error. */
KIVO_API int32_t kivo_getChState2(int32_t ch);
KIVO_API int32_t kivo_getRingCnt(int32_t ch);
KIVO_API int32_t kivo_getDtmfLen(int32_t ch);
/* Writes kivo_getDtmfLen bytes, no terminator: buffer of 33 zero bytes. */
KIVO_API int32_t kivo_getDtmfStr(int32_t ch, char *buffer);
KIVO_API int32_t kivo_clearDtmfStr(int32_t ch);
/* Writes exactly 24 bytes (number, then zeros): buffer of 25 zero bytes. */
KIVO_API int32_t kivo_getCallerId(int32_t ch, char *buffer);
/* Writes exactly the 8 serial bytes, no terminator. */
KIVO_API int32_t kivo_getSN(int32_t ch, char *buffer);
/* Last line voltage; keeps the driver's voltage reports on while polled. */
KIVO_API int32_t kivo_getVol(int32_t ch);

/* Passed to the driver; its result comes back unchanged. */
KIVO_API int32_t kivo_dial(int32_t ch, const char *digits);
/* mode 6, 7, -2 pick recording value 0, 100, 1; any other mode the
 * channel's configured value. */
KIVO_API int32_t kivo_startRec(int32_t ch, const char *path, int32_t mode);
KIVO_API int32_t kivo_stopRec(int32_t ch);
KIVO_API int32_t kivo_closeAgc(int32_t ch, int32_t flag);
KIVO_API int32_t kivo_getHookoffVol(int32_t ch);
KIVO_API int32_t kivo_setHookoffVol(int32_t ch, int32_t volume);

#ifdef __cplusplus
}
#endif

#endif
