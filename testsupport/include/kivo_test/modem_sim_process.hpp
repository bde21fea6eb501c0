// Runs the simulated GSM modem (modem-sim) as a child process for one test:
// its own terminal, log and control FIFO in a fresh temporary folder that is
// removed afterwards (kept when KIVO_KEEP_TEST_FILES or TELVANE_KEEP_LOGS is set).
// POSIX only: the modem speaks on a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace kivo_test {

class SimulatedModem {
public:
    struct Options {
        std::vector<std::string> extra;  // further options, e.g. {"--text"} or {"--fault", "..."}
        std::vector<std::string> inbox;  // lines of an inbox file (empty: none)
        bool link = false;               // also a symbolic link to the terminal: linkPath()
    };

    // program: the modem-sim executable.
    SimulatedModem(const std::string &program, const Options &options);
    ~SimulatedModem();
    SimulatedModem(const SimulatedModem &) = delete;
    SimulatedModem &operator=(const SimulatedModem &) = delete;

    bool running() const { return pid_ > 0 && !path_.empty(); }
    // The terminal's path, as the modem printed it once ready.
    const std::string &path() const { return path_; }
    const std::string &dir() const { return dir_; }
    const std::string &logPath() const { return log_; }
    const std::string &controlPath() const { return ctl_; }
    std::string linkPath() const { return dir_ + "/tty"; }

    // Sends one control command and waits until the modem has logged it.
    void control(const std::string &command);
    std::string log() const;
    // Log lines that begin with prefix.
    std::vector<std::string> lines(const std::string &prefix) const;
    // The value of key= in a log line (text= runs to the end).
    static std::string field(const std::string &line, const std::string &key);

private:
    std::string dir_, path_, log_, ctl_, inbox_;
    int pid_ = -1;
};

}  // namespace kivo_test
