/*
 * Reads, writes and lists the lifecycle settings, and decides whether an ended program is started
 * again. ReadLifecycle lays the options it finds over existing settings, and LifecycleArgs writes
 * back those that differ from the defaults, in a form ReadLifecycle accepts. ShowLifecycle lists
 * them all under the same names. RestartPolicy works from its own copy of the settings and carries
 * the next delay and the recent restart times from one exit to the next.
 */
#include "lifecycle.hpp"

#include <algorithm>

#include "cmd_args.hpp"
#include "orin_text.hpp"

namespace {

constexpr std::uint32_t kMaxMs = 86400000;  // one day
constexpr std::uint32_t kMaxCount = 1000;
constexpr std::size_t kShownValue = 64;
constexpr std::size_t kMaxPath = 1024;     // a bad value is quoted up to this length

// Indexed by the value of RestartMode, so the order here must match the order of its enumerators.
const char* const kRestartWords[] = {"never", "onfailure", "always"};

// Digits only, no sign or blanks, within [low, high].
bool ReadNumber(const std::string& text, std::uint32_t low, std::uint32_t high, std::uint32_t& out) {
  // Ten digits are enough for any 32-bit value and keep the 64-bit sum below from overflowing; the
  // range check then rejects what is too large. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v < low || v > high) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// Reads "A,B" split at the first comma. A second comma ends up in the second part and fails there
// as a non-digit. The first output may already be written when the second number fails, so callers
// pass fields of a scratch copy.
bool ReadPair(const std::string& text, std::uint32_t low1, std::uint32_t low2, std::uint32_t high,
              std::uint32_t& a, std::uint32_t& b) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ReadNumber(text.substr(0, comma), low1, high, a) &&
         ReadNumber(text.substr(comma + 1), low2, high, b);
}

std::string Quoted(const std::string& value) {
  // A value of 70 characters is shown as its first 64 followed by "...", which keeps the error
  // message short.
  if (value.size() <= kShownValue) return "\"" + value + "\"";
  return "\"" + value.substr(0, kShownValue) + "...\"";
}

std::string Bad(const char* name, const std::string& value, const char* expected) {
  return std::string("bad value of -") + name + ": " + Quoted(value) + "\n  expected: " + expected;
}

}  // namespace

// Compares every field, so a setting added to the struct has to be added here as well or a change
// to it goes unnoticed.
bool Lifecycle::operator==(const Lifecycle& o) const {
  return stopTimeoutMs == o.stopTimeoutMs && restart == o.restart &&
         restartFirstMs == o.restartFirstMs && restartCapMs == o.restartCapMs &&
         healthyMs == o.healthyMs && maxRestarts == o.maxRestarts &&
         restartWindowS == o.restartWindowS && exitCode == o.exitCode &&
         stdoutPath == o.stdoutPath && stderrPath == o.stderrPath && logSize == o.logSize &&
         logKeep == o.logKeep;
}

