// The program the test services run. It records how it was started, then
// either waits until it is killed or exits by itself.
//
//   e2e-child.exe <record file> wait [more arguments...]
//   e2e-child.exe <record file> exit <milliseconds> <exit code> [more arguments...]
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
    for (;;) Sleep(INFINITE);
}
