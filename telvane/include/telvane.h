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
#define TELVANE_LONG_REF16 2          /* iSendLongMsg / iPlanLongMsgEx flags: 16-bit reference (element 08) */

/* How a text goes out (80 bytes). A single part carries 160 septets or 70
 * units; parts of a longer text carry a concatenation header and 153 septets
 * or 67 units each (152 septets or 66 units with TELVANE_LONG_REF16, whose
 * header is one octet longer). */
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
    int32_t reference;   /* concatenation reference of the set: 0..255, or 0..65535 with TELVANE_LONG_REF16;
                            -1 before the first call */
    int32_t parts;       /* parts of the set; 0 for a fresh state */
    int32_t sent;        /* parts sent so far */
    int32_t failedPart;  /* 1-based number of the part the last call stopped at; 0 none */
    int32_t code;        /* TELVANE_* of that part (TELVANE_DONE when all went) */
    int32_t error;       /* its +CMS/+CME ERROR number; -1 none */
    uint32_t check;      /* fingerprint of text, number, service centre and flags */
    int32_t messageRef[TELVANE_LONG_MAX_PARTS];  /* +CMGS: <mr> of each part; -1 not sent */
} TelvaneLongSend;

/* Delivery reports (iReadReports, iLongMsgDelivery, bGetReportCounters). */
#define TELVANE_REPORT_SENT_RECORD 128  /* sent parts a port remembers for matching (the oldest go first) */
/* TelvaneReport.statusClass, from the ranges of TP-ST (3GPP TS 23.040 9.2.3.15) */
#define TELVANE_ST_DELIVERED 0  /* 0x00-0x1F transaction completed (0x00 received, 0x01 forwarded, unconfirmed, 0x02 replaced) */
#define TELVANE_ST_TRYING 1     /* 0x20-0x3F temporary error, the service centre is still trying */
#define TELVANE_ST_FAILED 2     /* 0x40-0x5F permanent error, no more attempts */
#define TELVANE_ST_GAVE_UP 3    /* 0x60-0x7F temporary error, no more attempts; also 0x80-0xFF, read as 0x63 "service rejected" */
/* TelvaneReport.statusKind: where TP-ST lies inside its range */
#define TELVANE_ST_DEFINED 0      /* a value the standard names (00-02, 20-25, 40-49, 60-65) */
#define TELVANE_ST_RESERVED 1     /* reserved inside its range (03-0F, 26-2F, 4A-4F, 66-6F) or bit 7 set (80-FF) */
#define TELVANE_ST_SC_SPECIFIC 2  /* service-centre specific (10-1F, 30-3F, 50-5F, 70-7F) */
/* TelvaneReport.source */
#define TELVANE_REPORT_ANNOUNCED 1  /* a +CDS notice carried the PDU */
#define TELVANE_REPORT_STORED 2     /* read from storage (AT+CMGR or AT+CMGL=4), deleted there after the handover */
/* iReadReports flags */
#define TELVANE_REPORTS_LIST_STORAGE 1  /* also list storage for status reports (AT+CMGL=4) */
/* TelvaneDelivery.state[] and .overall */
#define TELVANE_DELIVERY_UNKNOWN 0    /* not in the port's record: not sent, no report asked, or crowded out */
#define TELVANE_DELIVERY_PENDING 1    /* sent with a report asked; no report yet, or only "still trying" */
#define TELVANE_DELIVERY_DELIVERED 2  /* a report of class TELVANE_ST_DELIVERED */
#define TELVANE_DELIVERY_FAILED 3     /* a report of class TELVANE_ST_FAILED or TELVANE_ST_GAVE_UP */

/* A time stamp of a report (8 bytes): TP-SCTS or TP-DT, semi-octets as sent. */
typedef struct TelvaneTime {
    uint8_t year;    /* 0..99 (two digits) */
    uint8_t month;   /* 1..12 as sent (not range-checked) */
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    int8_t zone;     /* offset from GMT in quarters of an hour, -79..79 */
    uint8_t valid;   /* 1 when all 14 semi-octets were decimal digits; 0: the fields above are 0 */
} TelvaneTime;

