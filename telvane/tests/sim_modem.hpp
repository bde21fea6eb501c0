// Runs the simulated GSM modem for one test: its own terminal, log and
// control FIFO in a fresh temporary directory.
#pragma once

#include <string>
#include <vector>

namespace telvane::test {

class SimModem {
public:
    // extra: further modem-sim options, e.g. {"--text"} or {"--fault", "..."}.
    // inbox: lines of an inbox file (empty: none).
    explicit SimModem(const std::vector<std::string> &extra = {}, const std::vector<std::string> &inbox = {});
    ~SimModem();
    SimModem(const SimModem &) = delete;
    SimModem &operator=(const SimModem &) = delete;

    bool running() const { return pid_ > 0 && !path_.empty(); }
    const std::string &path() const { return path_; }

    // Sends one control command and waits until the modem has logged it.
    void control(const std::string &command);
    std::string log() const;
    // Log lines that begin with prefix.
    std::vector<std::string> lines(const std::string &prefix) const;
    // The value of key= in a log line (text= runs to the end).
    static std::string field(const std::string &line, const std::string &key);

private:
    std::string dir_, path_, log_, ctl_;
    int pid_ = -1;
};

// Runs a command line, returns its standard output.
std::string run_command(const std::string &command);

}  // namespace telvane::test
