/* Telvane: short messages through a GSM modem on a serial port.
 *
 * Every call blocks its caller for the fixed pauses of its modem dialogue
 * (seconds). The caller owns the port handle and every buffer; the library
 * keeps no pointer to them, allocates nothing and starts no thread. Texts are
 * NUL-terminated byte strings in the ANSI code page of the system (GBK).
 *
 * Booleans are returned as 32-bit integers: 1 for true, 0 for false. */
#ifndef TELVANE_H
#define TELVANE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TELVANE_BUILD)
#    define TELVANE_API __declspec(dllexport)
#  else
#    define TELVANE_API __declspec(dllimport)
#  endif
#else
#  define TELVANE_API __attribute__((visibility("default")))
#endif

/* Sizes of the caller's buffers. */
#define TELVANE_VERSION_SIZE 14     /* GetVerInfo: "4.04-08.05.20" and its NUL */
#define TELVANE_REST_SIZE 1024      /* bSendMsg: the unsent rest of the text */
#define TELVANE_STATUS_SIZE 256     /* status texts; the library never writes past this */
#define TELVANE_MAX_TEXT 1005       /* bSendMsg: longest text accepted */
#define TELVANE_MAX_RECORDS 51      /* iRecvMsg: records in the result buffer */

#pragma pack(push, 1)

/* Filled by bAutoInit on success (18 bytes). */
typedef struct ModemInfo {
    int32_t baudRate;     /* always 9600 */
    char smscNumber[14];  /* 13 characters after +CSCA: "+ in the modem's reply, then NUL */
} ModemInfo;

/* One received message (226 bytes); every text is NUL-terminated in its field. */
typedef struct MessageRecord {
    char smscNumber[16];  /* service-centre digits (PDU format only) */
    char peerNumber[30];  /* originator; PDU format: digits less a leading 86 */
    uint8_t protocolId;   /* TP-PID (PDU format only) */
    uint8_t codingScheme; /* TP-DCS (PDU format only) */
    char timestamp[16];   /* TP-SCTS as 14 digits: yymmddhhmmsszz */
    char text[161];       /* message text in the ANSI code page */
    char storageIndex;    /* first character of the storage index */
} MessageRecord;

/* The iRecvMsg result buffer (11530 bytes). */
typedef struct MessageList {
    int32_t count;                                /* records filled */
    MessageRecord records[TELVANE_MAX_RECORDS];
} MessageList;

/* Responsive mode (see bSetResponsive). */

/* TelvaneResult.code */
#define TELVANE_DONE 0          /* the call did what it was asked (sent, listed, deleted, initialised) */
#define TELVANE_CMS_ERROR 1     /* the modem answered +CMS ERROR: <error> */
#define TELVANE_CME_ERROR 2     /* the modem answered +CME ERROR: <error> */
#define TELVANE_ERROR 3         /* the modem answered ERROR */
#define TELVANE_NO_ANSWER 4     /* no final answer within the step's time-out */
#define TELVANE_LINE_LOST 5     /* the line closed (modem unplugged, port gone) */
#define TELVANE_REFUSED 6       /* the library refused the input; nothing was sent */
#define TELVANE_REPLY_UNUSABLE 7 /* an answer came but lacked what was asked for (e.g. no +CSCA) */

/* The outcome of the last responsive call on a port (bGetResult). */
typedef struct TelvaneResult {
    int32_t code;          /* TELVANE_* above */
    int32_t error;         /* +CMS/+CME ERROR number; -1 when none (or not a number) */
    int32_t messageRef;    /* +CMGS: <mr> of the last message part sent in this call; -1 none */
    char command[24];      /* the command the call ended on, without CR (cut to 23 bytes) */
} TelvaneResult;

