// Control channel: lets ubox-ctl send script lines to a process that has the
// simulated driver open. One request line in; the reply is any output lines
// followed by a final line "ok" or "error: <message>".
// One backend per platform: control_posix.cpp (Unix-domain socket) and
// control_win32.cpp (named pipe).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ubox {

// Runs one line; output gets any reply lines, err the message on failure.
using LineHandler = std::function<bool(const std::string &line, std::string &output, std::string &err)>;

class ControlServer {
public:
    virtual ~ControlServer() = default; // stops serving and joins the server thread
};

// Address from UBOX_SIM_CONTROL, else the platform default. Empty when the
// variable says "none" or is set but empty: no control channel.
std::string control_address();

// nullptr with err when the address cannot be served (e.g. another live
// instance owns it).
std::unique_ptr<ControlServer> start_control_server(const std::string &address, LineHandler handler, std::string &err);

// Sends one line and collects the whole reply; false with err when the
// server cannot be reached. ok tells whether the final line was "ok".
bool control_request(const std::string &address, const std::string &line, std::string &reply, bool &ok,
                     std::string &err);

// Longest request line a server accepts.
constexpr size_t kMaxControlLine = 4096;

} // namespace ubox
