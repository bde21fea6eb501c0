// POSIX serial backend: termios raw 9600 8N1 and the read/write time-outs of
// the Windows comm driver rebuilt from poll().
#include "serial/port.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace telvane::serial {
namespace {

using Clock = std::chrono::steady_clock;

int fd_of(Handle port) { return static_cast<int>(reinterpret_cast<std::intptr_t>(port)); }

long ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

bool copy_into(char *path, std::size_t size, const char *a, const char *b) {
    int n = std::snprintf(path, size, "%s%s", a, b);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

void set_line(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    // A tty line discipline would echo and cook the modem's bytes; the Windows
    // comm driver has none, so the line is raw here as well.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

bool device_path(const char *name, char *path, std::size_t size) {
    if (name == nullptr || path == nullptr || size == 0) return false;
    std::memset(path, 0, size);
    if (name[0] == '/' || name[0] == '\\') return copy_into(path, size, "", name);
    // COMn: the n-th serial port, counted from 1 as on Windows.
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm') && name[3] >= '1' && name[3] <= '9') {
        char *end = nullptr;
        long n = std::strtol(name + 3, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 256) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%ld", n - 1);
            return copy_into(path, size, "/dev/ttyS", digits);
        }
    }
    if (name[0] == '\0') return false;
    return copy_into(path, size, "/dev/", name);
}

Handle open(const char *name) {
    char path[512];
    if (!device_path(name, path, sizeof path)) return nullptr;
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (fd == 0) {
        // 0 is the "no port" handle: move the device off descriptor 0.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return nullptr;
        fd = moved;
    }
    // Not shared, as on Windows: flock keeps out every other open (also root's,
    // which TIOCEXCL does not), TIOCEXCL keeps out programs that do not flock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
    }
    set_line(fd);
    return reinterpret_cast<Handle>(static_cast<std::intptr_t>(fd));
}

bool close(Handle port) {
    int fd = fd_of(port);
    if (fd <= 0) return false;
    ioctl(fd, TIOCNXCL);
    return ::close(fd) == 0;
}

bool write(Handle port, const void *bytes, std::size_t count) {
    int fd = fd_of(port);
    if (fd <= 0 || (bytes == nullptr && count > 0)) return false;
    const auto *p = static_cast<const unsigned char *>(bytes);
    auto deadline = Clock::now() + std::chrono::milliseconds(kWriteConstant + kWritePerByte * count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // Output queue full: wait within the total write time-out; a write that
        // times out still reports success, as the Windows driver does.
        long left = ms_left(deadline);
        if (left == 0) break;
        pollfd pfd{fd, POLLOUT, 0};
        int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) return false;
    }
    return true;
}

std::size_t read(Handle port, void *buffer, std::size_t capacity) {
    int fd = fd_of(port);
    if (fd <= 0 || buffer == nullptr || capacity == 0) return 0;
    auto *p = static_cast<unsigned char *>(buffer);
    // Total time-out: constant plus per requested byte; the interval time-out
    // counts only once the first byte has arrived.
    auto deadline = Clock::now() + std::chrono::milliseconds(kReadConstant + kReadPerByte * capacity);
    std::size_t got = 0;
    while (got < capacity) {
        long left = ms_left(deadline);
        if (left == 0) break;
        long wait = got == 0 ? left : (left < kReadInterval ? left : kReadInterval);
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(wait));
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) break;
        ssize_t n = ::read(fd, p + got, capacity - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of file or a hung-up line (EIO on a pty whose other side closed).
        break;
    }
    return got;
}

ReadSome read_some(Handle port, void *buffer, std::size_t capacity, unsigned timeout_ms) {
    ReadSome result;
    int fd = fd_of(port);
    if (fd <= 0 || buffer == nullptr || capacity == 0) {
        result.lost = fd <= 0;
        return result;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(ms_left(deadline)));
        if (r < 0) {
            if (errno == EINTR) continue;
            result.lost = true;
            return result;
        }
        if (r == 0) return result;
        ssize_t n = ::read(fd, buffer, capacity);
        if (n > 0) {
            result.bytes = static_cast<std::size_t>(n);
            return result;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (ms_left(deadline) == 0) return result;
            continue;
        }
        // End of file, or EIO on a pty whose other side closed.
        result.lost = true;
        return result;
    }
}

void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint64_t monotonic_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace telvane::serial
