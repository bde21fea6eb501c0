// The service runtime: connects to the service control manager, reports the
// service running, runs the configured program from the command thread and
// ends it on a stop or shutdown request; the program's end stops the service.
//
// The status record, the status handle and the child record are shared by
// the main thread (control requests) and the command thread; a mutex guards
// them so that the stop steps run once, a stop that comes before the child
// exists keeps it from being started, and the child's handles are closed by
// the command thread only after its wait has returned.
#include <windows.h>

#include <mutex>
#include <vector>

#include "app.hpp"
#include "messages.hpp"
#include "settings.hpp"

namespace {

constexpr std::size_t kMaxCommandLine = 32768;
// How long a stop waits for the command thread to let go of the child.
constexpr DWORD kReleaseWaitMs = 30000;

struct Runtime {
  std::mutex lock;
  SERVICE_STATUS status{};
  SERVICE_STATUS_HANDLE statusHandle = nullptr;
  PROCESS_INFORMATION child{};
  bool stopping = false;
  // Manual-reset: set once the command thread no longer touches the child.
  HANDLE childReleased = nullptr;
};

Runtime g_rt;

void ReportLocked() {
  if (g_rt.statusHandle != nullptr) ::SetServiceStatus(g_rt.statusHandle, &g_rt.status);
}

void SetStateAndReport(DWORD state) {
  std::lock_guard<std::mutex> guard(g_rt.lock);
  g_rt.status.dwCurrentState = state;
  ReportLocked();
}

bool BeginStop() {
  std::lock_guard<std::mutex> guard(g_rt.lock);
  if (g_rt.stopping) return false;
  g_rt.stopping = true;
  return true;
}

void FinishStop() {
  {
    std::lock_guard<std::mutex> guard(g_rt.lock);
    if (g_rt.child.hProcess != nullptr) ::TerminateProcess(g_rt.child.hProcess, 0);
  }
  // The command thread's wait is satisfied now; it closes the handles.
  if (g_rt.childReleased != nullptr) ::WaitForSingleObject(g_rt.childReleased, kReleaseWaitMs);
  SetStateAndReport(SERVICE_STOPPED);
}

void MarkChildReleased() {
  if (g_rt.childReleased != nullptr) ::SetEvent(g_rt.childReleased);
}

void WINAPI ServiceCtrlHandler(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      if (!BeginStop()) return;
      SetStateAndReport(SERVICE_STOP_PENDING);
      FinishStop();
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      if (!BeginStop()) return;
      FinishStop();
      break;
    case SERVICE_CONTROL_INTERROGATE: {
      std::lock_guard<std::mutex> guard(g_rt.lock);
      ReportLocked();
      break;
    }
    default:
      break;
  }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  const SrvSettings& s = g_settings;
  g_rt.childReleased = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard<std::mutex> guard(g_rt.lock);
    g_rt.statusHandle = ::RegisterServiceCtrlHandlerA(s.srvName.c_str(), &ServiceCtrlHandler);
    g_rt.status = SERVICE_STATUS{};
    g_rt.status.dwServiceType = s.srvType;
    g_rt.status.dwCurrentState = SERVICE_RUNNING;
    g_rt.status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    ReportLocked();
  }
  CSrvApp::CCmdThread* thread = g_cmdThread;
  const bool started = thread != nullptr && thread->Start(false, 0);
  if (started && thread->Resume(3)) return;
  // No command thread, so no child: the service has nothing to run.
  MarkChildReleased();
  ServiceCtrlHandler(SERVICE_CONTROL_STOP);
}

}  // namespace

std::int32_t CSrvApp::CCmdThread::Run() {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);

  std::vector<char> commandLine(kMaxCommandLine + 1, '\0');
  const std::string& configured = g_settings.cmdLine;
  configured.copy(commandLine.data(), kMaxCommandLine);

  HANDLE process = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_rt.lock);
    g_rt.child = PROCESS_INFORMATION{};
    if (!g_rt.stopping &&
        ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                         g_settings.priorityClass, nullptr, nullptr, &startup, &g_rt.child)) {
      process = g_rt.child.hProcess;
    } else {
      g_rt.child = PROCESS_INFORMATION{};
    }
  }
  if (process != nullptr) ::WaitForSingleObject(process, INFINITE);
  {
    std::lock_guard<std::mutex> guard(g_rt.lock);
    if (g_rt.child.hProcess != nullptr) ::CloseHandle(g_rt.child.hProcess);
    if (g_rt.child.hThread != nullptr) ::CloseHandle(g_rt.child.hThread);
    g_rt.child = PROCESS_INFORMATION{};
  }
  MarkChildReleased();
  return 0;
}

void CSrvApp::CCmdThread::OnExit() {
  bool stopUnderWay;
  {
    std::lock_guard<std::mutex> guard(g_rt.lock);
    const DWORD state = g_rt.status.dwCurrentState;
    stopUnderWay = state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING || g_rt.stopping;
  }
  if (!stopUnderWay) ServiceCtrlHandler(SERVICE_CONTROL_STOP);
}

void CSrvApp::_RunSrv() {
  // An empty name rather than a null one: a null first entry would read as
  // the end of the table.
  SERVICE_TABLE_ENTRYA table[2] = {
      {const_cast<char*>(g_settings.srvName.c_str()), &ServiceMain},
      {nullptr, nullptr},
  };
  if (!::StartServiceCtrlDispatcherA(table)) throw Exp(12, msg::kNotStartedBySystem);
  // Let the command thread finish its bookkeeping rather than cut it short.
  if (g_cmdThread != nullptr) g_cmdThread->Join(5000);
}
