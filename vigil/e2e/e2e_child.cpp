// The program the test services run. It records how it was started, then
// either waits until it is killed or exits by itself.
//
//   e2e-child.exe <record file> wait [more arguments...]
//   e2e-child.exe <record file> exit <milliseconds> <exit code> [more arguments...]
//   e2e-child.exe <record file> ctrlc <milliseconds> <exit code> [<first run ms>]
//                 on Ctrl+C (or Ctrl+Break, or close): writes <record>.ctrlc, then
//                 after the milliseconds ends with the exit code; with <first run ms>,
//                 the first start (one line in <record>.starts) ends by itself with
//                 exit code 3 after that long, so that a restart policy starts it again
//   e2e-child.exe <record file> ignore      notes Ctrl+C in <record>.ctrlc, keeps running
//   e2e-child.exe <record file> window      notes Ctrl+C in <record>.ctrlc, keeps running;
//                 owns a top-level window (made before the record is written) and on
//                 WM_CLOSE writes "WM_CLOSE" to <record>.closed, then ends with 0
//   e2e-child.exe <record file> grandchild  starts "e2e-child.exe <record>.gc wait", then waits
//   e2e-child.exe <record file> lines <count>
//                 writes "line NNNNNN" lines (with GBK text) as fast as it can, the odd
//                 ones to standard output, the even ones to standard error, then ends with 0
//
// Every start also appends "<tick count>" to <record>.starts, so restarts can be counted and timed.
//
// The record lists the process id, the arguments as the C runtime split them
// and the raw command line, one "key=value" line each. It is written under a
// temporary name and renamed, so whoever polls for it never reads half of it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_record;
DWORD g_ctrlDelayMs = 0;
UINT g_ctrlExitCode = 0;

void AppendLine(const std::string& path, const std::string& line)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const std::string text = line + "\n";
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

BOOL WINAPI EndOnCtrl(DWORD type)
{
    AppendLine(g_record + ".ctrlc", "type=" + std::to_string(type));
    Sleep(g_ctrlDelayMs);  // finishing the work in hand
    ExitProcess(g_ctrlExitCode);
}

BOOL WINAPI IgnoreCtrl(DWORD type)
{
    AppendLine(g_record + ".ctrlc", "type=" + std::to_string(type));
    return TRUE;
}

// The lines in a file; 0 when it cannot be read.
int CountLines(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int lines = 0;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) lines += buffer[i] == '\n';
    }
    CloseHandle(h);
    return lines;
}

// The window mode's user32 calls, loaded only there: the other modes start,
// and end on Ctrl+C, without user32 as before.
struct User32 {
    decltype(&RegisterClassA) registerClass;
    decltype(&CreateWindowExA) createWindow;
    decltype(&GetMessageA) getMessage;
    decltype(&DispatchMessageA) dispatchMessage;
    decltype(&DefWindowProcA) defWindowProc;
    decltype(&DestroyWindow) destroyWindow;
    decltype(&PostQuitMessage) postQuitMessage;
} g_user32;

template <typename Fn>
bool Load(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        AppendLine(g_record + ".closed", "WM_CLOSE");
        g_user32.destroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        g_user32.postQuitMessage(0);
        return 0;
    }
    return g_user32.defWindowProc(window, message, wParam, lParam);
}

// A top-level window of this process, not shown; nullptr when none could be made.
HWND MakeWindow()
{
    HMODULE user32 = LoadLibraryA("user32.dll");
    User32& u = g_user32;
    if (!user32 || !Load(user32, "RegisterClassA", u.registerClass) ||
        !Load(user32, "CreateWindowExA", u.createWindow) || !Load(user32, "GetMessageA", u.getMessage) ||
        !Load(user32, "DispatchMessageA", u.dispatchMessage) || !Load(user32, "DefWindowProcA", u.defWindowProc) ||
        !Load(user32, "DestroyWindow", u.destroyWindow) || !Load(user32, "PostQuitMessage", u.postQuitMessage))
        return nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VigilE2EWindow";
    if (!u.registerClass(&wc)) return nullptr;
    return u.createWindow(0, wc.lpszClassName, "vigil e2e window", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                          nullptr, wc.hInstance, nullptr);
}

bool WriteRecord(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    if (!ok || written != text.size()) return false;
    return MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e-child.exe <record file> wait|exit <ms> <code> [...]\n");
        return 2;
    }
    g_record = argv[1];
    AppendLine(g_record + ".starts", std::to_string(GetTickCount64()));
    HWND window = nullptr;
    if (std::strcmp(argv[2], "window") == 0) {
        SetConsoleCtrlHandler(IgnoreCtrl, TRUE);
        window = MakeWindow();
        if (!window) {
            std::fprintf(stderr, "e2e-child: no window (error %lu)\n", GetLastError());
            return 5;
        }
    }
    std::string rec = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    rec += "argc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i)
        rec += "argv[" + std::to_string(i) + "]=" + argv[i] + "\n";
    rec += std::string("cmdline=") + GetCommandLineA() + "\n";
    if (!WriteRecord(argv[1], rec)) {
        std::fprintf(stderr, "e2e-child: cannot write %s (error %lu)\n", argv[1], GetLastError());
        return 3;
    }

    if (std::strcmp(argv[2], "exit") == 0 && argc >= 5) {
        Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
        ExitProcess(static_cast<UINT>(std::strtoul(argv[4], nullptr, 10)));
    }
    if (std::strcmp(argv[2], "lines") == 0 && argc >= 4) {
        const unsigned long count = std::strtoul(argv[3], nullptr, 10);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
        for (unsigned long i = 1; i <= count; ++i) {
            char line[64];
            const int n = std::snprintf(line, sizeof line, "line %06lu \xC4\xE3\xBA\xC3 0123456789abcdef\n", i);
            DWORD written = 0;
            WriteFile(i % 2 ? out : err, line, static_cast<DWORD>(n), &written, nullptr);
        }
        return 0;
    }
    if (std::strcmp(argv[2], "ctrlc") == 0 && argc >= 5) {
        g_ctrlDelayMs = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
        g_ctrlExitCode = static_cast<UINT>(std::strtoul(argv[4], nullptr, 10));
        if (argc >= 6 && CountLines(g_record + ".starts") == 1) {
            Sleep(static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10)));
            ExitProcess(3);
        }
        SetConsoleCtrlHandler(EndOnCtrl, TRUE);
    } else if (std::strcmp(argv[2], "ignore") == 0) {
        SetConsoleCtrlHandler(IgnoreCtrl, TRUE);
    } else if (window) {
        MSG message;
        while (g_user32.getMessage(&message, nullptr, 0, 0) > 0) g_user32.dispatchMessage(&message);
        return 0;
    } else if (std::strcmp(argv[2], "grandchild") == 0) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string line = std::string("\"") + self + "\" \"" + g_record + ".gc\" wait";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (;;) Sleep(INFINITE);
}
