// Serial port access: one backend per platform (port_posix.cpp, port_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvane::serial {

// The operating system's handle of an open device; nullptr means none.
using Handle = void *;

// Line settings and time-outs applied at open (milliseconds).
constexpr int kBaudRate = 9600;
constexpr int kInputQueue = 4096;
constexpr int kOutputQueue = 1024;
constexpr int kReadInterval = 100;
constexpr int kReadPerByte = 1;
constexpr int kReadConstant = 500;
constexpr int kWritePerByte = 1;
constexpr int kWriteConstant = 100;

// Opens the device named by a port name (backend rules), 9600 8N1, with the
// time-outs above. Exclusive: a port held open elsewhere gives nullptr.
Handle open(const char *name);
bool close(Handle port);
// One write; true when the system reported success.
bool write(Handle port, const void *bytes, std::size_t count);
// One read of at most capacity bytes with the time-outs above; bytes read,
// 0 on time-out or failure.
std::size_t read(Handle port, void *buffer, std::size_t capacity);
// Responsive read: returns as soon as any byte is there, waiting at most
// timeout_ms for the first one. lost: the line is gone (hung up, device
// removed); bytes that arrived before that are still returned.
struct ReadSome {
    std::size_t bytes = 0;
    bool lost = false;
};
ReadSome read_some(Handle port, void *buffer, std::size_t capacity, unsigned timeout_ms);

// Pause of at least ms milliseconds.
void sleep_ms(unsigned ms);
// Milliseconds of a clock that never goes back, for the responsive dialogues'
// time-outs.
std::uint64_t monotonic_ms();

// Device path for a port name; false when it does not fit. Exposed for tests.
bool device_path(const char *name, char *path, std::size_t size);

}  // namespace telvane::serial
