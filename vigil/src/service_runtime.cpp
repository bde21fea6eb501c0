#include "service_runtime.hpp"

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
  std::vector<char> buffer = CommandLineBuffer(commandLine);
  bool created;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Created under the lock, so a stop either finds the child or keeps it from starting.
    created = !stopping_ && port_.CreateChild(buffer.data(), creationFlags);
    childAlive_ = created;
  }
  if (created) port_.WaitChild();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (created) port_.CloseChild();
    childAlive_ = false;
    childReleased_ = true;
  }
  released_.notify_all();
}

void ServiceRuntime::ChildFinished() {
  bool stopUnderWay;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopUnderWay = stopping_ || status_.currentState == svc::kStopped ||
                   status_.currentState == svc::kStopPending;
  }
  if (!stopUnderWay) Control(svc::kControlStop);
}

void ServiceRuntime::NoCommandThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    childReleased_ = true;
  }
  released_.notify_all();
  Control(svc::kControlStop);
}

void ServiceRuntime::Stop(bool pendingFirst) {
  std::unique_lock<std::mutex> guard(lock_);
  if (stopping_) return;
  stopping_ = true;
  if (pendingFirst) SetStateLocked(svc::kStopPending);
  if (childAlive_) port_.TerminateChild();
  // The command thread's wait returns now; it closes the handles and says so.
  released_.wait_for(guard, std::chrono::milliseconds(releaseWaitMs),
                     [this] { return childReleased_; });
  SetStateLocked(svc::kStopped);
}

void ServiceRuntime::Control(std::uint32_t code) {
  switch (code) {
    case svc::kControlStop:
      Stop(true);
      break;
    case svc::kControlShutdown:
      Stop(false);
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
