#include "service_runtime.hpp"

#include <algorithm>
#include <chrono>

std::vector<char> CommandLineBuffer(const std::string& commandLine) {
  std::vector<char> buffer(svc::kMaxCommandLine + 1, '\0');
  commandLine.copy(buffer.data(), svc::kMaxCommandLine);
  return buffer;
}

void ServiceRuntime::SetStateLocked(std::uint32_t state) {
  status_.currentState = state;
  port_.Report(status_);
}

void ServiceRuntime::Prepare(std::uint32_t serviceType) {
  std::lock_guard<std::mutex> guard(lock_);
  status_ = ServiceStatus();
  status_.serviceType = serviceType;
  status_.controlsAccepted = svc::kAcceptStop | svc::kAcceptShutdown;
}

void ServiceRuntime::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  // Straight to running: there is no start-pending report.
  if (!stopping_) SetStateLocked(svc::kRunning);
}

void ServiceRuntime::RunChild(const std::string& commandLine, std::uint32_t creationFlags) {
  using Clock = std::chrono::steady_clock;
  std::vector<char> buffer = CommandLineBuffer(commandLine);
  // A console of its own, so that a stop can send the child Ctrl+C.
  if (lifecycle_.stopTimeoutMs > 0) creationFlags |= svc::kCreateNewConsole;
  const Clock::time_point origin = Clock::now();
  auto sinceOrigin = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count());
  };
  std::unique_lock<std::mutex> guard(lock_);
  for (bool first = true;; first = false) {
    // Created under the lock, so a stop either finds the child or keeps it from starting.
    if (!first) buffer = CommandLineBuffer(commandLine);  // CreateProcess may have written to it
    const bool created = !stopping_ && port_.CreateChild(buffer.data(), creationFlags);
    childAlive_ = created;
    if (!created) break;
    const std::uint64_t startedAt = sinceOrigin();
    port_.Note("started");
    guard.unlock();
    port_.WaitChild();
    guard.lock();
    lastExitCode_ = port_.ChildExitCode();
    port_.CloseChild();
    childAlive_ = false;
    port_.Note("exited with code " + std::to_string(lastExitCode_));
    if (stopping_) break;
    std::uint32_t delayMs = 0;
    const std::uint64_t now = sinceOrigin();
    const RestartPolicy::Verdict verdict = restart_.AfterExit(lastExitCode_, now - startedAt, now, delayMs);
    if (verdict == RestartPolicy::Verdict::kGiveUp) port_.Note("too many restarts, giving up");
    if (verdict != RestartPolicy::Verdict::kRestart) break;
    port_.Note("restarting in " + std::to_string(delayMs) + " ms");
    // A stop during the delay ends it at once.
    if (wake_.wait_for(guard, std::chrono::milliseconds(delayMs), [this] { return stopping_; })) break;
  }
  childAlive_ = false;
  childReleased_ = true;
  if (finishOnRelease_) {
    finishOnRelease_ = false;
    FinishStopLocked(guard, false);
  }
  guard.unlock();
  wake_.notify_all();
}

void ServiceRuntime::ChildFinished() {
  bool stopUnderWay;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopUnderWay = stopping_ || status_.currentState == svc::kStopped ||
                   status_.currentState == svc::kStopPending;
  }
  if (!stopUnderWay) Stop(true, true);
}

void ServiceRuntime::NoCommandThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    childReleased_ = true;
  }
  wake_.notify_all();
  Control(svc::kControlStop);
}

ServiceRuntime::~ServiceRuntime() {
  if (grace_.joinable()) grace_.join();
}

void ServiceRuntime::GracePeriod() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> guard(lock_);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(lifecycle_.stopTimeoutMs);
  while (!childReleased_ && Clock::now() < deadline) {
    const Clock::time_point next =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(svc::kStopReportMs));
    if (wake_.wait_until(guard, next, [this] { return childReleased_; })) break;
    // Not gone on Ctrl+C: perhaps a program with windows instead.
    if (status_.checkPoint == 1 && childAlive_) port_.CloseChildWindows();
    ++status_.checkPoint;
    SetStateLocked(svc::kStopPending);
  }
  // The command thread reports stopped once it has let go of the child,
  // whether the child ended by itself or is terminated here.
  if (!childReleased_ && childAlive_) port_.TerminateChild();
}

void ServiceRuntime::Stop(bool pendingFirst, bool byChild) {
  std::unique_lock<std::mutex> guard(lock_);
  if (stopping_) return;
  stopping_ = true;
  wake_.notify_all();  // ends a restart delay
  if (lifecycle_.stopTimeoutMs > 0 && childAlive_) {
    // Pending also for a shutdown: the grace period needs the checkpoints.
    status_.waitHint = svc::kStopWaitHintMs;
    status_.checkPoint = 1;
    // Ctrl+C first: its delivery is the slow part, and the child may end
    // before the report is through. The command thread reports stopped when
    // it lets go of the child, whether the child ended or was terminated.
    port_.AskChildToEnd();
    SetStateLocked(svc::kStopPending);
    finishOnRelease_ = true;
    grace_ = std::thread([this] { GracePeriod(); });
    return;
  }
  if (pendingFirst) SetStateLocked(svc::kStopPending);
  if (childAlive_) {
    port_.TerminateChild();
    // The command thread reports stopped once its wait has returned and the
    // handles are closed; the handler returns at once.
    finishOnRelease_ = true;
    return;
  }
  FinishStopLocked(guard, byChild);
}

void ServiceRuntime::FinishStopLocked(std::unique_lock<std::mutex>& guard, bool byChild) {
  // The command thread's wait returns now; it closes the handles and says so.
  wake_.wait_for(guard, std::chrono::milliseconds(releaseWaitMs), [this] { return childReleased_; });
  status_.checkPoint = 0;
  status_.waitHint = 0;
  if (byChild && lifecycle_.exitCode && lastExitCode_ != 0) {
    status_.win32ExitCode = svc::kServiceSpecificError;
    status_.serviceSpecificExitCode = lastExitCode_;
  }
  SetStateLocked(svc::kStopped);
}

void ServiceRuntime::Control(std::uint32_t code) {
  switch (code) {
    case svc::kControlStop:
      Stop(true, false);
      break;
    case svc::kControlShutdown:
      Stop(false, false);
      break;
    case svc::kControlInterrogate: {
      std::lock_guard<std::mutex> guard(lock_);
      port_.Report(status_);
      break;
    }
    default:
      break;
  }
}

std::uint32_t ServiceRuntime::CurrentState() {
  std::lock_guard<std::mutex> guard(lock_);
  return status_.currentState;
}
