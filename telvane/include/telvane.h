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

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ModemInfo) == 18, "ModemInfo layout");
static_assert(sizeof(MessageRecord) == 226, "MessageRecord layout");
static_assert(sizeof(MessageList) == 11530, "result buffer layout");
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

#ifdef __cplusplus
}

/* The raw port operations are exported under C++ names. */
TELVANE_API int32_t bWriteComm(void *port, const char *bytes, int32_t count);
TELVANE_API int32_t iReadComm(void *port, char *buffer, int32_t capacity);
#endif

#endif
