// The library's lowest layer as the dialogues use it: port operations,
// marker search, bounded status texts and reply collections.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

#include "serial/port.hpp"
#include "telvane.h"

namespace telvane {

using serial::Handle;

// Message format that bAutoInit chose: true for PDU format. Process-wide;
// atomic only so that unrelated threads never race on it.
extern std::atomic<bool> bSMSFormatPDU;

Handle open_comm(const char *name);
bool close_comm(Handle port);
bool write_comm(Handle port, const char *bytes, int count);
int read_comm(Handle port, char *buffer, int capacity);
int get_ver_info(char *buffer);

// 1-based position of pattern in text, -1 when absent, -255 for an empty text.
int iFindStr(const char *text, const char *pattern);
inline bool contains(const char *text, const char *pattern) { return iFindStr(text, pattern) > 0; }

// The dialogues search the bytes a read brought, not just up to a NUL: line
// noise with a NUL in it must not hide a reply. Returns the match or nullptr.
const char *find_bytes(const char *bytes, std::size_t n, const char *pattern);
inline bool contains(const char *bytes, std::size_t n, const char *pattern) {
    return find_bytes(bytes, n, pattern) != nullptr;
}

// True when the system took the bytes (false once the line is gone).
bool write_text(Handle port, const char *text);

// Clears buffer (ask + 1 bytes), reads up to ask bytes, terminates after them.
std::size_t read_text(Handle port, char *buffer, std::size_t ask);

// The modem's answer to a submitted message: at most 7 reads, 750 ms apart,
// each searched by itself for "+CMGS:" and then "ERROR" (which also matches
// "+CMS ERROR: <n>").
enum class Confirmation { sent, error, none };
Confirmation await_confirmation(Handle port);

// A caller's status-text buffer of TELVANE_STATUS_SIZE bytes: set and append
// never write past it.
class Status {
public:
    explicit Status(char *buf) : buf_(buf) {}
    void set(const char *text);
    void append(const char *text) { append(text, text == nullptr ? 0 : std::strlen(text)); }
    void append(const char *bytes, std::size_t n);

private:
    char *buf_;
};

// Collects reply bytes up to N; when full, the oldest bytes make room, so a
// marker at the end of the newest read is always still there.
template <std::size_t N>
class Window {
public:
    void clear() {
        len_ = 0;
        buf_[0] = '\0';
    }
    void append(const char *bytes, std::size_t n) {
        if (n >= N) {
            bytes += n - N;
            n = N;
        }
        if (len_ + n > N) {
            std::size_t drop = len_ + n - N;
            std::memmove(buf_, buf_ + drop, len_ - drop);
            len_ -= drop;
        }
        std::memcpy(buf_ + len_, bytes, n);
        len_ += n;
        buf_[len_] = '\0';
    }
    const char *text() const { return buf_; }
    std::size_t size() const { return len_; }

private:
    char buf_[N + 1] = {};
    std::size_t len_ = 0;
};

// The service-centre number from a reply to AT+CSCA?: the 13 characters
// after +CSCA: "+ (fewer when the reply ends sooner). False without it.
bool read_smsc(const char *reply, std::size_t got, ModemInfo *info);

// Dialogue operations behind the exports.
bool auto_init(Handle port, ModemInfo *info, int text_mode, char *status);
bool clr_sim(Handle port);
bool send_msg(Handle port, const char *text, char *number, const char *smsc, char *rest, char *status);
int recv_msg(Handle port, MessageList *result, int text_mode);
bool send_wap_push(Handle port, const char *number, const char *title, const char *url, char *status);

}  // namespace telvane
