// The service runtime's Win32 side: the dispatcher connection, the entry
// point, the control handler, and the child process behind RuntimePort.
#include <windows.h>

#include <mutex>

#include "app.hpp"
#include "messages.hpp"
#include "output_win32.hpp"
#include "service_runtime.hpp"
#include "settings.hpp"

namespace {

class Win32Port : public RuntimePort {
 public:
  explicit Win32Port(const Lifecycle& lifecycle) : output_(lifecycle) {}

  bool CreateChild(char* commandLine, std::uint32_t creationFlags) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    ownConsole_ = (creationFlags & CREATE_NEW_CONSOLE) != 0;
    if (ownConsole_) {
      // The console is there for Ctrl+C, not to be seen.
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = SW_HIDE;
      // This host's desktop named outright, so that WM_CLOSE finds the
      // child's windows: Windows gives the child the parent's desktop
      // anyway, Wine puts a child without a name on WinSta0\Default.
      startup.lpDesktop = OwnDesktop();
    }
    child_ = PROCESS_INFORMATION{};
    // The child and whatever it starts live in a job that ends with this
    // process: a stop, or this host being killed, leaves no process behind.
    job_ = NewKillOnCloseJob();
    const DWORD flags = creationFlags | (job_ != nullptr ? CREATE_SUSPENDED : 0);
    output_.Prepare(startup);
    // No application name: the program is the first word of the command line.
    // Handles are inherited only when the output is kept: the pipes' ends.
    const BOOL created = ::CreateProcessA(nullptr, commandLine, nullptr, nullptr, output_.Active(), flags,
                                          nullptr, nullptr, &startup, &child_);
    output_.Started(created != FALSE);
    if (!created) {
      child_ = PROCESS_INFORMATION{};
      CloseJob();
      return false;
    }
    if (job_ != nullptr) {
      // Already in a job that forbids another: the child runs without one.
      if (!::AssignProcessToJobObject(job_, child_.hProcess)) CloseJob();
      // Held only for the assignment: a child configured to start suspended stays so.
      if ((creationFlags & CREATE_SUSPENDED) == 0) ::ResumeThread(child_.hThread);
    }
    return true;
  }
  void WaitChild() override {
    if (ownConsole_) {
      // Attached to the child's console ahead of a stop, so that Ctrl+C then
      // costs one call. The child makes its console as it starts: try a while.
      for (int i = 0; i < 40 && !AttachToChildConsole(); ++i) {
        if (::WaitForSingleObject(child_.hProcess, 5) != WAIT_TIMEOUT) break;
      }
    }
    ::WaitForSingleObject(child_.hProcess, INFINITE);
  }
  void TerminateChild() override { ::TerminateProcess(child_.hProcess, 0); }
  void AskChildToEnd() override {
    // Ctrl+C reaches a console's processes only from a process attached to it.
    if (AttachToChildConsole()) ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  }
  void CloseChildWindows() override { CloseWindowsOf(child_.dwProcessId); }
  std::uint32_t ChildExitCode() override {
    DWORD code = 0;
    return ::GetExitCodeProcess(child_.hProcess, &code) ? code : 0;
  }
  void CloseChild() override {
    ::CloseHandle(child_.hProcess);
    ::CloseHandle(child_.hThread);
    child_ = PROCESS_INFORMATION{};
    CloseJob();  // ends what the child left running
    output_.Finished();
  }
  void Note(const std::string& text) override { output_.Note(text); }
  void Report(const ServiceStatus& s) override {
    if (statusHandle == nullptr) return;
    SERVICE_STATUS status{};
    status.dwServiceType = s.serviceType;
    status.dwCurrentState = s.currentState;
    status.dwControlsAccepted = s.controlsAccepted;
    status.dwWin32ExitCode = s.win32ExitCode;
    status.dwServiceSpecificExitCode = s.serviceSpecificExitCode;
    status.dwCheckPoint = s.checkPoint;
    status.dwWaitHint = s.waitHint;
    ::SetServiceStatus(statusHandle, &status);
  }

  SERVICE_STATUS_HANDLE statusHandle = nullptr;

