// The service runtime's Win32 side: the dispatcher connection, the entry
// point, the control handler, and the child process behind RuntimePort.
#include <windows.h>

#include "app.hpp"
#include "messages.hpp"
#include "service_runtime.hpp"
#include "settings.hpp"

namespace {

class Win32Port : public RuntimePort {
 public:
  bool CreateChild(char* commandLine, std::uint32_t creationFlags) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    child_ = PROCESS_INFORMATION{};
    // No application name: the program is the first word of the command line.
    if (::CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, nullptr,
                         nullptr, &startup, &child_)) {
      return true;
    }
    child_ = PROCESS_INFORMATION{};
    return false;
  }
  void WaitChild() override { ::WaitForSingleObject(child_.hProcess, INFINITE); }
  void TerminateChild() override { ::TerminateProcess(child_.hProcess, 0); }
  void CloseChild() override {
    ::CloseHandle(child_.hProcess);
    ::CloseHandle(child_.hThread);
    child_ = PROCESS_INFORMATION{};
  }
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
  PROCESS_INFORMATION child_{};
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
  g_port = new Win32Port();
  g_runtime = new ServiceRuntime(*g_port);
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
