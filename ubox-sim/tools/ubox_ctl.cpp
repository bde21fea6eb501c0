// ubox-ctl: sends one script line to a program that has the simulated
// phone-box driver open, and prints the reply.
//   ubox-ctl ring 101        ubox-ctl "cid 101 13800138000"        ubox-ctl status
#include <cstdio>
#include <cstring>
#include <string>

#include "control.hpp"

int main(int argc, char **argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "usage: ubox-ctl <command> [arguments...]\n"
                     "Sends one script line (e.g. \"ring 101\", \"cid 101 13800138000\", \"status\") to the\n"
                     "program that has the simulated driver open. The channel is UBOX_SIM_CONTROL if set.\n");
        return 2;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    const std::string address = ubox::control_address();
    if (address.empty()) {
        std::fprintf(stderr, "ubox-ctl: UBOX_SIM_CONTROL names no control channel\n");
        return 2;
    }
    std::string reply, err;
    bool ok = false;
    if (!ubox::control_request(address, line, reply, ok, err)) {
        std::fprintf(stderr, "ubox-ctl: %s\n", err.c_str());
        return 2;
    }
    std::fputs(reply.c_str(), stdout);
    return ok ? 0 : 1;
}
