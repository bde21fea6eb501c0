// The smallest sound service that runs a child program: the baseline the
// benchmark compares the service host with. Its image path is
//
//   mini-svc.exe <child command line...>
//
// It reports running, starts the child, and reports stopped when the child
// ends or, after terminating the child, when a stop or shutdown arrives.
#include <windows.h>

#include <cstring>
#include <vector>

#include "cmdline_tail.hpp"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stopEvent = nullptr;

void Report(DWORD state)
{
    SERVICE_STATUS st;
    std::memset(&st, 0, sizeof st);
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = state;
    st.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    SetServiceStatus(g_status, &st);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, char** argv)
{
    g_status = RegisterServiceCtrlHandlerExA(argv[0], Handler, nullptr);
    if (!g_status) return;
    Report(SERVICE_RUNNING);

    const char* tail = vigil_e2e::SkipArgs(GetCommandLineA(), 1);
    std::vector<char> cmd(tail, tail + std::strlen(tail) + 1);
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        HANDLE waits[2] = {g_stopEvent, pi.hProcess};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 0);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    Report(SERVICE_STOPPED);
}

}  // namespace

int main()
{
    g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
