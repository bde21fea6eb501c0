// modem-sim: a GSM modem on a pseudo-terminal. Prints the terminal's path,
// then answers AT commands until it is told to quit or receives SIGTERM.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "modem.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using modemsim::ControlResult;
using modemsim::Modem;
using modemsim::ModemConfig;
using modemsim::Output;

// The signal handler does nothing but set this flag, which is all that is portable there; the main
// loop tests it on each pass. A quit control command sets it too.
volatile std::sig_atomic_t g_stop = 0;
// Applies to buffered control input that has no newline yet, so that a writer who never ends a
// line cannot make the buffer grow without end.
constexpr size_t kMaxControlLine = 65536;
void on_signal(int) { g_stop = 1; }

const char kUsage[] =
    "usage: modem-sim [options]\n"
    "  --link PATH        also make PATH a symbolic link to the terminal\n"
    "  --log FILE         log the dialogue to FILE ('-' for standard error)\n"
    "  --log-times        start each log line with the seconds since start\n"
    "  --control PATH     read control commands from the FIFO PATH (created if\n"
    "                     missing) or, with '-', from standard input\n"
    "  --inbox FILE       store the messages of FILE (one 'inject' line each)\n"
    "  --script FILE      run the control commands of FILE at start\n"
    "  --fault RULE       add a fault rule (as 'fault RULE'); repeatable\n"
    "  --delay MS         answer every command MS milliseconds late\n"
    "  --latency MS       start each reply MS milliseconds after the command\n"
    "  --byte-time US     each written byte takes US microseconds (1042: 9600 baud)\n"
    "  --reset-busy S     after a 'reset', the SIM is busy for S seconds\n"
    "  --smsc NUMBER      service centre (default +8613800100500)\n"
    "  --capacity N       message storage slots (default 40)\n"
    "  --cscs SET         character set after reset: GSM IRA UCS2 8859-1 GBK\n"
    "  --text             start in text mode (AT+CMGF=1)\n"
    "  --no-echo          start with echo off (ATE0)\n"
    "  --mr N             first message reference (default 1)\n"
    "  --instant          answer at once (the default)\n";

