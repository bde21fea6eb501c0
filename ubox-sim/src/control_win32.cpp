// Control channel on Windows: not available yet.
#include <cstdlib>
#include <cstring>

#include "control.hpp"

namespace ubox {

std::string control_address() {
    if (const char *v = std::getenv("UBOX_SIM_CONTROL"))
        return (*v == '\0' || std::strcmp(v, "none") == 0) ? std::string() : std::string(v);
    return "\\\\.\\pipe\\ubox-sim";
}

std::unique_ptr<ControlServer> start_control_server(const std::string &, LineHandler, std::string &err) {
    err = "control channel not supported on this platform";
    return nullptr;
}

bool control_request(const std::string &, const std::string &, std::string &, bool &, std::string &err) {
    err = "control channel not supported on this platform";
    return false;
}

} // namespace ubox
