// Shared pieces of the tests against the simulated modem.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io.hpp"
#include "sim_modem.hpp"
#include "test_text.hpp"
#include "texts.hpp"

namespace telvane::test {

// An open port on a fresh simulated modem; closed at the end of the test.
struct Session {
    explicit Session(const std::vector<std::string> &extra = {}, const std::vector<std::string> &inbox = {})
        : modem(extra, inbox) {
        if (modem.running()) port = open_comm(modem.path().c_str());
    }
    ~Session() {
        if (port != nullptr) close_comm(port);
    }
    bool ready() const { return modem.running() && port != nullptr; }
    // Command lines the modem received, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (auto &l : modem.lines("RX ")) out.push_back(l.substr(3));
        return out;
    }
    int count_commands(const std::string &prefix) const {
        int n = 0;
        for (auto &c : commands())
            if (c.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
    SimModem modem;
    Handle port = nullptr;
};

// GBK and UTF-8 forms of the texts used.
inline const std::string kNiHaoGbk = "\xc4\xe3\xba\xc3";
inline const std::string kNiHaoUtf8 = "\xe4\xbd\xa0\xe5\xa5\xbd";

}  // namespace telvane::test