// Line log that discards everything until open succeeds, so callers need not ask whether logging
// is on. Each line is flushed, so the file can be followed live and is complete up to a crash.
class Log {
 public:
  bool open(const std::string& path) {
    if (path == "-") {
      file_ = stderr;
      return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
  }
  void set_times(bool on) { times_ = on; }
  void line(const std::string& s) {
    if (!file_) return;
    if (times_) {
      // Seconds and milliseconds since this object was made: 12345 ms prints as "12.345".
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
      std::fprintf(file_, "%lld.%03lld ", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    }
    std::fwrite(s.data(), 1, s.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  ~Log() {
    // Standard error is not ours to close.
    if (file_ && file_ != stderr) std::fclose(file_);
  }

 private:
  FILE* file_ = nullptr;
  bool times_ = false;
  Clock::time_point start_ = Clock::now();
};

// One reply on its way to the terminal. schedule() fills in the due time; the write loop sets
// start when the reply reaches the front, and counts in done the bytes already written so that a
// partial write can resume.
struct Pending {
  Clock::time_point due;
  std::string bytes;
  size_t done = 0;
  bool hangup = false;
  int pace_us = 0;  // time of each byte on the line; 0: written at once
  bool started = false;
  Clock::time_point start{};  // paced: byte k goes out at start + (k + 1) * pace
};

// Ten bytes at 1042 us take 10420 us. The byte count is widened before multiplying, and a pace of
// 0 gives no time at all.
std::chrono::microseconds line_time(size_t bytes, int pace_us) {
  return std::chrono::microseconds(static_cast<long long>(bytes) * pace_us);
}

// Owns both ends of the pseudo-terminal: the program reads and writes the master, while the
// terminal end is held open and used to see how much its user has left unread.
class Line {
 public:
  ~Line() { close(); }

  bool open(std::string& error) {
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      error = std::string("pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
      error = "ptsname failed";
      return false;
    }
    path_ = name;
    // Raw 8N1 at 9600, no echo: the settings belong to the terminal side.
    termios t{};
    if (tcgetattr(master_, &t) == 0) {
      cfmakeraw(&t);
      cfsetispeed(&t, B9600);
      cfsetospeed(&t, B9600);
      tcsetattr(master_, TCSANOW, &t);
    }
    // Keep the terminal side open ourselves so that the master never reports a
    // hang-up between two users of the port.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // With a non-blocking master, a terminal whose user does not read gives EAGAIN instead of
    // stalling the whole loop.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
  }
  void close() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    // Resetting both descriptors makes a second close harmless; main closes explicitly and the
    // destructor closes again.
    master_ = slave_ = -1;
  }
  int fd() const { return master_; }
  // Bytes written to the terminal that its user has not read yet.
  int unread() const {
    int n = 0;
    // When the count cannot be had it reports 0, so a hang-up then waits for the grace period
    // alone.
    if (slave_ < 0 || ioctl(slave_, TIOCINQ, &n) != 0) return 0;
    return n;
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

bool read_lines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string l;
  while (std::getline(in, l)) {
    // Files with CRLF line ends work as well, since getline leaves the CR in place.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return true;
}

}  // namespace

// Sets up in a fixed order: options, log, modem, set-up commands, terminal, link, control input,
// signals. Then it loops until a stop or a hang-up. Exit status is 2 for bad usage or unusable
// input files and 1 when the terminal, link or FIFO cannot be set up.
int main(int argc, char** argv) {
  ModemConfig cfg;
  std::string link_path;
  std::string log_path;
  std::string control_path;
  std::string inbox_path;
  bool log_times = false;
  std::vector<std::string> scripts;
  std::vector<std::string> setup;  // control commands in command-line order

  static const option kOptions[] = {
      {"link", required_argument, nullptr, 'l'},   {"log", required_argument, nullptr, 'g'},
      {"control", required_argument, nullptr, 'c'}, {"inbox", required_argument, nullptr, 'i'},
      {"script", required_argument, nullptr, 's'},  {"fault", required_argument, nullptr, 'f'},
      {"delay", required_argument, nullptr, 'd'},   {"smsc", required_argument, nullptr, 'S'},
      {"capacity", required_argument, nullptr, 'n'}, {"cscs", required_argument, nullptr, 'C'},
      {"text", no_argument, nullptr, 't'},          {"no-echo", no_argument, nullptr, 'e'},
      {"mr", required_argument, nullptr, 'm'},      {"instant", no_argument, nullptr, 'I'},
      {"log-times", no_argument, nullptr, 'T'},      {"help", no_argument, nullptr, 'h'},
      {"latency", required_argument, nullptr, 'L'},  {"byte-time", required_argument, nullptr, 'B'},
      {"reset-busy", required_argument, nullptr, 'R'}, {nullptr, 0, nullptr, 0}};
  int opt = 0;
  while ((opt = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'l': link_path = optarg; break;
      case 'g': log_path = optarg; break;
      case 'c': control_path = optarg; break;
      case 'i': inbox_path = optarg; break;
      case 's': scripts.push_back(optarg); break;
      // These options become control commands, so they share the control channel's parsing. They
      // are collected here because the modem does not exist until all options are read.
      case 'f': setup.push_back(std::string("fault ") + optarg); break;
      case 'd': setup.push_back(std::string("fault delay ") + optarg); break;
      case 'L': setup.push_back(std::string("set latency ") + optarg); break;
      case 'B': setup.push_back(std::string("set bytetime ") + optarg); break;
      case 'R': setup.push_back(std::string("set reset-busy ") + optarg); break;
      case 'S': cfg.smsc = optarg; break;
      // Text that is no number becomes 0 and is refused by the capacity check after the loop.
      case 'n': cfg.capacity = std::atoi(optarg); break;
      case 'C': cfg.cscs = optarg; break;
      case 't': cfg.cmgf = 1; break;
      case 'e': cfg.echo = false; break;
      case 'm': cfg.first_mr = std::atoi(optarg); break;
      case 'I': break;
      case 'T': log_times = true; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      default: std::fputs(kUsage, stderr); return 2;
    }
  }
  if (optind < argc || cfg.capacity < 1 || cfg.capacity > modemsim::MessageStore::kMaxCapacity) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  Log log;
  log.set_times(log_times);
  if (!log_path.empty() && !log.open(log_path)) {
    std::fprintf(stderr, "modem-sim: cannot open log %s: %s\n", log_path.c_str(), std::strerror(errno));
    return 2;
  }
  // The callback holds a reference to log, so log must be declared before the modem and outlive
  // it.
  Modem modem(cfg, [&log](const std::string& l) { log.line(l); });

  // Replies in sending order. tail is when the last of them should be finished on the line, and
  // new replies are timed from it so that they cannot overlap earlier ones.
  std::deque<Pending> queue;
  Clock::time_point tail = Clock::now();
  Clock::time_point line_free = Clock::now();  // the last paced byte's time on the line
  auto schedule = [&](const std::vector<Output>& outs) {
    for (const auto& o : outs) {
      Clock::time_point now = Clock::now();
      if (o.drop_waiting) {
        // A restarting modem loses the replies still waiting for their time.
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [now](const Pending& w) { return !w.started && !w.hangup && w.due > now; }),
                    queue.end());
        // The tail is worked out afresh, or the next reply would still wait for the ones just
        // dropped.
        tail = now;
        for (const Pending& w : queue) tail = std::max(tail, w.start + line_time(w.bytes.size(), w.pace_us));
      }
      Pending p;
      p.bytes = o.bytes;
      p.hangup = o.hangup;
      p.pace_us = o.byte_time_us;
      if (o.at_once) {
        // A notice goes ahead of replies still waiting for their time.
        p.due = now;
        auto pos = queue.begin();
        while (pos != queue.end() && (pos->started || pos->due <= now)) ++pos;
        // The notice goes behind entries that have started or are already due, so it never cuts
        // into a reply half written.
        queue.insert(pos, std::move(p));
        // The length is taken from o because p has been moved into the queue.
        Clock::time_point end = now + line_time(o.bytes.size(), o.byte_time_us);
        if (end > tail) tail = end;
        continue;
      }
      // Delays add up along the queue: two unpaced replies of 100 ms each, scheduled together on
      // an idle line, are due after 100 and 200 ms.
      p.due = (tail > now ? tail : now) + std::chrono::milliseconds(o.delay_ms);
      tail = p.due + line_time(o.bytes.size(), o.byte_time_us);
      queue.push_back(std::move(p));
    }
  };
  // Runs one control command and queues whatever the modem says because of it. With an origin, a
  // failure is printed and returns false so that start-up stops; with a null origin, as for live
  // control input, the failure is passed over here.
  auto run_control = [&](const std::string& line, const char* origin) {
    std::vector<Output> outs;
    ControlResult r = modem.control(line, outs);
    schedule(outs);
    if (!r.ok && origin) {
      std::fprintf(stderr, "modem-sim: %s: %s: %s\n", origin, line.c_str(), r.message.c_str());
      return false;
    }
    if (r.quit) g_stop = 1;
    return true;
  };

  // Option commands run before scripts, and scripts before the inbox, so faults and settings are
  // in force when the messages are stored.
  for (const auto& s : setup) {
    if (!run_control(s, "option")) return 2;
  }
  for (const auto& path : scripts) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
      std::fprintf(stderr, "modem-sim: cannot read %s\n", path.c_str());
      return 2;
    }
    for (const auto& l : lines) {
      if (!run_control(l, path.c_str())) return 2;
    }
  }
  if (!inbox_path.empty()) {
    std::vector<std::string> lines;
    if (!read_lines(inbox_path, lines)) {
      std::fprintf(stderr, "modem-sim: cannot read %s\n", inbox_path.c_str());
      return 2;
    }
    for (const auto& l : lines) {
      size_t first = l.find_first_not_of(" \t");
      // Blank lines and lines starting with '#' are skipped for the inbox here, because each
      // remaining line gets "inject " put in front.
      if (first == std::string::npos || l[first] == '#') continue;
      if (!run_control("inject " + l, inbox_path.c_str())) return 2;
    }
  }
  queue.clear();  // nothing is connected yet to hear set-up URCs