/* One SMS-STATUS-REPORT (104 bytes). */
typedef struct TelvaneReport {
    int32_t messageRef;      /* TP-MR 0..255: the +CMGS: <mr> of the part it reports on */
    int32_t status;          /* TP-ST 0..255 as received */
    int32_t statusClass;     /* TELVANE_ST_DELIVERED / TRYING / FAILED / GAVE_UP */
    int32_t statusKind;      /* TELVANE_ST_DEFINED / RESERVED / SC_SPECIFIC */
    int32_t qualifier;       /* TP-SRQ: 0 reports on an SMS-SUBMIT, 1 on an SMS-COMMAND (never matched) */
    int32_t matched;         /* 1 when matched to a part sent on this port (TP-MR and recipient), else 0 */
    int32_t longReference;   /* matched: the set's reference (0..65535; 0 for a one-part text); -1 otherwise */
    int32_t part;            /* matched: 1-based part number in that set; 0 otherwise */
    int32_t parts;           /* matched: parts of that set; 0 otherwise */
    uint32_t longCheck;      /* matched: TelvaneLongSend.check of that set; 0 otherwise */
    int32_t source;          /* TELVANE_REPORT_ANNOUNCED or TELVANE_REPORT_STORED */
    int32_t storageIndex;    /* STORED: the storage index it was read from (now deleted); -1 */
    int32_t recipientType;   /* TP-RA type of address octet (0x91 international, 0x81 national/unknown...) */
    int32_t protocolId;      /* TP-PID when TP-PI announces it and it is present; -1 */
    int32_t codingScheme;    /* TP-DCS likewise; -1 */
    int32_t userDataLength;  /* TP-UDL likewise (user data itself not kept); -1 */
    char recipient[24];      /* TP-RA: '+' for an international type, then the digits (0-9 * # a b c);
                              * alphanumeric: the characters of the default alphabet (others as '?') */
    TelvaneTime submitted;   /* TP-SCTS: when the service centre took the message */
    TelvaneTime discharged;  /* TP-DT: when it was delivered, or the last attempt / the failure */
} TelvaneReport;

/* The delivery state of one message sent by iSendLongMsg (192 bytes). */
typedef struct TelvaneDelivery {
    int32_t overall;      /* FAILED when any part failed, else DELIVERED when every part is, else UNKNOWN
                           * when any part is unknown, else PENDING */
    int32_t parts;        /* parts of the set (state->parts) */
    int32_t delivered;    /* parts DELIVERED */
    int32_t failed;       /* parts FAILED */
    int8_t state[TELVANE_LONG_MAX_PARTS];    /* per part: TELVANE_DELIVERY_*; parts beyond .parts: 0 */
    int16_t status[TELVANE_LONG_MAX_PARTS];  /* per part: TP-ST of the report that decided its state; -1 none */
    TelvaneTime discharged[TELVANE_LONG_MAX_PARTS]; /* per part: TP-DT of that report; all 0 none */
} TelvaneDelivery;

/* Counters of the delivery-report record of a responsive port (28 bytes). */
typedef struct TelvaneReportCounters {
    uint32_t partsRecorded;   /* sent parts with a report asked, put in the record */
    uint32_t partsDropped;    /* recorded parts crowded out by newer ones */
    uint32_t reportsKept;     /* +CDS reports kept for iReadReports */
    uint32_t reportsDropped;  /* kept +CDS reports lost to a full keep (16; the oldest go) */
    uint32_t reportsHanded;   /* reports handed over by iReadReports */
    uint32_t reportsUnmatched;/* of those, reports matched to no recorded part */
    uint32_t undecodable;     /* status reports (+CDS or stored) that could not be decoded; stored ones stay */
} TelvaneReportCounters;


