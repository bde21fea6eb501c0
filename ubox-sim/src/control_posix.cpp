// Control channel over a Unix-domain stream socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "control.hpp"

namespace ubox {
namespace {

// Time a connected client has to send its line.
constexpr int kRequestTimeoutMs = 5000;

// The path must be shorter than sun_path, not equal to it, because the terminating NUL is copied
// too.
bool make_address(const std::string &path, sockaddr_un &sa, std::string &err) {
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    if (path.size() >= sizeof sa.sun_path) {
        err = "socket path too long: " + path;
        return false;
    }
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool write_all(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error; without it SIGPIPE could end
        // the whole process. A short send is continued from done.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Serves clients one after another on its own thread. It owns the listening socket and both ends
// of the stop pipe, and closes them on destruction. The device and inode numbers identify the
// socket file it was started with, so a file that another instance has since put at the same path
// is not removed.
class PosixServer : public ControlServer {
public:
    PosixServer(std::string path, int listen_fd, int stop_r, int stop_w, dev_t dev, ino_t ino, LineHandler h)
        : path_(std::move(path)), listen_(listen_fd), stop_r_(stop_r), stop_w_(stop_w), dev_(dev), ino_(ino),
          handler_(std::move(h)) {
        // Started in the constructor body, when the members that serve() uses are initialised.
        thread_ = std::thread([this] { serve(); });
    }
    ~PosixServer() override {
        // The byte is never read back, so the pipe stays readable and any later wait_readable()
        // also reports a stop. The join must come before the closes, as the thread polls these
        // descriptors.
        const char b = 1;
        while (::write(stop_w_, &b, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        // Remove the socket file only while it is still ours.
        struct stat st;
        if (::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            ::unlink(path_.c_str());
        ::close(listen_);
        ::close(stop_r_);
        ::close(stop_w_);
    }

private:
    // Waits for fd to become readable; false on stop or time-out.
    bool wait_readable(int fd, int timeout_ms) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_r_, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(p, 2, timeout_ms);
            if (n < 0 && errno == EINTR)
                continue;
            // A stop wins even when fd is readable as well.
            if (n <= 0 || (p[1].revents & POLLIN))
                return false;
            // Hang-up and error count as readable so that the caller's next accept or recv meets
            // the condition itself.
            return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
    }

    // Runs until a stop is signalled; the time-out of -1 means an idle server waits without limit.
    // The handler runs on this thread, so a long request holds up the next client.
    void serve() {
        while (wait_readable(listen_, -1)) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (same_user(fd))
                handle_client(fd);
            else
                write_all(fd, "error: not your driver\n");
            ::close(fd);
        }
    }

    // Only the user who opened the driver may drive it.
    static bool same_user(int fd) {
        // The kernel supplies the peer's credentials, so the client can't choose the uid reported
        // here.
        ucred cred;
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
            return false;
        return cred.uid == ::geteuid();
    }

    // Reads up to the first newline and ignores what follows it. A client that ends its sending
    // side without a newline still has its text handled. The probe in start_control_server()
    // connects and closes at once, so the handler must cope with an empty line.
    void handle_client(int fd) {
        std::string line;
        char buf[512];
        while (line.find('\n') == std::string::npos) {
            if (!wait_readable(fd, kRequestTimeoutMs))
                return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
            if (line.size() > kMaxControlLine) {
                write_all(fd, "error: line too long\n");
                return;
            }
        }
        line = line.substr(0, line.find('\n'));
        std::string output, err;
        const bool ok = handler_(line, output, err);
        // Output has to be empty or end in a newline, or the verdict would not stand on a line of
        // its own, where control_request() looks for it.
        write_all(fd, output + (ok ? std::string("ok\n") : "error: " + err + "\n"));
    }

    std::string path_;
    int listen_, stop_r_, stop_w_;
    dev_t dev_;
    ino_t ino_;
    LineHandler handler_;
    std::thread thread_;
};

// Returns a connected descriptor that the caller must close, or -1 with err set.
int connect_to(const std::string &path, std::string &err) {
    sockaddr_un sa;
    if (!make_address(path, sa, err))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        err = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string control_address() {
    if (const char *v = std::getenv("UBOX_SIM_CONTROL"))
        return (*v == '\0' || std::strcmp(v, "none") == 0) ? std::string() : std::string(v);
    // The uid keeps the default sockets of different users apart: uid 1000 gets
    // "/tmp/ubox-sim-1000.sock".
    return "/tmp/ubox-sim-" + std::to_string(::getuid()) + ".sock";
}

std::unique_ptr<ControlServer> start_control_server(const std::string &address, LineHandler handler,
                                                    std::string &err) {
    sockaddr_un sa;
    if (!make_address(address, sa, err))
        return nullptr;
    // A socket file that answers belongs to another live instance: leave it alone.
    std::string ignored;
    const int probe = connect_to(address, ignored);
    if (probe >= 0) {
        ::close(probe);
        err = address + " is in use by another program";
        return nullptr;
    }
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused below instead of being
    // followed to its target.
    if (::lstat(address.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            err = address + " exists and is not a socket";
            return nullptr;
        }
        ::unlink(address.c_str()); // stale socket of a program that ended without closing
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // bind creates the socket file and fails if the path exists, which is why a stale file had to
    // go first.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        err = address + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Owner-only socket file; connections are checked for the owner's uid as well.
    if (::chmod(address.c_str(), 0600) != 0 || ::listen(fd, 4) != 0 || ::lstat(address.c_str(), &st) != 0) {
        err = address + ": " + std::strerror(errno);
        ::unlink(address.c_str());
        ::close(fd);
        return nullptr;
    }
    int stop[2];
    if (::pipe(stop) != 0) {
        err = std::string("pipe: ") + std::strerror(errno);
        ::unlink(address.c_str());
        ::close(fd);
        return nullptr;
    }
    ::fcntl(stop[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(stop[1], F_SETFD, FD_CLOEXEC);
    // st was refilled after the bind and describes the new socket file, which the destructor
    // compares against. The server takes over the three descriptors.
    return std::make_unique<PosixServer>(address, fd, stop[0], stop[1], st.st_dev, st.st_ino, std::move(handler));
}

bool control_request(const std::string &address, const std::string &line, std::string &reply, bool &ok,
                     std::string &err) {
    // A newline inside the line would end the request early, and the server would ignore the rest.
    if (line.find('\n') != std::string::npos || line.size() > kMaxControlLine) {
        err = "request must be one line of at most 4096 bytes";
        return false;
    }
    const int fd = connect_to(address, err);
    if (fd < 0)
        return false;
    // A server that turns the request away may have answered and closed
    // already: its reply is still there to read when the send fails.
    const bool sent = write_all(fd, line + "\n");
    // Saved now because shutdown, recv and close can overwrite errno before the message is built.
    const int send_errno = errno;
    ::shutdown(fd, SHUT_WR);
    // The server closes the connection after its reply, so reading to end of stream collects all
    // of it.
    reply.clear();
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // The final line carries the verdict.
    std::string last = reply;
    // For "a\nok\n" the last newline is dropped and the text after the remaining one is "ok". A
    // reply of one line has no newline left and is used whole.
    if (!last.empty() && last.back() == '\n')
        last.pop_back();
    const auto nl = last.rfind('\n');
    if (nl != std::string::npos)
        last = last.substr(nl + 1);
    // An "error" line is still a reply: the function then returns true with ok false, and the
    // message stays in reply.
    if (last != "ok" && last.rfind("error", 0) != 0) {
        err = sent ? "no reply from " + address : std::string("send: ") + std::strerror(send_errno);
        return false;
    }
    ok = last == "ok";
    return true;
}

} // namespace ubox
