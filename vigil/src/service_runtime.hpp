// The service's state machine, apart from the Win32 calls it makes: the
// status it reports, the child it starts and ends, and the stop steps.
//
// Three threads meet here: the main thread (control requests), the thread of
// the service entry point (Begin) and the command thread (RunChild, then
// ChildFinished). One mutex guards the status and the child, so that
//  - the stop steps run once, also when a stop request and the child's end coincide;
//  - a stop that comes before the child exists keeps it from being started;
//  - the child's handles are closed by the command thread, after its wait returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle.hpp"

// The fields of one service status report.
struct ServiceStatus {
  std::uint32_t serviceType = 0;
  std::uint32_t currentState = 0;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
};

namespace svc {
constexpr std::uint32_t kStopped = 1;
constexpr std::uint32_t kStopPending = 3;
constexpr std::uint32_t kRunning = 4;
constexpr std::uint32_t kAcceptStop = 1;
constexpr std::uint32_t kAcceptShutdown = 4;
constexpr std::uint32_t kControlStop = 1;
constexpr std::uint32_t kControlInterrogate = 4;
constexpr std::uint32_t kControlShutdown = 5;
constexpr std::size_t kMaxCommandLine = 32768;
constexpr std::uint32_t kCreateNewConsole = 0x10;
constexpr std::uint32_t kServiceSpecificError = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR
// While a graceful stop waits, the checkpoint rises this often; the hint
// leaves the service manager ample room between two reports.
constexpr std::uint32_t kStopReportMs = 500;
constexpr std::uint32_t kStopWaitHintMs = 3000;
}  // namespace svc

// What the runtime asks of the platform. The port keeps the child record.
class RuntimePort {
 public:
  virtual ~RuntimePort() = default;
  // commandLine is writable and zero-terminated; false when no child came up.
  virtual bool CreateChild(char* commandLine, std::uint32_t creationFlags) = 0;
  virtual void WaitChild() = 0;       // until the child has ended
  virtual void TerminateChild() = 0;  // exit code 0
  // Asks the child to end by itself: Ctrl+C to its console, then, if it is
  // still there, WM_CLOSE to its windows.
  virtual void AskChildToEnd() {}
  virtual void CloseChildWindows() {}
  // After WaitChild: the child's exit code.
  virtual std::uint32_t ChildExitCode() { return 0; }
  // A line of the host's own about the child's life (started, restarting, ...).
  virtual void Note(const std::string&) {}
  virtual void CloseChild() = 0;      // process handle, then thread handle
  virtual void Report(const ServiceStatus& status) = 0;
};

// The configured command line as CreateProcess gets it: cut after 32768
// characters, padded with zero bytes, and always zero-terminated.
std::vector<char> CommandLineBuffer(const std::string& commandLine);

class ServiceRuntime {
 public:
  explicit ServiceRuntime(RuntimePort& port, const Lifecycle& lifecycle = Lifecycle())
      : port_(port), lifecycle_(lifecycle), restart_(lifecycle) {}
  ~ServiceRuntime();
  ServiceRuntime(const ServiceRuntime&) = delete;
  ServiceRuntime& operator=(const ServiceRuntime&) = delete;

  // Fills the status record; called before the control handler is registered
  // so that every report carries the service type.
  void Prepare(std::uint32_t serviceType);
  // Reports running, unless a stop request came first.
  void Begin();
  // The command thread's body: start the child unless a stop came first,
  // wait for its end, then close its handles; with a restart policy, start
  // it again after the policy's delay until a stop or the policy says no.
  void RunChild(const std::string& commandLine, std::uint32_t creationFlags);
  // After RunChild: the child's end stops the service unless a stop is under way.
  void ChildFinished();
  // The command thread could not be started: nothing will run, so stop.
  void NoCommandThread();
  // A control request of the service control manager.
  void Control(std::uint32_t code);

  std::uint32_t CurrentState();

  // How long a stop waits for the command thread to let go of the child.
  int releaseWaitMs = 30000;

 private:
  void SetStateLocked(std::uint32_t state);
  void Stop(bool pendingFirst, bool byChild);
  // The stop's last step: wait for the command thread to let go of the
  // child, then report stopped.
  void FinishStopLocked(std::unique_lock<std::mutex>& guard, bool byChild);
  // The grace period, on a thread of its own so the control handler returns
  // at once: up to the stop timeout for the child to go, a rising checkpoint
  // meanwhile, then terminate. The command thread reports stopped.
  void GracePeriod();

  RuntimePort& port_;
  const Lifecycle lifecycle_;
  RestartPolicy restart_;
  std::uint32_t lastExitCode_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;  // the child let go, a stop began
  ServiceStatus status_;
  bool stopping_ = false;
  bool childAlive_ = false;
  bool childReleased_ = false;
  bool finishOnRelease_ = false;  // a stop ended or asked the child to end; its release ends the stop
  std::thread grace_;
};