/* Long messages received (iRecvLongMsg, bSetLongRecvTimeout). */
#define TELVANE_RECV_MAX_PARTS 16        /* parts of a set put together; sets announcing more go part by part */
#define TELVANE_RECV_TEXT_SIZE 5120      /* TelvaneLongMsg.text: 16 parts of 160 septets at 2 UTF-8 bytes, NUL */
#define TELVANE_RECV_DEFAULT_TIMEOUT_MS 86400000 /* an incomplete set is handed over after 24 h */
/* TelvaneLongMsg.kind */
#define TELVANE_RECV_COMPLETE 0      /* a message not concatenated, or a set with every part */
#define TELVANE_RECV_INCOMPLETE 1    /* a set handed over without all parts (missing names them; flags say why) */
#define TELVANE_RECV_UNDECODABLE 2   /* a stored entry that is no readable SMS-DELIVER: text holds its PDU as hex */
/* TelvaneLongMsg.encoding: TELVANE_ENCODING_GSM7, TELVANE_ENCODING_UCS2, or */
#define TELVANE_ENCODING_8BIT 4      /* 8-bit data (and reserved or compressed codings): text holds the octets as hex */
/* TelvaneLongMsg.flags */
#define TELVANE_RECV_REF16 0x01      /* the set's header used a 16-bit reference (element 08) */
#define TELVANE_RECV_TIMED_OUT 0x02  /* INCOMPLETE: the set stayed incomplete for the port's time-out */
#define TELVANE_RECV_EVICTED 0x04    /* INCOMPLETE: the port's table of open sets was full; the oldest went */
#define TELVANE_RECV_COLLISION 0x08  /* INCOMPLETE: a part number came again with other content (a new set
                                      * with the same sender, reference and count); that part starts a new set */
#define TELVANE_RECV_BAD_HEADER 0x10 /* a concatenation header with count 0 or 1, part number 0 or past count,
                                      * or count past TELVANE_RECV_MAX_PARTS: the part is handed over on its own */
#define TELVANE_RECV_MIXED 0x20      /* parts of the set differ in alphabet: each was read in its own */
#define TELVANE_RECV_CUT 0x40        /* text did not fit and was cut at a character boundary (not expected) */

/* One received message, put together from its parts (5250 bytes). Every
 * text field is NUL-terminated UTF-8. */
typedef struct TelvaneLongMsg {
    int32_t kind;          /* TELVANE_RECV_* kind above */
    int32_t encoding;      /* TELVANE_ENCODING_GSM7 / UCS2 / 8BIT, from the first part's TP-DCS */
    uint32_t flags;        /* TELVANE_RECV_* flags above */
    int32_t parts;         /* parts announced by the concatenation header; 1 when not concatenated */
    int32_t received;      /* parts handed over in text (different parts; a duplicate counts once) */
    int32_t reference;     /* concatenation reference (0..255, or 0..65535 with REF16); -1 when none */
    uint32_t missing;      /* INCOMPLETE: bit n-1 set for each missing part n; 0 otherwise */
    uint8_t protocolId;    /* TP-PID of the first part */
    uint8_t codingScheme;  /* TP-DCS of the first part */
    int16_t storageIndex[TELVANE_RECV_MAX_PARTS]; /* storage index of part n at [n-1] (not concatenated: [0]);
                                                   * -1 for a missing part or one this call's listing did
                                                   * not show (gone from storage, or the listing broke off) */
    char sender[40];       /* TP-OA: digits with '+' in front for an international number (TON 1),
                            * an alphanumeric sender decoded from 7-bit; cut to 39 bytes */
    char timestamp[24];    /* TP-SCTS of the first part: "yy/MM/dd,hh:mm:ss+zz" (zz in quarter hours, signed) */
    int32_t length;        /* bytes in text before its NUL (8BIT, UNDECODABLE: hex characters) */
    char text[TELVANE_RECV_TEXT_SIZE]; /* the text in UTF-8; 8BIT: the user data octets of all parts in
                                        * order as upper-case hex; UNDECODABLE: the listed PDU as it came */
} TelvaneLongMsg;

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
static_assert(sizeof(TelvaneLongMsg) == 5250, "TelvaneLongMsg layout");
static_assert(sizeof(TelvaneTime) == 8, "TelvaneTime layout");
static_assert(sizeof(TelvaneReport) == 104, "TelvaneReport layout");
static_assert(sizeof(TelvaneDelivery) == 192, "TelvaneDelivery layout");
static_assert(sizeof(TelvaneReportCounters) == 28, "TelvaneReportCounters layout");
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

