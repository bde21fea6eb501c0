// The program itself: started with an inbox, a control FIFO and a link, spoken
// to over its pseudo-terminal, then made to close the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class ModemProcess : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/modem-sim-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/inbox") << "# one message\n"
                                      "from=+8613912345678 ts=08/05/20,10:15:30+32 index=12 text=Hello\n";
  }

  void TearDown() override {
    if (pty_ >= 0) close(pty_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    for (const char* f : {"/inbox", "/log", "/ctl", "/tty"}) unlink((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }

  // extra: further options, e.g. {"--latency", "150"}.
  void start(const std::vector<std::string>& extra = {}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::string inbox = dir_ + "/inbox", log = dir_ + "/log", ctl = dir_ + "/ctl", link = dir_ + "/tty";
      std::vector<std::string> args{"modem-sim", "--inbox", inbox, "--log", log, "--control", ctl, "--link", link};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(MODEM_SIM_PROGRAM, argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string first;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
    close(out[0]);
    ASSERT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;
    path_ = first;
    // Through the link, as a user would.
    pty_ = open((dir_ + "/tty").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(pty_, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(pty_, &t), 0);
    cfmakeraw(&t);
    tcsetattr(pty_, TCSANOW, &t);
  }

  // Reads until `until` has arrived, the line closes, or 10 s pass (a loaded machine).
  // Up to and including `until`; bytes read past it are kept for the next
  // call (a late reader may get several replies in one read).
  std::string read_until(const std::string& until, bool* closed = nullptr) {
    std::string got = std::move(unread_);
    unread_.clear();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{pty_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = read(pty_, buf, sizeof buf);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    const size_t at = got.find(until);
    if (at != std::string::npos && at + until.size() < got.size()) {
      unread_ = got.substr(at + until.size());
      got.resize(at + until.size());
    }
    return got;
  }

  std::string ask(const std::string& cmd, const std::string& until = "OK\r\n") {
    EXPECT_EQ(write(pty_, cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
    return read_until(until);
  }

  void control(const std::string& line) {
    int fd = open((dir_ + "/ctl").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string l = line + "\n";
    ASSERT_EQ(write(fd, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    close(fd);
  }

  std::string log_text() {
    std::ifstream in(dir_ + "/log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string path_;
  std::string unread_;
  pid_t pid_ = -1;
  int pty_ = -1;
};

TEST_F(ModemProcess, DialogueInjectionAndHangup) {
  start();
  EXPECT_EQ(ask("AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(ask("AT+CSCA?\r"), "AT+CSCA?\r\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n");

  // The inbox message at index 12, then one injected through the FIFO.
  control("inject from=+8613912345678 ts=08/05/20,10:15:30+32 text=\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(ask("AT+CMGL=4\r"),
            "AT+CMGL=4\r\r\n"
            "+CMGL: 1,0,,24\r\n0891683108100005F0040D91683119325476F8000880500201510323044F60597D\r\n"
            "+CMGL: 12,0,,25\r\n0891683108100005F0040D91683119325476F800008050020151032305C8329BFD06\r\n"
            "\r\nOK\r\n");

  EXPECT_EQ(ask("AT+CMGS=19\r", "> "), "AT+CMGS=19\r\r\n> ");
  EXPECT_EQ(ask("0011000D91683119325476F8000800044F60597D\x1A"),
            "0011000D91683119325476F8000800044F60597D\r\n+CMGS: 1\r\n\r\nOK\r\n");

  // The line closes in the middle of the next listing.
  control("fault match=AT+CMGL hangup 20");
  EXPECT_EQ(ask("AT+CMGD=1,0\r"), "AT+CMGD=1,0\r\r\nOK\r\n");
  bool closed = false;
  ASSERT_EQ(write(pty_, "AT+CMGL=4\r", 10), 10);
  std::string got = read_until("never", &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(got, "AT+CMGL=4\r\r\n+CMGL: 12,1,,25\r\n0");  // listed before: read

  int status = -1;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st{};
  EXPECT_NE(lstat((dir_ + "/tty").c_str(), &st), 0);  // link removed
  EXPECT_NE(lstat((dir_ + "/ctl").c_str(), &st), 0);  // FIFO removed

  std::string log = log_text();
  for (const char* expected :
       {"START path=/dev/pts/", "RX AT+CSCA?\n", "TX OK\n", "STORE index=12 status=0 len=25",
        "SUBMIT mode=pdu mr=1 len=19 smsc=- fo=11", "da=8613912345678 da_toa=91",
        "text=\xE4\xBD\xA0\xE5\xA5\xBD\n", "DELETE index=1\n", "FAULT match=AT+CMGL hangup 20\n", "HANGUP\n",
        "EXIT hangup\n"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin:\n" << log;
  }
}

// Milliseconds since `t0`.
double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(ModemProcess, LatencyByteTimeNoticesAndReset) {
  start({"--latency", "150", "--byte-time", "2000", "--reset-busy", "0.5"});
  // Echo "AT\r" (3 bytes), then after 150 ms "\r\nOK\r\n" (6 bytes), 2 ms a byte:
  // the echo is over after 6 ms, the reply begins at 156 ms and ends at 168 ms.
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(write(pty_, "AT\r", 3), 3);
  std::string echo = read_until("\r");
  double echo_ms = ms_since(t0);
  std::string reply = read_until("\n");
  double first_ms = ms_since(t0);
  reply += read_until("OK\r\n");
  double last_ms = ms_since(t0);
  EXPECT_EQ(echo + reply, "AT\r\r\nOK\r\n");
  EXPECT_GE(echo_ms, 5.9);
  EXPECT_GE(first_ms, 150.0 + 6.0 + 2.0 - 0.1);
  EXPECT_GE(last_ms, 168.0 - 0.1);
  EXPECT_LT(last_ms, 168.0 + 1000.0);  // generous: a loaded machine

  // A notice goes ahead of a reply still waiting for its latency.
  ASSERT_EQ(write(pty_, "AT+CGMR\r", 8), 8);
  EXPECT_EQ(read_until("\r"), "AT+CGMR\r");
  control("notify ring");
  EXPECT_EQ(read_until("OK\r\n"), "\r\nRING\r\n\r\n1.0\r\n\r\nOK\r\n");

  // A restart: the boot notice, the SIM busy for 0.5 s, then the start settings.
  control("set latency 0");
  control("set bytetime 0");
  EXPECT_EQ(ask("AT+CMGF=1\r"), "AT+CMGF=1\r\r\nOK\r\n");
  control("reset");
  EXPECT_EQ(read_until("^SYSSTART\r\n"), "\r\n^SYSSTART\r\n");
  EXPECT_EQ(ask("AT+CMGF?\r", "\r\n+CME ERROR: 14\r\n"), "AT+CMGF?\r\r\n+CME ERROR: 14\r\n");
  EXPECT_EQ(ask("AT\r"), "AT\r\r\nOK\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(550));
  EXPECT_EQ(ask("AT+CMGF?\r"), "AT+CMGF?\r\r\n+CMGF: 0\r\n\r\nOK\r\n");

  std::string log = log_text();
  for (const char* expected : {"CTL-OK set latency\n", "TX RING\n", "RESET busy_ms=500\n", "BUSY +CMGF\n"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin:\n" << log;
  }
}

TEST_F(ModemProcess, BadOptionsAndInboxLinesStopTheStart) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  std::ofstream(dir_ + "/inbox") << "from=+86xyz text=bad\n";
  const Case cases[] = {
      {{"--capacity", "0"}, 2},
      {{"--bogus"}, 2},
      {{"--inbox", dir_ + "/inbox"}, 2},
      {{"--inbox", dir_ + "/missing"}, 2},
      {{"--fault", "explode"}, 2},
      {{"--latency", "soon"}, 2},
      {{"--byte-time", "-5"}, 2},
      {{"--reset-busy", "1.2345"}, 2},
      {{"--control", dir_ + "/inbox"}, 2},  // a regular file, not a FIFO
      {{"--help"}, 0},
  };
  for (const auto& c : cases) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>("modem-sim")};
      for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(MODEM_SIM_PROGRAM, argv.data());
      _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0];
  }
}

}  // namespace