/* Counters of a responsive port since bSetResponsive (bGetCounters). */
typedef struct TelvaneCounters {
    uint32_t resetsHandled;   /* modem restarts noticed, settings applied again */
    uint32_t noticesQueued;   /* new-message and status-report notices queued */
    uint32_t noticesDropped;  /* queued notices lost to a full queue (the oldest go) */
    uint32_t noticesIgnored;  /* other notices (RING, signal reports...) counted and dropped */
    uint32_t simBusyRetries;  /* commands repeated because the SIM was busy */
} TelvaneCounters;

/* TelvaneNotice.kind */
#define TELVANE_NOTICE_MESSAGE 1   /* +CMTI: a new message stored at storage/index */
#define TELVANE_NOTICE_REPORT 2    /* +CDSI: a status report stored at storage/index */
#define TELVANE_NOTICE_REPORT_PDU 3 /* +CDS: a status report, its PDU in pdu */
#define TELVANE_NOTICE_DELIVERED 4 /* +CMT: a message handed over without storing, in pdu */
#define TELVANE_NOTICE_PDU_SIZE 400

/* One queued notice (iWaitNotice). */
typedef struct TelvaneNotice {
    int32_t kind;                       /* TELVANE_NOTICE_* */
    int32_t index;                      /* storage index (MESSAGE, REPORT); -1 otherwise */
    char storage[8];                    /* storage name, e.g. "SM" (MESSAGE, REPORT) */
    char header[64];                    /* the notice line itself, cut to 63 bytes */
    char pdu[TELVANE_NOTICE_PDU_SIZE];  /* the line after +CDS/+CMT, cut to 399 bytes */
} TelvaneNotice;

/* Long messages (iPlanLongMsg, iSendLongMsg). */
#define TELVANE_LONG_MAX_PARTS 16     /* longest text: 16 parts (2448 septets or 1072 UCS-2 units) */
#define TELVANE_LONG_MAX_TEXT 4096    /* UTF-8 bytes looked at; 16 parts never need more */
#define TELVANE_ENCODING_GSM7 0       /* TelvanePlan.encoding: GSM 7-bit default alphabet (TP-DCS 00) */
#define TELVANE_ENCODING_UCS2 8       /* UCS-2 with surrogate pairs (TP-DCS 08) */
#define TELVANE_PLAN_OK 0             /* TelvanePlan.result */
#define TELVANE_PLAN_EMPTY 1          /* null or empty text */
#define TELVANE_PLAN_BAD_UTF8 2       /* not UTF-8 (badOffset tells where) */
#define TELVANE_PLAN_TOO_LONG 3       /* more than 16 parts */
#define TELVANE_LONG_STATUS_REPORT 1  /* iSendLongMsg flags: ask for a status report (TP-SRR) per part */

/* How a text goes out (80 bytes). A single part carries 160 septets or 70
 * units; parts of a longer text carry a concatenation header and 153 septets
 * or 67 units each. */
typedef struct TelvanePlan {
    int32_t result;      /* TELVANE_PLAN_* */
    int32_t encoding;    /* TELVANE_ENCODING_* */
    int32_t parts;       /* 1..16; 0 when refused */
    int32_t badOffset;   /* TELVANE_PLAN_BAD_UTF8: byte offset of the first bad sequence; else -1 */
    uint16_t size[TELVANE_LONG_MAX_PARTS];    /* septets (escapes included) or UTF-16 units per part */
    uint16_t offset[TELVANE_LONG_MAX_PARTS];  /* byte offset in the text where each part begins */
} TelvanePlan;

/* The progress of one long message (92 bytes), kept by the caller between a
 * failed call and its resume. Zero it before the first call. */