/* iPlanLongMsg for the flags iSendLongMsg will be given: with
 * TELVANE_LONG_REF16 the parts of a longer text are cut for the 16-bit
 * reference's header (152 septets or 66 units). Other flags do not change
 * the plan. Same returns as iPlanLongMsg. */
TELVANE_API int32_t iPlanLongMsgEx(const char *utf8, int32_t flags, TelvanePlan *plan);

/* Sends a UTF-8 text as one message of up to 16 concatenated parts (user data
 * header element 00, 8-bit reference) in PDU format. The port must be in
 * responsive mode; a port in text format is switched to PDU format for the
 * parts and back afterwards. number: as for bSendMsg (only 0-9 + * #, at
 * most 29 characters; an 11-or-more-digit number beginning with 13 gets 86 in
 * front, 8613... of another length than 13 is refused); it is not changed.
 * smsc: digits, empty for the modem's own. flags: TELVANE_LONG_STATUS_REPORT,
 * TELVANE_LONG_REF16 (user data header element 08, 16-bit reference 0..65535;
 * parts then cut as iPlanLongMsgEx plans them). The reference is chosen per
 * destination so that no two sets in flight to one number share it, 8-bit
 * and 16-bit alike (a value below 256 held by a set of one kind is not given
 * to a set of the other). Parts go out in order; the first one the modem or
 * network refuses ends the call (state->failedPart, code, error). Calling
 * again with the same state, text, number, smsc and flags sends only the
 * parts not yet sent, with the same reference; a state that does not match
 * them is refused and left unchanged. Returns 1 when every part is sent, 0
 * otherwise (state and bGetResult tell why; TELVANE_REFUSED: nothing was
 * sent), -1 when the port is not responsive or state is null. */
TELVANE_API int32_t iSendLongMsg(void *port, const char *utf8, const char *number, const char *smsc,
                                 int32_t flags, TelvaneLongSend *state);

/* Long messages received: lists every stored message in PDU format
 * (AT+CMGL=4; a port in text format is switched to PDU format and back),
 * reads each SMS-DELIVER (GSM 7-bit with the extension table, UCS-2 with
 * surrogate pairs, 8-bit data; user data header elements 00 and 08 for
 * concatenation, other elements skipped) and puts concatenated sets together
 * by sender, reference and part count, whatever the order of the parts and
 * however sets of several senders interleave. The port must be responsive.
 *  - A message that is not concatenated is handed over and deleted at once
 *    (AT+CMGD=<index>). The parts of a set stay in storage until the set is
 *    complete (or handed over incomplete); then all its parts are deleted.
 *  - A set still incomplete bSetLongRecvTimeout's time after this port first
 *    listed one of its parts is handed over INCOMPLETE with TIMED_OUT and its
 *    parts are deleted; parts of it that come later start a set of their own.
 *  - Nothing is handed over twice: a part that was handed over but could not
 *    be deleted is remembered by its index and PDU and deleted again on later
 *    calls, never handed over again; a duplicate of a part (same sender,
 *    reference, count, part number and content) is handed over once and
 *    deleted with its set, also when it comes soon after the set went.
 *  - A part number that comes again with other content while its set is
 *    open ends that set: it is handed over INCOMPLETE with COLLISION, and the
 *    new part begins the next set with the same key.
 *  - At most 16 sets and 64 parts are held per port; a part that finds them
 *    full makes the oldest open set go INCOMPLETE with EVICTED.
 *  - Status reports and stored outgoing messages in the listing are left
 *    untouched. An entry that does not decode is handed over UNDECODABLE with
 *    its PDU and deleted.
 * messages: room for capacity entries. Messages that do not fit stay (in
 * storage and in the port's tables) for the next call: a call returning
 * capacity may have more. Returns the number handed over, -1 when the port is
 * not responsive, messages is null or capacity < 1. bGetResult tells how the
 * listing and the deletions went. */
