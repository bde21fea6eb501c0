// Control channel over a local named pipe (default \\.\pipe\ubox-sim).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "control.hpp"

namespace ubox {
namespace {

constexpr DWORD kRequestTimeoutMs = 5000;
constexpr DWORD kBufferSize = 16384;

// Must run before another API call can replace the error code, so callers build the message before
// they close handles.
std::string win_error(const char *what) { return std::string(what) + " failed, error " + std::to_string(GetLastError()); }

// True when the reply is complete: its last line is "ok" or "error...".
bool reply_complete(const std::string &reply) {
    // A reply that doesn't end in a newline may still be arriving.
    if (reply.empty() || reply.back() != '\n')
        return false;
    // The search starts before the final newline. In "a\nok\n" it finds the one at index 1, which
    // leaves "ok\n".
    const auto start = reply.rfind('\n', reply.size() - 2);
    const std::string last = reply.substr(start == std::string::npos ? 0 : start + 1);
    return last == "ok\n" || last.rfind("error", 0) == 0;
}

// Allows a single instance, so a second client finds the pipe busy until the first is done.
// Overlapped mode is what lets the server give up a pending operation on a stop or time-out.
HANDLE create_instance(const std::string &name, bool first) {
    DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first)
        open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE; // fails while another program serves the name
    return CreateNamedPipeA(name.c_str(), open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            1, kBufferSize, kBufferSize, 0, nullptr);
}

// Serves clients one after another over a single pipe instance on its own thread. Each pipe
// operation is overlapped and goes through finish(), which waits for it and the stop event
// together. The three handles belong to the server and are closed after the thread has ended.
class PipeServer : public ControlServer {
public:
    PipeServer(std::string name, HANDLE pipe, HANDLE stop, LineHandler h)
        : name_(std::move(name)), pipe_(pipe), stop_(stop), handler_(std::move(h)) {
        // Created before the thread starts, as its first operation already needs the event.
        io_event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { serve(); });
    }
    ~PipeServer() override {
        // The stop event is manual-reset and stays set, so the thread sees it at its next wait
        // too. The handles may be closed only after the join.
        SetEvent(stop_);
        thread_.join();
        CloseHandle(pipe_);
        CloseHandle(stop_);
        CloseHandle(io_event_);
    }

private:
    enum class Io { Done, Failed, Stopped, TimedOut };

    // Waits for an overlapped operation started on pipe_; cancels it on stop or time-out.
    Io finish(BOOL started, OVERLAPPED &ov, DWORD timeout, DWORD *bytes) {
        // ERROR_PIPE_CONNECTED means a client got in before ConnectNamedPipe was called. That is a
        // connection, and no completion will follow to wait for.
        if (!started && GetLastError() != ERROR_IO_PENDING)
            return GetLastError() == ERROR_PIPE_CONNECTED ? Io::Done : Io::Failed;
        HANDLE waits[2] = {ov.hEvent, stop_};
        // When both events are set the lower index is reported, so a finished operation counts as
        // done even during a stop.
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, timeout);
        if (w != WAIT_OBJECT_0) {
            CancelIo(pipe_);
            DWORD ignored = 0;
            // Waits until the cancelled operation has really ended. The system may use ov and the
            // data buffer until then, and both can be on the stack of a function about to return.
            GetOverlappedResult(pipe_, &ov, &ignored, TRUE);
            return w == WAIT_OBJECT_0 + 1 ? Io::Stopped : Io::TimedOut;
        }
        DWORD n = 0;
        if (!GetOverlappedResult(pipe_, &ov, &n, FALSE))
            return Io::Failed;
        if (bytes)
            *bytes = n;
        return Io::Done;
    }

    // All operations share one event, so the previous operation must have ended before this is
    // called. The reset keeps its completion from being taken for that of the next one.
    OVERLAPPED fresh() {
        OVERLAPPED ov;
        std::memset(&ov, 0, sizeof ov);
        ResetEvent(io_event_);
        ov.hEvent = io_event_;
        return ov;
    }

    // The same instance is used for client after client, and it must be disconnected before
    // ConnectNamedPipe can accept the next. A failure or time-out drops the current client; a stop
    // ends the loop.
    void serve() {
        for (;;) {
            OVERLAPPED ov = fresh();
            const Io connected = finish(ConnectNamedPipe(pipe_, &ov), ov, INFINITE, nullptr);
            if (connected == Io::Stopped)
                return;
            if (connected == Io::Done && handle_client() == Io::Stopped) {
                DisconnectNamedPipe(pipe_);
                return;
            }
            DisconnectNamedPipe(pipe_);
        }
    }

    // Reads one line, runs the handler and sends the reply. If the client closes before its
    // newline, the read fails and the handler is not run.
    Io handle_client() {
        std::string line;
        char buf[512];
        while (line.find('\n') == std::string::npos) {
            OVERLAPPED ov = fresh();
            DWORD n = 0;
            const Io r = finish(ReadFile(pipe_, buf, sizeof buf, nullptr, &ov), ov, kRequestTimeoutMs, &n);
            if (r != Io::Done)
                return r;
            // A client's write of zero bytes shows up as an empty read and does not mean that it
            // has closed.
            if (n == 0)
                continue;
            line.append(buf, n);
            if (line.size() > kMaxControlLine)
                return write_reply("error: line too long\n");
        }
        line = line.substr(0, line.find('\n'));
        // Accepts lines ended with "\r\n" as well as "\n".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string output, err;
        const bool ok = handler_(line, output, err);
        const Io w = write_reply(output + (ok ? std::string("ok\n") : "error: " + err + "\n"));
        if (w != Io::Done)
            return w;
        // Let the client read everything: wait until it closes its end.
        OVERLAPPED ov = fresh();
        DWORD n = 0;
        const Io r = finish(ReadFile(pipe_, buf, sizeof buf, nullptr, &ov), ov, kRequestTimeoutMs, &n);
        // DisconnectNamedPipe discards data the client hasn't read, hence the wait. The read
        // usually ends by failing when the client closes, so a stop is the one result passed on.
        return r == Io::Stopped ? r : Io::Done;
    }

    // Sends the reply in pieces of at most kBufferSize: 40000 bytes go out as 16384, 16384 and
    // 7232 when each write completes in full. The time-out applies to each piece.
    Io write_reply(const std::string &reply) {
        size_t done = 0;
        while (done < reply.size()) {
            OVERLAPPED ov = fresh();
            DWORD n = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(reply.size() - done, kBufferSize));
            const Io r = finish(WriteFile(pipe_, reply.data() + done, chunk, nullptr, &ov), ov, kRequestTimeoutMs, &n);
            if (r != Io::Done)
                return r;
            done += n;
        }
        return Io::Done;
    }

    std::string name_;
    HANDLE pipe_;
    HANDLE stop_;
    HANDLE io_event_ = nullptr;
    LineHandler handler_;
    std::thread thread_;
};

} // namespace

