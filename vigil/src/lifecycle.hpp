// The lifecycle options of a service: how a stop asks the program to end,
// when it is started again, whether its exit code reaches the service
// manager. Parsed, checked and written back here, free of Win32, so that
// -add, -set, -show and the service run share one reading of them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "command_line.hpp"

namespace Orin {
class CCmdArgs;
}

enum class RestartMode { kNever, kOnFailure, kAlways };

struct Lifecycle {
  std::uint32_t stopTimeoutMs = 0;  // 0: the program is terminated at once
  RestartMode restart = RestartMode::kNever;
  std::uint32_t restartFirstMs = 1000;
  std::uint32_t restartCapMs = 60000;
  std::uint32_t healthyMs = 60000;
  std::uint32_t maxRestarts = 10;
  std::uint32_t restartWindowS = 600;
  bool exitCode = false;
  std::string stdoutPath;  // empty: not kept; the same path as stderrPath: one file
  std::string stderrPath;
  std::uint64_t logSize = 10485760;  // a log is rotated before it grows past this
  std::uint32_t logKeep = 5;         // rotated files kept: PATH.1 (newest) to PATH.N

  bool operator==(const Lifecycle& o) const;
  bool operator!=(const Lifecycle& o) const { return !(*this == o); }
};

// Reads the lifecycle options present in args over lifecycle. On a bad value
// returns false with error set to the reason, and lifecycle stays as it was.
bool ReadLifecycle(const Orin::CCmdArgs& args, Lifecycle& lifecycle, std::string& error);

// The options that differ from the defaults, each as ` /name:"value"`, for
// the installed command line; empty for the defaults.
std::string LifecycleArgs(const Lifecycle& lifecycle, LeadByteTest isLead = nullptr);

// Every setting, defaults included, one `name=value` line each.
std::string ShowLifecycle(const Lifecycle& lifecycle);

// The help screen of the lifecycle options.
std::string LifecycleHelpText();

// When a program that ended by itself is started again. Times are
// milliseconds of a steady clock.
class RestartPolicy {
 public:
  explicit RestartPolicy(const Lifecycle& lifecycle) : l_(lifecycle), nextDelayMs_(lifecycle.restartFirstMs) {}

  enum class Verdict { kNoRestart, kRestart, kGiveUp };
  // The program ended with exitCode after running ranMs; on kRestart,
  // delayMs is the wait before the next start.
  Verdict AfterExit(std::uint32_t exitCode, std::uint64_t ranMs, std::uint64_t nowMs,
                    std::uint32_t& delayMs);

 private:
  Lifecycle l_;
  std::uint32_t nextDelayMs_;
  std::deque<std::uint64_t> restarts_;  // start times of the restarts within the window
};