 private:
  static HANDLE NewKillOnCloseJob() {
    HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
      return job;
    }
    ::CloseHandle(job);
    return nullptr;
  }
  // The desktop this host was started on, or nullptr when it has no name.
  static char* OwnDesktop() {
    STARTUPINFOA own{};
    own.cb = sizeof(own);
    ::GetStartupInfoA(&own);
    return own.lpDesktop != nullptr && own.lpDesktop[0] != '\0' ? own.lpDesktop : nullptr;
  }
  void CloseJob() {
    if (job_ != nullptr) ::CloseHandle(job_);
    job_ = nullptr;
  }

  // WM_CLOSE to the child's top-level windows. user32 is loaded only here, so
  // a service without a grace period never loads it.
  struct CloseTarget {
    DWORD pid;
    DWORD(WINAPI* owner)(HWND, LPDWORD);
    BOOL(WINAPI* post)(HWND, UINT, WPARAM, LPARAM);
  };
  static BOOL CALLBACK CloseIfOwned(HWND window, LPARAM param) {
    const CloseTarget* t = reinterpret_cast<const CloseTarget*>(param);
    DWORD windowPid = 0;
    t->owner(window, &windowPid);
    if (windowPid == t->pid) t->post(window, WM_CLOSE, 0, 0);
    return TRUE;
  }
  template <typename Fn>
  static Fn Proc(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  }
  static void CloseWindowsOf(DWORD pid) {
    HMODULE user32 = ::LoadLibraryA("user32.dll");
    if (user32 == nullptr) return;
    auto enumWindows = Proc<BOOL(WINAPI*)(WNDENUMPROC, LPARAM)>(user32, "EnumWindows");
    CloseTarget target{pid, Proc<DWORD(WINAPI*)(HWND, LPDWORD)>(user32, "GetWindowThreadProcessId"),
                       Proc<BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>(user32, "PostMessageA")};
    if (enumWindows != nullptr && target.owner != nullptr && target.post != nullptr) {
      enumWindows(&CloseIfOwned, reinterpret_cast<LPARAM>(&target));
    }
    ::FreeLibrary(user32);
  }

  // The Ctrl+C sent to the child's console reaches this host too: it is not
  // for this host. A handler, not SetConsoleCtrlHandler(nullptr, TRUE): that
  // flag is inherited, and a child started after it (a restart) would ignore
  // the Ctrl+C of the next stop. Other events go on to the default handler.
  static BOOL WINAPI IgnoreCtrlC(DWORD type) { return type == CTRL_C_EVENT ? TRUE : FALSE; }

  bool AttachToChildConsole() {
    std::lock_guard<std::mutex> guard(console_);
    if (attachedTo_ == child_.dwProcessId) return true;
    ::FreeConsole();
    attachedTo_ = 0;
    if (!::AttachConsole(child_.dwProcessId)) return false;
    if (!ctrlHandlerSet_) ctrlHandlerSet_ = ::SetConsoleCtrlHandler(&IgnoreCtrlC, TRUE) != FALSE;
    attachedTo_ = child_.dwProcessId;
    return true;
  }

  PROCESS_INFORMATION child_{};
  bool ownConsole_ = false;
  std::mutex console_;
  DWORD attachedTo_ = 0;  // the process whose console this host is attached to
  bool ctrlHandlerSet_ = false;
  HANDLE job_ = nullptr;
  ChildOutput output_;
};

// Made once and never destroyed: the command thread may still be leaving
// the runtime while the process ends.
Win32Port* g_port = nullptr;
ServiceRuntime* g_runtime = nullptr;

void WINAPI ServiceCtrlHandler(DWORD control) { g_runtime->Control(control); }

void WINAPI ServiceMain(DWORD, LPSTR*) {
  g_runtime->Prepare(g_settings.srvType);
  g_port->statusHandle = ::RegisterServiceCtrlHandlerA(g_settings.srvName.c_str(), &ServiceCtrlHandler);
  g_runtime->Begin();
  CSrvApp::CCmdThread* thread = g_cmdThread;
  if (thread != nullptr && thread->Start(false, 0) && thread->Resume(3)) return;
  g_runtime->NoCommandThread();
}

}  // namespace

std::int32_t CSrvApp::CCmdThread::Run() {
  g_runtime->RunChild(g_settings.cmdLine, g_settings.priorityClass);
  return 0;
}

void CSrvApp::CCmdThread::OnExit() { g_runtime->ChildFinished(); }

void CSrvApp::_RunSrv() {
  g_port = new Win32Port(g_settings.lifecycle);
  g_runtime = new ServiceRuntime(*g_port, g_settings.lifecycle);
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