bool ReadLifecycle(const Orin::CCmdArgs& args, Lifecycle& lifecycle, std::string& error) {
  // All changes go into this copy, which is handed over only at the end; a bad option late in the
  // list therefore leaves none of the earlier ones applied.
  Lifecycle l = lifecycle;
  // Presence is tested apart from the value because an option without a value must be reported, or
  // for exitcode accepted, and not taken as absent. Index 0 means that the first of several
  // repeated options counts.
  auto present = [&](const char* name) { return args.Find(name, 0) >= 0; };
  if (present("stoptimeout")) {
    const std::string v = args.Value("stoptimeout", 0);
    if (!ReadNumber(v, 0, kMaxMs, l.stopTimeoutMs)) {
      error = Bad("stoptimeout", v, "milliseconds, 0 to 86400000");
      return false;
    }
  }
  if (present("restart")) {
    const std::string v = args.Value("restart", 0);
    bool known = false;
    for (int i = 0; i < 3; ++i) {
      if (Orin::CompareNoCase(v, kRestartWords[i]) == 0) {
        // The position of the word is the enumerator's value: "onfailure" at index 1 becomes
        // kOnFailure.
        l.restart = static_cast<RestartMode>(i);
        known = true;
      }
    }
    if (!known) {
      error = Bad("restart", v, "never, onfailure or always");
      return false;
    }
  }
  if (present("restartdelay")) {
    const std::string v = args.Value("restartdelay", 0);
    // Both waits must be at least 1 ms, and the first may equal the cap, which gives a constant
    // delay.
    if (!ReadPair(v, 1, 1, kMaxMs, l.restartFirstMs, l.restartCapMs) ||
        l.restartFirstMs > l.restartCapMs) {
      error = Bad("restartdelay", v, "FIRST_MS,CAP_MS, 1 to 86400000, FIRST_MS not above CAP_MS");
      return false;
    }
  }
  if (present("healthy")) {
    const std::string v = args.Value("healthy", 0);
    if (!ReadNumber(v, 0, kMaxMs, l.healthyMs)) {
      error = Bad("healthy", v, "milliseconds, 0 to 86400000");
      return false;
    }
  }
  if (present("maxrestarts")) {
    const std::string v = args.Value("maxrestarts", 0);
    // ReadPair has one upper limit for both numbers, so the tighter limits are checked afterwards:
    // 1000 for the count and 86400000 / 1000 = 86400 seconds for the window.
    if (!ReadPair(v, 1, 1, kMaxMs, l.maxRestarts, l.restartWindowS) || l.maxRestarts > kMaxCount ||
        l.restartWindowS > kMaxMs / 1000) {
      error = Bad("maxrestarts", v, "COUNT,WINDOW_S, COUNT 1 to 1000, WINDOW_S 1 to 86400");
      return false;
    }
  }
  if (present("exitcode")) {
    const std::string v = args.Value("exitcode", 0);
    // A bare -exitcode means on; the explicit "off" lets a later change switch the setting back.
    if (v.empty() || Orin::CompareNoCase(v, "on") == 0) {
      l.exitCode = true;
    } else if (Orin::CompareNoCase(v, "off") == 0) {
      l.exitCode = false;
    } else {
      error = Bad("exitcode", v, "no value, on or off");
      return false;
    }
  }
  // Both paths obey the same checks; the fourth letter of the name, 'o' or 'e', picks the field to
  // set.
  for (const char* name : {"stdout", "stderr"}) {
    if (!present(name)) continue;
    const std::string v = args.Value(name, 0);
    if (v.empty() || v.size() > kMaxPath || v.find('"') != std::string::npos) {
      error = Bad(name, v, "a file path of up to 1024 characters, or none");
      return false;
    }
    (name[3] == 'o' ? l.stdoutPath : l.stderrPath) = v;
  }
  if (present("logsize")) {
    const std::string v = args.Value("logsize", 0);
    // logSize is a 64-bit field while ReadNumber fills a 32-bit one, hence the temporary.
    std::uint32_t size = 0;
    if (!ReadNumber(v, 4096, 2147483647u, size)) {
      error = Bad("logsize", v, "bytes, 4096 to 2147483647");
      return false;
    }
    l.logSize = size;
  }
  if (present("logkeep")) {
    const std::string v = args.Value("logkeep", 0);
    if (!ReadNumber(v, 1, 100, l.logKeep)) {
      error = Bad("logkeep", v, "a count of files, 1 to 100");
      return false;
    }
  }
  lifecycle = l;
  return true;
}

std::string LifecycleArgs(const Lifecycle& l, LeadByteTest isLead) {
  // A default-constructed Lifecycle is the reference. An option left out is read back as its
  // default, provided that the reader also starts from a default Lifecycle.
  const Lifecycle d;
  // Adds plain quotes without escaping, which is enough for the digits, commas and fixed words
  // passed to it; the paths below go through QuoteArgValue instead.
  auto arg = [](const char* name, const std::string& value) {
    return std::string(" /") + name + ":\"" + value + "\"";
  };
  std::string out;
  if (l.stopTimeoutMs != d.stopTimeoutMs) out += arg("stoptimeout", std::to_string(l.stopTimeoutMs));
  if (l.restart != d.restart) out += arg("restart", kRestartWords[static_cast<int>(l.restart)]);
  // The two numbers share one option, so a change to either writes both.
  if (l.restartFirstMs != d.restartFirstMs || l.restartCapMs != d.restartCapMs) {
    out += arg("restartdelay", std::to_string(l.restartFirstMs) + "," + std::to_string(l.restartCapMs));
  }
  if (l.healthyMs != d.healthyMs) out += arg("healthy", std::to_string(l.healthyMs));
  if (l.maxRestarts != d.maxRestarts || l.restartWindowS != d.restartWindowS) {
    out += arg("maxrestarts", std::to_string(l.maxRestarts) + "," + std::to_string(l.restartWindowS));
  }
  // The default is off, so a value that differs from it can only be on.
  if (l.exitCode != d.exitCode) out += arg("exitcode", "on");
  if (!l.stdoutPath.empty()) out += " /stdout:" + QuoteArgValue(l.stdoutPath, isLead);
  if (!l.stderrPath.empty()) out += " /stderr:" + QuoteArgValue(l.stderrPath, isLead);
  if (l.logSize != d.logSize) out += arg("logsize", std::to_string(l.logSize));
  if (l.logKeep != d.logKeep) out += arg("logkeep", std::to_string(l.logKeep));
  return out;
}

// Uses the option names and value formats that ReadLifecycle takes, but without quotes or escapes;
// a path that is not set shows as an empty value.
std::string ShowLifecycle(const Lifecycle& l) {
  std::string out;
  out += "stoptimeout=" + std::to_string(l.stopTimeoutMs) + "\n";
  out += std::string("restart=") + kRestartWords[static_cast<int>(l.restart)] + "\n";
  out += "restartdelay=" + std::to_string(l.restartFirstMs) + "," + std::to_string(l.restartCapMs) + "\n";
  out += "healthy=" + std::to_string(l.healthyMs) + "\n";
  out += "maxrestarts=" + std::to_string(l.maxRestarts) + "," + std::to_string(l.restartWindowS) + "\n";
  out += std::string("exitcode=") + (l.exitCode ? "on" : "off") + "\n";
  out += "stdout=" + l.stdoutPath + "\n";
  out += "stderr=" + l.stderrPath + "\n";
  out += "logsize=" + std::to_string(l.logSize) + "\n";
  out += "logkeep=" + std::to_string(l.logKeep) + "\n";
  return out;
}

