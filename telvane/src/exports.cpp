// The exported surface of the Telvane library: thin wrappers over the core.
#include "at/session.hpp"
#include "io.hpp"
#include "long_recv.hpp"
#include "long_send.hpp"
#include "report_read.hpp"

extern "C" {

// The handle returned here is what the other calls take; those that need a session find one only
// after bSetResponsive.
TELVANE_API void *hOpenComm(const char *portName) { return telvane::open_comm(portName); }

TELVANE_API int32_t bCloseComm(void *port) { return telvane::close_comm(port) ? 1 : 0; }

TELVANE_API int32_t GetVerInfo(char *buffer) { return telvane::get_ver_info(buffer); }

TELVANE_API int32_t bAutoInit(void *port, ModemInfo *info, int32_t textMode, char *status) {
    return telvane::auto_init(port, info, textMode, status) ? 1 : 0;
}

// The second parameter is accepted but ignored.
TELVANE_API int32_t bClrSIM(void *port, int32_t) { return telvane::clr_sim(port) ? 1 : 0; }

// The unnamed integer before status is not passed on.
TELVANE_API int32_t bSendMsg(void *port, const char *text, char *number, const char *smsc, char *rest, int32_t,
                             char *status) {
    return telvane::send_msg(port, text, number, smsc, rest, status) ? 1 : 0;
}

// The last parameter is ignored; the core's result is returned unchanged.
TELVANE_API int32_t iRecvMsg(void *port, MessageList *result, int32_t textMode, int32_t) {
    return telvane::recv_msg(port, result, textMode);
}

TELVANE_API int32_t bSendWapPush(void *port, const char *number, const char *title, const char *url,
                                 char *status) {
    return telvane::send_wap_push(port, number, title, url, status) ? 1 : 0;
}

// Returns 0 for a null port or when no slot is free. Switching off waits for a running dialogue to
// end.
TELVANE_API int32_t bSetResponsive(void *port, int32_t on) {
    return telvane::at::set_responsive(port, on != 0) ? 1 : 0;
}

// Needs a responsive port. It returns 1 even if both values are zero or less, which leaves the
// timeouts unchanged.
TELVANE_API int32_t bSetTimeouts(void *port, int32_t commandMs, int32_t submitMs) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr) return 0;
    s->set_timeouts(commandMs, submitMs);
    return 1;
}

// Copies the result under the session's lock, so it can be called from another thread during a
// dialogue.
TELVANE_API int32_t bGetResult(void *port, TelvaneResult *result) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || result == nullptr) return 0;
    *result = s->result();
    return 1;
}

TELVANE_API int32_t bGetCounters(void *port, TelvaneCounters *counters) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || counters == nullptr) return 0;
    *counters = s->counters();
    return 1;
}

// Returns 1 with a notice, 0 on time-out, -2 when the line is lost, and -1 for bad arguments, a
// port without a session or one forgotten during the wait.
TELVANE_API int32_t iWaitNotice(void *port, int32_t timeoutMs, TelvaneNotice *notice) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || notice == nullptr) return -1;
    // A negative timeout counts as 0; cast directly, it would become a wait of weeks.
    return s->wait_notice(timeoutMs < 0 ? 0u : static_cast<unsigned>(timeoutMs), *notice);
}

// The same as iPlanLongMsgEx with flags 0. Planning needs no port.
TELVANE_API int32_t iPlanLongMsg(const char *utf8, TelvanePlan *plan) {
    if (plan == nullptr) return -1;
    return telvane::plan_long_msg(utf8, 0, *plan);
}

TELVANE_API int32_t iPlanLongMsgEx(const char *utf8, int32_t flags, TelvanePlan *plan) {
    if (plan == nullptr) return -1;
    return telvane::plan_long_msg(utf8, flags, *plan);
}

// Checks only the session and state here; the text, number and flags go to the core as given.
TELVANE_API int32_t iSendLongMsg(void *port, const char *utf8, const char *number, const char *smsc, int32_t flags,
                                 TelvaneLongSend *state) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || state == nullptr) return -1;
    return telvane::send_long_recorded(*s, utf8, number, smsc, flags, *state);
}

// A capacity below 1 is refused before anything is read.
TELVANE_API int32_t iReadReports(void *port, TelvaneReport *reports, int32_t capacity, int32_t flags) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || reports == nullptr || capacity < 1) return -1;
    return telvane::read_reports(*s, reports, capacity, flags);
}

// Fills out from the session's ledger without talking to the modem. The return value is 1 only if
// state has parts; with none, out is still passed to the ledger but the result is 0.
TELVANE_API int32_t iLongMsgDelivery(void *port, const TelvaneLongSend *state, TelvaneDelivery *out) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || state == nullptr || out == nullptr) return -1;
    s->reports.delivery(*state, *out);
    return state->parts > 0 ? 1 : 0;
}

TELVANE_API int32_t bGetReportCounters(void *port, TelvaneReportCounters *counters) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || counters == nullptr) return 0;
    *counters = s->reports.counters();
    return 1;
}

// The check on capacity must come before the cast, which would turn -1 into a huge size.
TELVANE_API int32_t iRecvLongMsg(void *port, TelvaneLongMsg *messages, int32_t capacity) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || messages == nullptr || capacity < 1) return -1;
    return telvane::recv_long_msg(*s, messages, static_cast<std::size_t>(capacity));
}

TELVANE_API int32_t bSetLongRecvTimeout(void *port, int32_t ms) {
    telvane::at::Session *s = telvane::at::find(port);
    if (s == nullptr || ms < 0) return 0;
    // 0 is accepted but keeps the present timeout, while a negative value fails.
    if (ms > 0) telvane::set_long_recv_timeout(*s, static_cast<std::uint64_t>(ms));
    return 1;
}

}  // extern "C"

// Works on the port directly, without looking up a session, so it doesn't take the session's io
// lock here.
TELVANE_API int32_t bWriteComm(void *port, const char *bytes, int32_t count) {
    return telvane::write_comm(port, bytes, count) ? 1 : 0;
}

TELVANE_API int32_t iReadComm(void *port, char *buffer, int32_t capacity) {
    return telvane::read_comm(port, buffer, capacity);
}