TELVANE_API int32_t iRecvLongMsg(void *port, TelvaneLongMsg *messages, int32_t capacity);

/* Sets how long a set may stay incomplete on this port (ms, from when the
 * port first listed one of its parts, on the library's monotonic clock);
 * 0 keeps the current value, negative values are refused. Default
 * TELVANE_RECV_DEFAULT_TIMEOUT_MS. Returns 1, or 0 when the port is not
 * responsive or ms is negative. */
TELVANE_API int32_t bSetLongRecvTimeout(void *port, int32_t ms);

/* Delivery reports of the parts iSendLongMsg sent with TELVANE_LONG_STATUS_REPORT.
 * The port keeps a record of its last TELVANE_REPORT_SENT_RECORD such parts:
 * TP-MR from +CMGS, the destination as sent, the set (reference, parts, check)
 * and the part number. A report matches the most recent recorded part with
 * its TP-MR (and TP-SRQ 0) whose recipient is the same number: the digits
 * compared after a leading '+' or "00" is dropped; equal, or the shorter
 * (less one leading trunk '0') has at least 7 digits, the longer ends with it
 * and has 1 to 3 digits more in front (a country code: 8613912345678,
 * +8613912345678 and 13912345678 are one number). Among several such parts,
 * one not yet decided (no delivered/failed report) goes first.
 *
 * The session keeps the PDUs of +CDS notices for this export on its own (16
 * at most, the oldest go), apart from the notice queue: iWaitNotice still
 * hands out the same notices, and taking one there loses nothing here. */

/* Fills up to capacity reports, each handed over once:
 *  1. the kept +CDS reports, in arrival order;
 *  2. the stored reports that +CDSI notices pointed to, each read with
 *     AT+CMGR=<index> (the port's current storage; up to 16 indexes are
 *     noted between calls, the oldest forgotten first);
 *  3. with TELVANE_REPORTS_LIST_STORAGE, every status report in storage
 *     (AT+CMGL=4). Listing all marks unread received messages as read,
 *     which hides them from iRecvMsg (it lists unread ones only): use the
 *     flag where nothing else reads storage that way.
 * Stored reads and the listing go in PDU format (a port in text format is
 * switched for them and back). Only after every report is in the caller's
 * buffer is each stored one handed over deleted (AT+CMGD=<index>); at most
 * 64 stored ones per call. What did not fit stays kept, noted or stored for
 * the next call. Stored entries that are not status reports are left alone;
 * status reports that do not decode are counted and left too (kept +CDS ones
 * dropped). Each report handed over also updates the record for
 * iLongMsgDelivery. Returns the count (0..capacity), -1 when the port is not
 * responsive, reports is null or capacity < 1, -2 when the line was lost and
 * nothing was handed over (bGetResult tells the first step that failed). */
TELVANE_API int32_t iReadReports(void *port, TelvaneReport *reports, int32_t capacity, int32_t flags);

/* The delivery state of a message sent by iSendLongMsg on this port, from
 * the reports iReadReports handed over so far (no modem dialogue). A part
 * counts by its messageRef in state and the set's reference, parts and check.
 * Returns 1 with out filled, 0 when state describes no set (parts 0), -1 when
 * the port is not responsive or a pointer is null. */
TELVANE_API int32_t iLongMsgDelivery(void *port, const TelvaneLongSend *state, TelvaneDelivery *out);

/* The counters of the report record. Returns 0 when the port is not
 * responsive or counters is null. */
TELVANE_API int32_t bGetReportCounters(void *port, TelvaneReportCounters *counters);

#ifdef __cplusplus
}

/* The raw port operations are exported under C++ names. */
TELVANE_API int32_t bWriteComm(void *port, const char *bytes, int32_t count);
TELVANE_API int32_t iReadComm(void *port, char *buffer, int32_t capacity);
#endif

#endif
