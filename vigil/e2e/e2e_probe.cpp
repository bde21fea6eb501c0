// Looks at processes and services from inside Wine for the end-to-end tests
// and measures service start and stop times for the benchmark.
//
//   e2e-probe.exe alive <pid>                       prints alive or gone
//   e2e-probe.exe waitgone <pid> <timeout ms>       0 once the process has ended
//   e2e-probe.exe waitstate <service> <state> <timeout ms>
//                                                   0 once the service reports the state;
//                                                   prints "state=S exit=E pid=P svccode=X" either way
//   e2e-probe.exe stopwatch <service> <timeout ms>  sends a stop, waits for stopped; prints
//                                                   "ms=T checkpoints=C hint=H" (the highest
//                                                   checkpoint and wait hint seen meanwhile)
//   e2e-probe.exe control <service> <control code>
//                                                   sends one control; prints "ok state=S"
//                                                   or "error=E"
//   e2e-probe.exe errtext <code>                    the system's text for an error code,
//                                                   as FormatMessageA gives it, raw
//   e2e-probe.exe bench <service> <record file> <repetitions>
//                                                   one line per repetition:
//                                                   "<start ms> <stop ms>"
//   e2e-probe.exe ctrlcfloor <child exe> <record file> <repetitions>
//                                                   Wine's own cost of a graceful end, no
//                                                   service involved: "e2e-child <record> ctrlc 0 0"
//                                                   started as vigil starts it (a hidden console of
//                                                   its own, attached to), then Ctrl+C until it is
//                                                   gone; and the same child started without a
//                                                   console, terminated until it is gone. One line
//                                                   per repetition: "<ctrlc ms> <terminate ms>"
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned long Num(const char* s) { return std::strtoul(s, nullptr, 10); }

bool ProcessAlive(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

int CmdAlive(DWORD pid)
{
    std::puts(ProcessAlive(pid) ? "alive" : "gone");
    return 0;
}

int CmdWaitGone(DWORD pid, DWORD timeoutMs)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    bool gone = true;
    if (h) {
        gone = WaitForSingleObject(h, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(h);
    }
    std::puts(gone ? "gone" : "alive");
    return gone ? 0 : 1;
}

struct Svc {
    SC_HANDLE mgr = nullptr;
    SC_HANDLE svc = nullptr;
    ~Svc()
    {
        if (svc) CloseServiceHandle(svc);
        if (mgr) CloseServiceHandle(mgr);
    }
    bool Open(const char* name, DWORD access)
    {
        mgr = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (mgr) svc = OpenServiceA(mgr, name, access);
        if (!svc) std::fprintf(stderr, "e2e-probe: cannot open service %s: error %lu\n", name, GetLastError());
        return svc != nullptr;
    }
    bool Query(SERVICE_STATUS& st) const { return QueryServiceStatus(svc, &st) != 0; }
    DWORD ProcessId() const
    {
        SERVICE_STATUS_PROCESS sp;
        DWORD needed = 0;
        if (!QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&sp), sizeof sp, &needed))
            return 0;
        return sp.dwProcessId;
    }
};

// Polls: the service manager offers no wait for a state change that Wine implements.
bool WaitState(const Svc& s, DWORD want, DWORD timeoutMs, SERVICE_STATUS& st, DWORD pollMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (s.Query(st) && st.dwCurrentState == want) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(pollMs);
    }
}

int CmdWaitState(const char* name, DWORD want, DWORD timeoutMs)
{
    Svc s;
    if (!s.Open(name, SERVICE_QUERY_STATUS)) return 2;
    SERVICE_STATUS st;
    std::memset(&st, 0, sizeof st);
    const bool ok = WaitState(s, want, timeoutMs, st, 10);
    std::printf("state=%lu exit=%lu pid=%lu svccode=%lu\n", st.dwCurrentState, st.dwWin32ExitCode, s.ProcessId(),
                st.dwServiceSpecificExitCode);
    return ok ? 0 : 1;
}

int CmdStopwatch(const char* name, DWORD timeoutMs)
{
    Svc s;
    if (!s.Open(name, SERVICE_STOP | SERVICE_QUERY_STATUS)) return 2;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    SERVICE_STATUS st;
    std::memset(&st, 0, sizeof st);
    QueryPerformanceCounter(&t0);
    if (!ControlService(s.svc, SERVICE_CONTROL_STOP, &st) && GetLastError() != ERROR_BROKEN_PIPE) {
        std::printf("error=%lu\n", GetLastError());
        return 1;
    }
    DWORD checkpoints = st.dwCheckPoint, hint = st.dwWaitHint;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (s.Query(st) && st.dwCurrentState != SERVICE_STOPPED && GetTickCount64() < end) {
        if (st.dwCheckPoint > checkpoints) checkpoints = st.dwCheckPoint;
        if (st.dwWaitHint > hint) hint = st.dwWaitHint;
        Sleep(5);
    }
    QueryPerformanceCounter(&t1);
    const double ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
    std::printf("ms=%.0f checkpoints=%lu hint=%lu state=%lu\n", ms, checkpoints, hint, st.dwCurrentState);
    return st.dwCurrentState == SERVICE_STOPPED ? 0 : 1;
}

int CmdControl(const char* name, DWORD control)
{
    Svc s;
    if (!s.Open(name, SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE | SERVICE_QUERY_STATUS)) return 2;
    SERVICE_STATUS st;
    std::memset(&st, 0, sizeof st);
    if (!ControlService(s.svc, control, &st)) {
        std::printf("error=%lu\n", GetLastError());
        return 1;
    }
    std::printf("ok state=%lu\n", st.dwCurrentState);
    return 0;
}

