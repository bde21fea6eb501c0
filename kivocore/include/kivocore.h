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
/* A text only when it changed since the caller last read it, so that a
 * poll of an unchanged text copies nothing. kind: KIVO_TEXT_DTMF (the digits
 * kivo_getDtmfStr gives), KIVO_TEXT_CALLER_ID (the number kivo_getCallerId
 * gives) or KIVO_TEXT_LAST_ERR (kivo_getLastErr's text; ch not used).
 * *version: the version returned by the caller's last read of this text,
 * KIVO_TEXT_ANY_VERSION before the first. When the text is still at
 * *version, returns KIVO_TEXT_UNCHANGED and writes nothing; otherwise copies
 * the text up to its first zero byte and a terminating zero into buffer,
 * sets *version and returns the text's length in bytes. -1, nothing written,
 * where the plain getter gives -1 (no channel in use, an index outside
 * 0..7), for a NULL version or buffer, an unknown kind, or a capacity below
 * KIVO_TEXT_CAPACITY(kind). A version is per text: keep one for each text
 * read. */
enum {
    KIVO_TEXT_DTMF = 0,
    KIVO_TEXT_CALLER_ID = 1,
    KIVO_TEXT_LAST_ERR = 2,
    KIVO_TEXT_UNCHANGED = -2,
    KIVO_TEXT_ANY_VERSION = 1 /* versions are even: this one never matches */
};
/* Bytes the buffer must hold for a kind: the longest text and its terminator. */
#define KIVO_TEXT_CAPACITY(kind) ((kind) == KIVO_TEXT_DTMF ? 33 : (kind) == KIVO_TEXT_CALLER_ID ? 25 : 256)
KIVO_API int32_t kivo_readText(int32_t kind, int32_t ch, uint32_t *version, char *buffer, int32_t capacity);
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

/* Event stream.
 *
 * Beside the table, every driver event leaves one record in a ring of
 * KIVO_EVENT_RING_SIZE records, followed by the call-level records it
 * implies; kivo_dial leaves a KIVO_EVENT_CALL_DIALLED record. Records carry
 * consecutive sequence numbers (modulo 2^32) from 0 at load time; kivo_start
 * does not restart them. A reader keeps its own position, the sequence
 * number of the next record it wants, and any number of readers on any
 * threads read independently; none ever holds up the driver's thread.
 *
 * A reader that falls more than the ring behind gets one KIVO_EVENT_LOST
 * record (seq: the first record lost, value: how many) and goes on from the
 * oldest record still held. A position ahead of the newest record counts as
 * fallen behind. */
enum {
    KIVO_EVENT_RING_SIZE = 1024,
    KIVO_EVENT_TEXT_SIZE = 32
};

/* Kinds (kivo_event.kind), and what code, value and text hold. */
enum {
    /* A driver event as it came: code = driver event code, value = its first
     * argument (event 21: 0, text = the caller number; events 22 and 23: the
     * digit's byte). ch = -1 for a handle that has no slot. */
    KIVO_EVENT_DRIVER = 1,
    /* Records this reader missed: value = how many, seq = the first one. */
    KIVO_EVENT_LOST = 2,
    /* First ring of a call: value = 1, text = the caller number if it came
     * before the ring. */
    KIVO_EVENT_CALL_OFFERED = 10,
    /* The caller number arrived after the offer: text. */
    KIVO_EVENT_CALLER_ID = 11,
    /* Off-hook while ringing: value = rings, text = caller number. */
    KIVO_EVENT_CALL_ANSWERED = 12,
    /* Ringing ended without an answer (code = 15 ringing cancelled, 30
     * on-hook, 2 unplugged, 13 line down, 1 plugged in again): value =
     * rings, text = caller number, both as they were before the reset. */
    KIVO_EVENT_CALL_MISSED = 13,
    /* An answered or dialled call ended (code: the driver event, 10 for a
     * reset request): value = milliseconds since the answer or the dial,
     * text = caller number or dialled digits. */
    KIVO_EVENT_CALL_ENDED = 14,
    /* kivo_dial: value = the driver's result, text = the digits. */
    KIVO_EVENT_CALL_DIALLED = 15,
    KIVO_EVENT_BOX_PLUGGED = 20,
    KIVO_EVENT_BOX_UNPLUGGED = 21,
    /* value = 0 device error (event 24), 1..4 audio-device sub-code of
     * event 3 (4: alarm, also a device error in the table). */
    KIVO_EVENT_BOX_ERROR = 22
};

/* One record: 64 bytes, no padding, the same on every platform. */
typedef struct kivo_event {
    uint32_t seq;  /* sequence number */
    uint32_t tick; /* system millisecond tick when the event was handled */
    int32_t kind;  /* KIVO_EVENT_* */
    int32_t ch;    /* channel index 0..7, -1 none */
    int32_t uh;    /* driver handle */
    int32_t code;  /* driver event code behind the record, 0 for a dial or a loss */
    int32_t value; /* see the kinds */
    int32_t reserved; /* 0 */
    char text[KIVO_EVENT_TEXT_SIZE]; /* NUL-terminated, at most 31 bytes kept, zero bytes after */
} kivo_event;

/* The position a reader passes to see only records from now on. */
KIVO_API uint32_t kivo_eventHead(void);
/* Copies up to max records from *pos into out and advances *pos past them.
 * Returns how many (0: nothing new); -1 with nothing written when pos or
 * out is NULL or max < 1. Never blocks. */
KIVO_API int32_t kivo_readEvents(uint32_t *pos, kivo_event *out, int32_t max);
/* The same, waiting up to timeoutMs milliseconds for a first record; 0 on
 * time-out. -1 also for a negative timeoutMs. */
KIVO_API int32_t kivo_waitEvents(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
