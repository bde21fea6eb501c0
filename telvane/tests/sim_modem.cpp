/*
 * Runs the modem simulator as a child process and lets a test observe it through files in a
 * temporary folder. The constructor writes the inbox, spawns the program and waits for the
 * terminal path on its standard output, which the test then opens as its port. Control commands go
 * in through a FIFO, and their effect is seen in the log, which is read afresh from disk at each
 * query. The destructor stops the child before it deletes the files.
 */
#include "sim_modem.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace telvane::test {
namespace {

std::string read_file(const std::string &path) {
    // A file that doesn't exist yet reads as an empty string, so the log can be queried early.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

SimModem::SimModem(const std::vector<std::string> &extra, const std::vector<std::string> &inbox) {
    char tmpl[] = "/tmp/telvane-test-XXXXXX";
    // dir_ stays empty here, which tells the destructor that there is no folder to remove.
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    log_ = dir_ + "/modem.log";
    ctl_ = dir_ + "/modem.ctl";
    std::vector<std::string> args = {TELVANE_MODEM_SIM, "--log", log_, "--control", ctl_};
    if (!inbox.empty()) {
        std::ofstream out(dir_ + "/inbox.txt", std::ios::binary);
        for (const auto &line : inbox) out << line << "\n";
        args.push_back("--inbox");
        args.push_back(dir_ + "/inbox.txt");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's write end closed, a child that dies gives end of file at once instead of a
    // wait until the deadline.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return;
    }
    pid_ = pid;
    // The first line is the terminal's path, printed once the modem is ready.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{out[0], POLLIN, 0};
        // Short waits let the loop check its deadline even when the child prints nothing.
        if (poll(&pfd, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        if (c == '\n') {
            path_ = line;
            break;
        }
        line += c;
    }
    close(out[0]);
}

SimModem::~SimModem() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting for the child to end means it can't write to the files while they are removed.
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty() && std::getenv("TELVANE_KEEP_LOGS") == nullptr) {
        std::remove((dir_ + "/inbox.txt").c_str());
        std::remove(log_.c_str());
        std::remove(ctl_.c_str());
        // rmdir removes only an empty folder, so it comes last.
        rmdir(dir_.c_str());
    }
}

void SimModem::control(const std::string &command) {
    // Counted before the command is sent; otherwise a quick answer would be included and the wait
    // would run to its deadline.
    std::size_t before = lines("CTL-").size();
    // Without O_NONBLOCK, opening a FIFO for writing blocks until a reader appears; with it, the
    // open fails at once.
    int fd = open(ctl_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) < 0) {
        close(fd);
        return;
    }
    close(fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines("CTL-").size() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string SimModem::log() const { return read_file(log_); }

std::vector<std::string> SimModem::lines(const std::string &prefix) const {
    std::vector<std::string> out;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

std::string SimModem::field(const std::string &line, const std::string &key) {
    // The leading space stops a key from matching the end of a longer one. For "SUBMIT mode=pdu",
    // the key mode gives "pdu".
    std::string k = " " + key + "=";
    std::size_t at = line.find(k);
    if (at == std::string::npos) return {};
    at += k.size();
    // Message text may contain spaces, so it can't end at the next one.
    if (key == "text") return line.substr(at);
    std::size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string run_command(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace telvane::test
