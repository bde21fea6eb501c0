/*
 * Wraps the serial port in calls that accept a null handle, and builds the dialogues' text helpers
 * on them. write_text goes through write_comm and read_text through read_comm, so on a null port a
 * write fails and a read brings zero bytes. await_confirmation polls with read_text, while Status
 * needs no port and edits only the caller's buffer.
 */
#include "io.hpp"

#include <algorithm>

#include "at/session.hpp"
#include "texts.hpp"

namespace telvane {

std::atomic<bool> bSMSFormatPDU{false};

Handle open_comm(const char *name) { return name == nullptr ? nullptr : serial::open(name); }

bool close_comm(Handle port) {
    if (port == nullptr) return false;
    // Done while the handle is still open: once closed, its value may be given to another port.
    at::forget(port);
    return serial::close(port);
}

bool write_comm(Handle port, const char *bytes, int count) {
    if (port == nullptr || count < 0) return false;
    return serial::write(port, bytes, static_cast<std::size_t>(count));
}

int read_comm(Handle port, char *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    // A read that brings nothing leaves an empty string; terminating after received bytes is left
    // to read_text.
    std::memset(buffer, 0, capacity < 4 ? static_cast<std::size_t>(capacity) : 4u);
    if (port == nullptr) return 0;
    return static_cast<int>(serial::read(port, buffer, static_cast<std::size_t>(capacity)));
}

int get_ver_info(char *buffer) {
    if (buffer != nullptr) std::memcpy(buffer, texts::kVersion, sizeof texts::kVersion);
    return static_cast<int>(sizeof texts::kVersion);
}

int iFindStr(const char *text, const char *pattern) {
    if (text == nullptr || text[0] == '\0') return -255;
    if (pattern == nullptr) return -1;
    const char *hit = std::strstr(text, pattern);
    // A match at the very start gives 1, so contains() can test for > 0.
    return hit == nullptr ? -1 : static_cast<int>(hit - text) + 1;
}

const char *find_bytes(const char *bytes, std::size_t n, const char *pattern) {
    std::size_t m = std::strlen(pattern);
    const char *end = bytes + n;
    const char *hit = std::search(bytes, end, pattern, pattern + m);
    // An empty pattern matches even in zero bytes, where hit equals end.
    return hit == end && m > 0 ? nullptr : hit;
}

bool write_text(Handle port, const char *text) {
    return write_comm(port, text, static_cast<int>(std::strlen(text)));
}

std::size_t read_text(Handle port, char *buffer, std::size_t ask) {
    std::memset(buffer, 0, ask + 1);
    int n = read_comm(port, buffer, static_cast<int>(ask));
    std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    buffer[got] = '\0';
    return got;
}

Confirmation await_confirmation(Handle port) {
    char reply[257];
    for (int i = 0; i < 7; ++i) {
        serial::sleep_ms(750);
        std::size_t got = read_text(port, reply, 256);
        // An empty read uses up a turn too, so the sleeps total at most 7 * 750 = 5250 ms.
        if (got == 0) continue;
        if (contains(reply, got, "+CMGS:")) return Confirmation::sent;
        if (contains(reply, got, "ERROR")) return Confirmation::error;
    }
    return Confirmation::none;
}

void Status::set(const char *text) {
    if (buf_ == nullptr) return;
    // Emptied first, so append measures length 0 and has the full room.
    buf_[0] = '\0';
    append(text);
}

void Status::append(const char *bytes, std::size_t n) {
    if (buf_ == nullptr) return;
    // The caller's earlier content counts against the bound too; content with
    // no terminator inside the buffer is cut at its last byte.
    const void *end = std::memchr(buf_, '\0', TELVANE_STATUS_SIZE);
    std::size_t len = end == nullptr ? TELVANE_STATUS_SIZE - 1 : static_cast<std::size_t>(static_cast<const char *>(end) - buf_);
    // With len at TELVANE_STATUS_SIZE - 5, room is 4: nine bytes are cut to four and the
    // terminator takes the last byte.
    std::size_t room = TELVANE_STATUS_SIZE - 1 - len;
    if (n > room) n = room;
    if (n > 0) std::memcpy(buf_ + len, bytes, n);
    buf_[len + n] = '\0';
}

}  // namespace telvane