std::string control_address() {
    if (const char *v = std::getenv("UBOX_SIM_CONTROL"))
        return (*v == '\0' || std::strcmp(v, "none") == 0) ? std::string() : std::string(v);
    return "\\\\.\\pipe\\ubox-sim";
}

std::unique_ptr<ControlServer> start_control_server(const std::string &address, LineHandler handler,
                                                    std::string &err) {
    // rfind with position 0 is a prefix test. It refuses pipe names on other machines, which start
    // with a server name instead of the dot.
    if (address.rfind("\\\\.\\pipe\\", 0) != 0) {
        err = address + ": not a local pipe name (\\\\.\\pipe\\...)";
        return nullptr;
    }
    HANDLE pipe = create_instance(address, true);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // Both codes can mean that the name is already served: the first-instance flag gives
        // access denied, and a used-up instance limit gives busy.
        err = address + ": " + (e == ERROR_ACCESS_DENIED || e == ERROR_PIPE_BUSY ? std::string("in use by another program")
                                                                                 : win_error("CreateNamedPipe"));
        return nullptr;
    }
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!stop) {
        err = win_error("CreateEvent");
        CloseHandle(pipe);
        return nullptr;
    }
    // The server takes over both handles, so they are not closed here.
    return std::make_unique<PipeServer>(address, pipe, stop, std::move(handler));
}

bool control_request(const std::string &address, const std::string &line, std::string &reply, bool &ok,
                     std::string &err) {
    if (line.find('\n') != std::string::npos || line.size() > kMaxControlLine) {
        err = "request must be one line of at most 4096 bytes";
        return false;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    // Retries only while the pipe is busy, for about 10 seconds at most (50 waits of up to 200
    // ms). WaitNamedPipeA doesn't reserve the pipe, so another client can take it first and the
    // open has to be tried again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        h = CreateFileA(address.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY)
            break;
        WaitNamedPipeA(address.c_str(), 200); // one client at a time: wait for our turn
    }
    if (h == INVALID_HANDLE_VALUE) {
        err = address + ": " + win_error("CreateFile");
        return false;
    }
    const std::string request = line + "\n";
    DWORD n = 0;
    if (!WriteFile(h, request.data(), static_cast<DWORD>(request.size()), &n, nullptr) || n != request.size()) {
        err = win_error("WriteFile");
        CloseHandle(h);
        return false;
    }
    reply.clear();
    char buf[512];
    // Stops at the verdict line instead of waiting for end of data: the server holds the pipe open
    // until this side closes, so both would otherwise wait for each other until the server's
    // time-out.
    while (!reply_complete(reply)) {
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0)
            break;
        reply.append(buf, n);
    }
    CloseHandle(h);
    if (!reply_complete(reply)) {
        err = "no reply from " + address;
        return false;
    }
    // An "error" verdict also returns true, with ok false and the message left in reply.
    const auto start = reply.rfind('\n', reply.size() - 2);
    ok = reply.substr(start == std::string::npos ? 0 : start + 1) == "ok\n";
    return true;
}

} // namespace ubox