// The defaults and limits in this text are typed by hand, so a change to the Lifecycle
// initialisers has to be repeated here.
std::string LifecycleHelpText() {
  return
      "Lifecycle options of a service (with -add, -set; -show lists them)\n"
      "\n"
      "  -stoptimeout:MS    - on a stop or shutdown, ask the program to end (Ctrl+C,\n"
      "                       then WM_CLOSE) and wait up to MS before terminating it.\n"
      "                         DEFAULT: 0 (terminate at once)\n"
      "  -restart:WHEN      - start the program again when it ends by itself:\n"
      "                         never (DEFAULT), onfailure (non-zero exit code), always\n"
      "  -restartdelay:FIRST_MS,CAP_MS\n"
      "                     - wait before a restart: FIRST_MS, doubled on each restart\n"
      "                       up to CAP_MS.  DEFAULT: 1000,60000\n"
      "  -healthy:MS        - a run this long sets the wait back to FIRST_MS.\n"
      "                         DEFAULT: 60000\n"
      "  -maxrestarts:COUNT,WINDOW_S\n"
      "                     - after COUNT restarts within WINDOW_S seconds, give up\n"
      "                       and stop the service.  DEFAULT: 10,600\n"
      "  -exitcode          - when the program's non-zero exit code stops the service,\n"
      "                       report it to the service manager (service-specific error).\n"
      "                         DEFAULT: off\n"
      "  -stdout:PATH       - append the program's standard output to this file;\n"
      "                       vigil adds its own time-stamped lines (start, exit, restart).\n"
      "  -stderr:PATH       - the same for standard error (the same PATH: one file).\n"
      "                         DEFAULT: none (the output is not kept)\n"
      "  -logsize:BYTES     - rotate a log before it grows past BYTES, between two lines:\n"
      "                       PATH becomes PATH.1, PATH.1 becomes PATH.2, ...\n"
      "                         DEFAULT: 10485760\n"
      "  -logkeep:COUNT     - rotated files kept (PATH.1 to PATH.COUNT).  DEFAULT: 5\n"
      "\n"
      "  -set -name:X <options>  - change these options of an installed service\n"
      "  -show -name:X           - list them, one option=value line each\n"
      "\n"
      "Example:\n"
      "  vigil /add /name:\"mysrv\" /cmdline:\"c:\\tools\\myapp.exe\" /stoptimeout:20000\n"
      "        /restart:onfailure /restartdelay:2000,120000 /exitcode\n"
      "        /stdout:\"c:\\logs\\myapp.log\" /stderr:\"c:\\logs\\myapp.log\"\n";
}

// Call once per exit, with nowMs never going backwards, since old entries are removed only from
// the front of the queue. delayMs is written only when the verdict is kRestart.
RestartPolicy::Verdict RestartPolicy::AfterExit(std::uint32_t exitCode, std::uint64_t ranMs,
                                                std::uint64_t nowMs, std::uint32_t& delayMs) {
  if (l_.restart == RestartMode::kNever) return Verdict::kNoRestart;
  if (l_.restart == RestartMode::kOnFailure && exitCode == 0) return Verdict::kNoRestart;
  // A long enough run resets the delay before it is used, so this very restart already waits
  // restartFirstMs. The restarts counted in the window are not forgotten.
  if (ranMs >= l_.healthyMs) nextDelayMs_ = l_.restartFirstMs;
  // Widened to 64 bits before the multiplication. With a window of 600 s, a restart recorded at
  // 5000 is dropped once nowMs reaches 605000.
  const std::uint64_t window = static_cast<std::uint64_t>(l_.restartWindowS) * 1000;
  while (!restarts_.empty() && restarts_.front() + window <= nowMs) restarts_.pop_front();
  // With maxRestarts at 10, ten restarts still in the window make the next exit give up.
  if (restarts_.size() >= l_.maxRestarts) return Verdict::kGiveUp;
  delayMs = nextDelayMs_;
  // Comparing with half the cap first keeps the doubling from overflowing or passing the cap. With
  // 1000 and 60000 the waits are 1000, 2000, 4000, 8000, 16000, 32000 and then 60000, because
  // 32000 is above 30000.
  nextDelayMs_ = std::min(l_.restartCapMs, nextDelayMs_ > l_.restartCapMs / 2 ? l_.restartCapMs : nextDelayMs_ * 2);
  // What is recorded is the time of this decision, before the delay has been waited out.
  restarts_.push_back(nowMs);
  return Verdict::kRestart;
}
