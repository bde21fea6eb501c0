// Win32 serial backend: the comm driver does the time-outs for us.
#include "serial/port.hpp"

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace telvane::serial {

bool device_path(const char *name, char *path, std::size_t size) {
    if (name == nullptr || path == nullptr || size == 0) return false;
    std::memset(path, 0, size);
    // COM10 and above only exist in the device namespace; a name beginning
    // with a backslash is already a complete path.
    const char *prefix = name[0] == '\\' ? "" : "\\\\.\\";
    int n = std::snprintf(path, size, "%s%s", prefix, name);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

Handle open(const char *name) {
    char path[512];
    if (!device_path(name, path, sizeof path)) return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return nullptr;
    // The set-up steps may fail on odd devices; the port is usable regardless.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
        dcb.BaudRate = kBaudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        SetCommState(h, &dcb);
    }
    SetupComm(h, kInputQueue, kOutputQueue);
    COMMTIMEOUTS to;
    to.ReadIntervalTimeout = kReadInterval;
    to.ReadTotalTimeoutMultiplier = kReadPerByte;
    to.ReadTotalTimeoutConstant = kReadConstant;
    to.WriteTotalTimeoutMultiplier = kWritePerByte;
    to.WriteTotalTimeoutConstant = kWriteConstant;
    SetCommTimeouts(h, &to);
    return h;
}

bool close(Handle port) { return port != nullptr && CloseHandle(port) != 0; }

bool write(Handle port, const void *bytes, std::size_t count) {
    if (port == nullptr || (bytes == nullptr && count > 0)) return false;
    DWORD written = 0;
    return WriteFile(port, bytes, static_cast<DWORD>(count), &written, nullptr) != 0;
}

std::size_t read(Handle port, void *buffer, std::size_t capacity) {
    if (port == nullptr || buffer == nullptr || capacity == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(port, buffer, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
    return got;
}

ReadSome read_some(Handle port, void *buffer, std::size_t capacity, unsigned timeout_ms) {
    ReadSome result;
    if (port == nullptr || buffer == nullptr || capacity == 0) {
        result.lost = port == nullptr;
        return result;
    }
    // MAXDWORD interval and multiplier with a constant: the read returns as
    // soon as a byte is there, or after the constant with nothing.
    COMMTIMEOUTS saved;
    const bool have_saved = GetCommTimeouts(port, &saved) != 0;
    COMMTIMEOUTS to = have_saved ? saved : COMMTIMEOUTS{};
    to.ReadIntervalTimeout = MAXDWORD;
    to.ReadTotalTimeoutMultiplier = MAXDWORD;
    to.ReadTotalTimeoutConstant = timeout_ms == 0 ? 1 : timeout_ms;
    SetCommTimeouts(port, &to);
    DWORD got = 0;
    if (!ReadFile(port, buffer, static_cast<DWORD>(capacity), &got, nullptr)) result.lost = true;
    result.bytes = got;
    if (have_saved) SetCommTimeouts(port, &saved);
    return result;
}

void sleep_ms(unsigned ms) { Sleep(ms); }

std::uint64_t monotonic_ms() { return GetTickCount64(); }

}  // namespace telvane::serial