  Line line;
  std::string error;
  if (!line.open(error)) {
    std::fprintf(stderr, "modem-sim: %s\n", error.c_str());
    return 1;
  }
  if (!link_path.empty()) {
    struct stat st{};
    // Only a symbolic link is replaced. Anything else at that path stays, and symlink then fails
    // and ends the program.
    if (lstat(link_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link_path.c_str());
    if (symlink(line.path().c_str(), link_path.c_str()) != 0) {
      std::fprintf(stderr, "modem-sim: cannot link %s: %s\n", link_path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  int control_fd = -1;
  int control_keep = -1;
  bool made_fifo = false;
  if (control_path == "-") {
    control_fd = STDIN_FILENO;
  } else if (!control_path.empty()) {
    struct stat st{};
    if (stat(control_path.c_str(), &st) != 0) {
      if (mkfifo(control_path.c_str(), 0600) != 0) {
        std::fprintf(stderr, "modem-sim: cannot make FIFO %s: %s\n", control_path.c_str(), std::strerror(errno));
        return 1;
      }
      // Remembered so that only a FIFO created here is removed at exit.
      made_fifo = true;
    } else if (!S_ISFIFO(st.st_mode)) {
      std::fprintf(stderr, "modem-sim: %s exists and is not a FIFO\n", control_path.c_str());
      return 2;
    }
    // The reading end must be opened first: a non-blocking open for writing fails while a FIFO has
    // no reader.
    control_fd = open(control_path.c_str(), O_RDONLY | O_NONBLOCK);
    // A writer of our own keeps the FIFO from reporting end-of-file between writers.
    control_keep = open(control_path.c_str(), O_WRONLY | O_NONBLOCK);
    if (control_fd < 0) {
      std::fprintf(stderr, "modem-sim: cannot open %s: %s\n", control_path.c_str(), std::strerror(errno));
      return 1;
    }
  }

  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  log.line("START path=" + line.path());
  std::printf("%s\n", line.path().c_str());
  // Standard output is buffered when it is a pipe, so without the flush a parent process would
  // wait for the path.
  std::fflush(stdout);

  std::string control_buf;
  bool hung_up = false;
  // A hang-up waits until the terminal has read what was written before it
  // (closing the master discards unread input), at most kHangupWait.
  bool closing = false;
  Clock::time_point close_at{};
  const auto kHangupGrace = std::chrono::milliseconds(50);
  const auto kHangupWait = std::chrono::seconds(5);
  // Each pass works out the next moment something is due, waits for that or for input, handles
  // control, terminal and timed events in that order, and finally writes what is due.
  while (!g_stop && !hung_up) {
    Clock::time_point now = Clock::now();
    if (closing) {
      if (now >= close_at + kHangupWait || (now >= close_at && line.unread() == 0)) {
        hung_up = true;
        break;
      }
    }
    timespec wait{};
    timespec* timeout = nullptr;
    if (closing) {
      // The user reading the terminal raises no event on the master, so the unread count is polled
      // every 10 ms.
      wait.tv_nsec = 10 * 1000 * 1000;
      timeout = &wait;
    }
    bool want_write = false;
    if (closing) {
      // nothing more goes out
    } else if (!queue.empty()) {
      // Only the front reply matters, since replies go out strictly in queue order.
      const Pending& p = queue.front();
      Clock::time_point wake = p.due;
      if (p.pace_us > 0) {
        Clock::time_point start = p.started ? p.start : std::max(p.due, line_free);
        // Wakes when the next byte's time is over: with 3 bytes done at 1042 us, that is start +
        // 4168 us.
        wake = std::max(p.due, start + line_time(p.done + 1, p.pace_us));
      }
      if (wake <= now) {
        want_write = true;
      } else {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
        wait.tv_sec = static_cast<time_t>(ns / 1000000000);
        wait.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &wait;
      }
    }
    // Timed events of the modem (status reports, late parts) wake us too.
    if (!closing) {
      const long long due = modem.ms_until_due();
      // -1 stands for no timeout yet. The earlier moment wins: a reply due in 300 ms and a report
      // in 120 ms give a wait of 120 ms.
      const long long waiting = timeout == nullptr ? -1 : wait.tv_sec * 1000LL + wait.tv_nsec / 1000000;
      if (due >= 0 && (waiting < 0 || due < waiting)) {
        wait.tv_sec = static_cast<time_t>(due / 1000);
        wait.tv_nsec = static_cast<long>(due % 1000) * 1000000L;
        timeout = &wait;
      }
    }
    // Result flags start at 0, so a wait cut short by a signal or a timeout falls through to the
    // timed events and the queue without reading anything.
    pollfd fds[2];
    int n = 0;
    fds[n++] = pollfd{line.fd(), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
    if (control_fd >= 0) fds[n++] = pollfd{control_fd, POLLIN, 0};
    // With output due, POLLOUT wakes us when the terminal can take more.
    if (ppoll(fds, static_cast<nfds_t>(n), want_write ? nullptr : timeout, nullptr) < 0 && errno != EINTR) break;

    // Control first: a message injected just before a command must be seen by it.
    if (n > 1 && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buf[4096];
      ssize_t got = read(control_fd, buf, sizeof buf);
      if (got > 0) {
        control_buf.append(buf, static_cast<size_t>(got));
        if (control_buf.size() > kMaxControlLine && control_buf.find('\n') == std::string::npos) {
          control_buf.clear();  // no line is that long: drop it
        }
        size_t nl;
        // One read may hold several commands or part of one; an unfinished line stays in the
        // buffer for the next read.
        while ((nl = control_buf.find('\n')) != std::string::npos) {
          run_control(control_buf.substr(0, nl), nullptr);
          control_buf.erase(0, nl + 1);
        }
      } else if (got == 0 && control_fd == STDIN_FILENO) {
        // Without this, the closed descriptor would be ready on every poll and the loop would
        // spin.
        control_fd = -1;  // standard input closed: keep running without control
      }
    }
    if ((fds[0].revents & POLLIN) && !closing) {
      char buf[4096];
      ssize_t got = read(line.fd(), buf, sizeof buf);
      if (got > 0) schedule(modem.feed(std::string_view(buf, static_cast<size_t>(got))));
    }
    if (!closing) {
      std::vector<Output> timed;
      modem.tick(timed);
      schedule(timed);
    }
    // The time is read again so that replies scheduled in this pass without a delay go out now,
    // not one pass later.
    now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      Pending& p = queue.front();
      if (!p.started) {
        p.started = true;
        // A paced reply starts when the line is free of the previous one, even if it was due
        // earlier.
        p.start = std::max(p.due, line_free);
      }
      if (p.done < p.bytes.size()) {
        size_t want = p.bytes.size() - p.done;
        if (p.pace_us > 0) {
          // Only the bytes whose time on the line is over.
          long long elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - p.start).count();
          // After 5000 us at 1042 us per byte, 4 bytes are ready; what done already counts is
          // subtracted below.
          size_t ready = elapsed <= 0 ? 0 : static_cast<size_t>(elapsed / p.pace_us);
          if (ready > p.bytes.size()) ready = p.bytes.size();
          if (ready <= p.done) break;
          want = ready - p.done;
        }
        ssize_t w = write(line.fd(), p.bytes.data() + p.done, want);
        if (w < 0) {
          // The terminal is full or the call was interrupted: the reply stays in front and goes on
          // from done in a later pass.
          if (errno == EAGAIN || errno == EINTR) break;
          // Any other error counts the reply as sent, so that it does not block those behind it.
          p.done = p.bytes.size();  // nobody can take it
        } else {
          p.done += static_cast<size_t>(w);
          if (p.done < p.bytes.size()) break;
        }
      }
      // Paced replies end at their computed time rather than at the current clock, so late
      // wake-ups do not add up from one reply to the next.
      line_free = p.pace_us > 0 ? p.start + line_time(p.bytes.size(), p.pace_us) : now;
      if (p.hangup) {
        closing = true;
        close_at = Clock::now() + kHangupGrace;
        // Replies behind the hang-up are lost with the connection. Clearing also ends the life of
        // p, hence the break.
        queue.clear();
        break;
      }
      queue.pop_front();
    }
  }
  line.close();
  log.line(hung_up ? "EXIT hangup" : "EXIT");
  // The link is removed because the terminal it names is gone once the line is closed.
  if (!link_path.empty()) unlink(link_path.c_str());
  if (control_keep >= 0) close(control_keep);
  if (control_fd >= 0 && control_fd != STDIN_FILENO) close(control_fd);
  if (made_fifo) unlink(control_path.c_str());
  return 0;
}
