// The simulated GSM modem for one test (see kivo_test::SimulatedModem): its
// own terminal, log and control FIFO in a fresh temporary folder.
#pragma once

#include <string>
#include <vector>

#include "kivo_test/env.hpp"
#include "kivo_test/modem_sim_process.hpp"

namespace telvane::test {

class SimModem : public kivo_test::SimulatedModem {
public:
    // extra: further modem-sim options, e.g. {"--text"} or {"--fault", "..."}.
    // inbox: lines of an inbox file (empty: none).
    explicit SimModem(const std::vector<std::string> &extra = {}, const std::vector<std::string> &inbox = {})
        : SimulatedModem(TELVANE_MODEM_SIM, {extra, inbox}) {}
};

// Runs a command line, returns its standard output.
inline std::string run_command(const std::string &command) { return kivo_test::runCommand(command).output; }

}  // namespace telvane::test
