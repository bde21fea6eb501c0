/*
 * Runs a modem simulator as a child process and gives tests its terminal path, its log and a way
 * to send it commands. The constructor makes a temporary directory, spawns the program with file
 * paths inside it and waits for the first output line. Commands go in through the control file and
 * their effect is found by rereading the log, on which control() and lines() both depend. The
 * destructor ends the child before it removes the files.
 */
#include "kivo_test/modem_sim_process.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kivo_test {
namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Being set is enough for either variable, even with an empty value.
bool keepFiles() { return std::getenv("KIVO_KEEP_TEST_FILES") != nullptr || std::getenv("TELVANE_KEEP_LOGS") != nullptr; }

}  // namespace

SimulatedModem::SimulatedModem(const std::string &program, const Options &options) {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-modem-XXXXXX";
    // mkdtemp replaces the X characters inside tmpl itself. On failure dir_ is not set, so the
    // destructor has no directory to remove.
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    log_ = dir_ + "/modem.log";
    ctl_ = dir_ + "/modem.ctl";
    std::vector<std::string> args = {program, "--log", log_, "--control", ctl_};
    if (!options.inbox.empty()) {
        inbox_ = dir_ + "/inbox.txt";
        std::ofstream out(inbox_, std::ios::binary);
        for (const auto &line : options.inbox) out << line << "\n";
        args.push_back("--inbox");
        args.push_back(inbox_);
    }
    if (options.link) {
        args.push_back("--link");
        args.push_back(linkPath());
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    // These pointers refer to the strings in args, so args must not change from here until the
    // spawn. posix_spawn needs the closing null pointer.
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
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or the read below would not see end of file when the
    // child exits early.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return;
    }
    pid_ = pid;
    // The first line is the terminal's path, printed once the modem is ready.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{out[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline while the child is silent.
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

SimulatedModem::~SimulatedModem() {
    // The child is reaped before the files go, so it can't write to them during the removal. rmdir
    // needs an empty directory and therefore comes last.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty() && !keepFiles()) {
        for (const std::string &f : {inbox_, log_, ctl_, linkPath()})
            if (!f.empty()) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
}

void SimulatedModem::control(const std::string &command) {
    // The count is taken before the write, as a quick reply could otherwise be included in it and
    // the loop would wait the full 10 seconds. With 3 such lines now, the wait ends once the count
    // is no longer 3.
    const std::size_t before = lines("CTL-").size();
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging the
    // test.
    const int fd = open(ctl_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    const std::string line = command + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    if (!written) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines("CTL-").size() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string SimulatedModem::log() const { return readFile(log_); }

std::vector<std::string> SimulatedModem::lines(const std::string &prefix) const {
    std::vector<std::string> out;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// The leading space in the search keeps key "id" from matching inside "uid=". A value ends at the
// next space, except that "text" runs to the end of the line: in "X n=5 text=a b", n gives "5" and
// text gives "a b". A missing key gives an empty string.
std::string SimulatedModem::field(const std::string &line, const std::string &key) {
    const std::string k = " " + key + "=";
    std::size_t at = line.find(k);
    if (at == std::string::npos) return {};
    at += k.size();
    if (key == "text") return line.substr(at);
    const std::size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace kivo_test
