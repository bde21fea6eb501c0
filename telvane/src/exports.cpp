// The exported surface of the Telvane library: thin wrappers over the core.
#include "io.hpp"

extern "C" {

TELVANE_API void *hOpenComm(const char *portName) { return telvane::open_comm(portName); }

TELVANE_API int32_t bCloseComm(void *port) { return telvane::close_comm(port) ? 1 : 0; }

TELVANE_API int32_t GetVerInfo(char *buffer) { return telvane::get_ver_info(buffer); }

TELVANE_API int32_t bAutoInit(void *port, ModemInfo *info, int32_t textMode, char *status) {
    return telvane::auto_init(port, info, textMode, status) ? 1 : 0;
}

TELVANE_API int32_t bClrSIM(void *port, int32_t) { return telvane::clr_sim(port) ? 1 : 0; }

TELVANE_API int32_t bSendMsg(void *port, const char *text, char *number, const char *smsc, char *rest, int32_t,
                             char *status) {
    return telvane::send_msg(port, text, number, smsc, rest, status) ? 1 : 0;
}

TELVANE_API int32_t iRecvMsg(void *port, MessageList *result, int32_t textMode, int32_t) {
    return telvane::recv_msg(port, result, textMode);
}

TELVANE_API int32_t bSendWapPush(void *port, const char *number, const char *title, const char *url,
                                 char *status) {
    return telvane::send_wap_push(port, number, title, url, status) ? 1 : 0;
}

}  // extern "C"

TELVANE_API int32_t bWriteComm(void *port, const char *bytes, int32_t count) {
    return telvane::write_comm(port, bytes, count) ? 1 : 0;
}

TELVANE_API int32_t iReadComm(void *port, char *buffer, int32_t capacity) {
    return telvane::read_comm(port, buffer, capacity);
}