typedef struct TelvaneLongSend {
    int32_t reference;   /* concatenation reference 0..255 of the set; -1 before the first call */
    int32_t parts;       /* parts of the set; 0 for a fresh state */
    int32_t sent;        /* parts sent so far */
    int32_t failedPart;  /* 1-based number of the part the last call stopped at; 0 none */
    int32_t code;        /* TELVANE_* of that part (TELVANE_DONE when all went) */
    int32_t error;       /* its +CMS/+CME ERROR number; -1 none */
    uint32_t check;      /* fingerprint of text, number, service centre and flags */
    int32_t messageRef[TELVANE_LONG_MAX_PARTS];  /* +CMGS: <mr> of each part; -1 not sent */
} TelvaneLongSend;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TelvaneResult) == 36, "TelvaneResult layout");
static_assert(sizeof(TelvaneCounters) == 20, "TelvaneCounters layout");
static_assert(sizeof(TelvaneNotice) == 480, "TelvaneNotice layout");
static_assert(sizeof(ModemInfo) == 18, "ModemInfo layout");
static_assert(sizeof(MessageRecord) == 226, "MessageRecord layout");
static_assert(sizeof(MessageList) == 11530, "result buffer layout");
static_assert(sizeof(TelvanePlan) == 80, "TelvanePlan layout");
static_assert(sizeof(TelvaneLongSend) == 92, "TelvaneLongSend layout");
extern "C" {
#endif

/* Opens and sets up a serial port (9600 8N1). Windows: "COM3" opens \\.\COM3,
 * a name beginning with a backslash is used unchanged. POSIX: a name beginning
 * with '/' or a backslash is a complete path, COMn is /dev/ttyS<n-1>, any other
 * name is taken under /dev/. The open is exclusive. Returns 0 on failure. */
TELVANE_API void *hOpenComm(const char *portName);
TELVANE_API int32_t bCloseComm(void *port);

/* Copies "4.04-08.05.20" with its NUL into buffer (at least 14 bytes); returns 14. */
TELVANE_API int32_t GetVerInfo(char *buffer);

/* Wakes the modem, turns echo on and selects PDU format (textMode 0) or text
 * format (any other value); reads the service-centre number into info.
 * status receives a failure text (at least TELVANE_STATUS_SIZE bytes). */
TELVANE_API int32_t bAutoInit(void *port, ModemInfo *info, int32_t textMode, char *status);

/* Deletes every message stored on the SIM; leaves the modem in text format. */
TELVANE_API int32_t bClrSIM(void *port, int32_t unused);

/* Sends the first part of text (at most 138 units; at most 1005 bytes in all)
 * to number. number needs room for three more characters (a country prefix
 * may be put in front). smsc: digits as bAutoInit delivered them. rest
 * (at least 1024 bytes) receives what was not sent. status (at least
 * TELVANE_STATUS_SIZE bytes) receives the outcome or the dialogue trail. */
TELVANE_API int32_t bSendMsg(void *port, const char *text, char *number, const char *smsc,
                             char *rest, int32_t unused, char *status);

/* Fetches the unread messages (textMode 1: text format, else PDU format) into
 * result, deletes the reported ones from storage; returns the count. */
TELVANE_API int32_t iRecvMsg(void *port, MessageList *result, int32_t textMode, int32_t unused);

/* Sends a WAP push Service Indication (title, URL without its http:// prefix)
 * to an 11-digit number; the modem must stand in PDU format. */
TELVANE_API int32_t bSendWapPush(void *port, const char *number, const char *title,
                                 const char *url, char *status);

/* Responsive mode, per port (off by default). Switched on, every dialogue of
 * the library on that port (bAutoInit, bSendMsg, iRecvMsg, bClrSIM,
 * bSendWapPush) reads the modem's reply lines as they arrive and goes on at
 * the final result code instead of waiting fixed pauses; each step is bounded
 * by a time-out at least as long as the fixed dialogue's. Same commands in the
 * same order, same results, status texts and outputs. Besides:
 *  - unsolicited notices are kept apart wherever they arrive: new-message and
 *    status-report notices are queued for iWaitNotice (32 at most; the oldest
 *    go first), the others counted and dropped;
 *  - bAutoInit also asks the modem to announce new messages and status
 *    reports (AT+CNMI=2,1,0,2,0; a modem that refuses it still initialises);
 *  - each call leaves a typed outcome for bGetResult;
 *  - "SIM busy" (+CME ERROR: 14, +CMS ERROR: 314) within 30 s after the
 *    responsive start or a modem restart repeats the command once a second,
 *    nothing else is ever repeated;
 *  - a modem restart (a boot notice seen) makes the next call apply the
 *    session's settings again (echo, format, notices) before its own command.
 * Up to 16 ports at once; bCloseComm ends the mode of its port. A port may be
 * used by one dialogue at a time; iWaitNotice may wait on another thread and
 * gives way to dialogues. Returns 1, or 0 for a null port or a full table. */
TELVANE_API int32_t bSetResponsive(void *port, int32_t on);

/* Time-outs of the responsive steps in ms: a command's answer, and the network's
 * answer to a submitted message. Values below the fixed dialogue's budget
 * (2000 and 9000) are raised to it; 0 keeps the current value. Defaults: 5000
 * and 60000. Returns 0 when the port is not responsive. */
TELVANE_API int32_t bSetTimeouts(void *port, int32_t commandMs, int32_t submitMs);

/* The outcome of the last responsive call on the port. Returns 0 when the
 * port is not responsive or result is null. */
TELVANE_API int32_t bGetResult(void *port, TelvaneResult *result);
TELVANE_API int32_t bGetCounters(void *port, TelvaneCounters *counters);

/* Waits up to timeoutMs (0: does not wait) for a queued notice and takes it.
 * Returns 1 with *notice filled, 0 on time-out, -1 when the port is not
 * responsive or notice is null, -2 when the line is lost. */
TELVANE_API int32_t iWaitNotice(void *port, int32_t timeoutMs, TelvaneNotice *notice);

/* Plans a UTF-8 text as iSendLongMsg would send it, without a port: GSM 7-bit
 * when every character has a code in the default alphabet or its extension
 * table (form feed ^ { } \ [ ~ ] | and the euro sign take two septets), else
 * UCS-2. Parts are cut between characters: an escape stays with its code, a
 * character outside the basic plane (two UTF-16 units) stays whole. Returns
 * the number of parts, 0 when refused (plan->result says why), -1 for a null
 * plan. */
TELVANE_API int32_t iPlanLongMsg(const char *utf8, TelvanePlan *plan);

/* Sends a UTF-8 text as one message of up to 16 concatenated parts (user data
 * header element 00, 8-bit reference) in PDU format. The port must be in
 * responsive mode; a port in text format is switched to PDU format for the
 * parts and back afterwards. number: as for bSendMsg (only 0-9 + * #, at
 * most 29 characters; an 11-or-more-digit number beginning with 13 gets 86 in
 * front, 8613... of another length than 13 is refused); it is not changed.
 * smsc: digits, empty for the modem's own. flags: TELVANE_LONG_STATUS_REPORT.
 * The reference is chosen per destination so that no two sets in flight to
 * one number share it. Parts go out in order; the first one the modem or
 * network refuses ends the call (state->failedPart, code, error). Calling
 * again with the same state, text, number, smsc and flags sends only the
 * parts not yet sent, with the same reference; a state that does not match
 * them is refused and left unchanged. Returns 1 when every part is sent, 0
 * otherwise (state and bGetResult tell why; TELVANE_REFUSED: nothing was
 * sent), -1 when the port is not responsive or state is null. */
TELVANE_API int32_t iSendLongMsg(void *port, const char *utf8, const char *number, const char *smsc,
                                 int32_t flags, TelvaneLongSend *state);

#ifdef __cplusplus
}

/* The raw port operations are exported under C++ names. */
TELVANE_API int32_t bWriteComm(void *port, const char *bytes, int32_t count);
TELVANE_API int32_t iReadComm(void *port, char *buffer, int32_t capacity);
#endif

#endif