int CmdErrText(DWORD code)
{
    char text[1024];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text, nullptr);
    _setmode(_fileno(stdout), _O_BINARY);  // the text's own line end, unchanged
    std::fwrite(text, 1, n, stdout);
    return 0;
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq)
{
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
}

int CmdBench(const char* name, const char* file, int reps)
{
    Svc s;
    if (!s.Open(name, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS)) return 2;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    SERVICE_STATUS st;
    for (int i = 0; i < reps; ++i) {
        if (!WaitState(s, SERVICE_STOPPED, 30000, st, 10)) {
            std::fprintf(stderr, "e2e-probe: %s does not stop (state %lu)\n", name, st.dwCurrentState);
            return 1;
        }
        DeleteFileA(file);
        // The last instance's process may still be leaving the service manager's books.
        Sleep(200);

        LARGE_INTEGER t0, t1, t2, t3;
        QueryPerformanceCounter(&t0);
        if (!StartServiceA(s.svc, 0, nullptr)) {
            std::fprintf(stderr, "e2e-probe: start of %s refused: error %lu\n", name, GetLastError());
            return 1;
        }
        const ULONGLONG end = GetTickCount64() + 30000;
        while (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount64() >= end) {
                std::fprintf(stderr, "e2e-probe: the child of %s never wrote %s\n", name, file);
                return 1;
            }
            Sleep(1);
        }
        QueryPerformanceCounter(&t1);
        Sleep(200);  // let the service settle before asking it to stop

        QueryPerformanceCounter(&t2);
        // Wine may let the service process end before the stop request is
        // answered, and then fails the request with 109 although it was carried out.
        if (!ControlService(s.svc, SERVICE_CONTROL_STOP, &st) && GetLastError() != ERROR_BROKEN_PIPE) {
            std::fprintf(stderr, "e2e-probe: stop of %s refused: error %lu\n", name, GetLastError());
            return 1;
        }
        if (!WaitState(s, SERVICE_STOPPED, 30000, st, 1)) {
            std::fprintf(stderr, "e2e-probe: %s does not stop (state %lu)\n", name, st.dwCurrentState);
            return 1;
        }
        QueryPerformanceCounter(&t3);
        std::printf("%.3f %.3f\n", Ms(t0, t1, freq), Ms(t2, t3, freq));
        std::fflush(stdout);
    }
    DeleteFileA(file);
    return 0;
}

BOOL WINAPI IgnoreCtrlC(DWORD type) { return type == CTRL_C_EVENT ? TRUE : FALSE; }

// Starts the child, waits for its record; 0 when it did not come up.
HANDLE StartChild(const char* exe, const char* file, bool console)
{
    char line[1024];
    std::snprintf(line, sizeof line, "\"%s\" \"%s\" ctrlc 0 0", exe, file);
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (console) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi;
    DeleteFileA(file);
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, console ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr,
                        &si, &pi)) {
        std::fprintf(stderr, "e2e-probe: cannot start %s: error %lu\n", exe, GetLastError());
        return nullptr;
    }
    CloseHandle(pi.hThread);
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < end) Sleep(1);
    if (console) {
        FreeConsole();
        if (!AttachConsole(pi.dwProcessId)) std::fprintf(stderr, "e2e-probe: no console: error %lu\n", GetLastError());
    }
    Sleep(200);  // settled, as the benchmark's services are before the stop
    return pi.hProcess;
}

double EndChild(HANDLE child, bool ctrlC, LARGE_INTEGER freq)
{
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    if (ctrlC) {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    } else {
        TerminateProcess(child, 0);
    }
    const bool gone = WaitForSingleObject(child, 10000) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&t1);
    if (!gone) TerminateProcess(child, 0);
    CloseHandle(child);
    return gone ? Ms(t0, t1, freq) : -1;
}

int CmdCtrlCFloor(const char* exe, const char* file, int reps)
{
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
    for (int i = 0; i < reps; ++i) {
        HANDLE child = StartChild(exe, file, true);
        if (!child) return 1;
        const double ctrlMs = EndChild(child, true, freq);
        FreeConsole();
        child = StartChild(exe, file, false);
        if (!child) return 1;
        const double termMs = EndChild(child, false, freq);
        if (ctrlMs < 0 || termMs < 0) {
            std::fprintf(stderr, "e2e-probe: the child did not end\n");
            return 1;
        }
        std::printf("%.3f %.3f\n", ctrlMs, termMs);
        std::fflush(stdout);
    }
    DeleteFileA(file);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: e2e-probe.exe alive <pid> | waitgone <pid> <ms> | "
                 "waitstate <service> <state> <ms> | control <service> <code> | errtext <code> | "
                 "bench <service> <file> <reps> | ctrlcfloor <child exe> <file> <reps>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "alive") == 0) return CmdAlive(Num(argv[2]));
    if (std::strcmp(cmd, "waitgone") == 0 && argc == 4) return CmdWaitGone(Num(argv[2]), Num(argv[3]));
    if (std::strcmp(cmd, "waitstate") == 0 && argc == 5) return CmdWaitState(argv[2], Num(argv[3]), Num(argv[4]));
    if (std::strcmp(cmd, "control") == 0 && argc == 4) return CmdControl(argv[2], Num(argv[3]));
    if (std::strcmp(cmd, "stopwatch") == 0 && argc == 4) return CmdStopwatch(argv[2], Num(argv[3]));
    if (std::strcmp(cmd, "errtext") == 0) return CmdErrText(Num(argv[2]));
    if (std::strcmp(cmd, "bench") == 0 && argc == 5) return CmdBench(argv[2], argv[3], std::atoi(argv[4]));
    if (std::strcmp(cmd, "ctrlcfloor") == 0 && argc == 5) return CmdCtrlCFloor(argv[2], argv[3], std::atoi(argv[4]));
    return Usage();
}
