// Runs a command line and reports the child's full 32-bit exit code: the Unix
// status of a program run under Wine keeps only the low byte.
//
//   exitcode.exe [--to FILE] <program> [arguments...]
//
// Everything after the helper's own arguments is handed to CreateProcessA
// unchanged, so the child sees exactly the quoting it was given. Standard
// input, output and error are passed through. With --to the code is written
// to FILE in unsigned decimal; without it, "exit code: N" follows the child's
// output on standard output. The helper's own exit code is the child's.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline_tail.hpp"

namespace {

HANDLE InheritableStd(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

int main(int argc, char** argv)
{
    int own = 1;
    const char* codeFile = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--to") == 0) {
        codeFile = argv[2];
        own = 3;
    }
    const char* tail = vigil_e2e::SkipArgs(GetCommandLineA(), own);
    if (*tail == '\0') {
        std::fprintf(stderr, "usage: exitcode.exe [--to FILE] <program> [arguments...]\n");
        return 2;
    }

    std::vector<char> cmd(tail, tail + std::strlen(tail) + 1);  // CreateProcessA may write to it
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = InheritableStd(STD_INPUT_HANDLE);
    si.hStdOutput = InheritableStd(STD_OUTPUT_HANDLE);
    si.hStdError = InheritableStd(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "exitcode: cannot run [%s]: error %lu\n", tail, GetLastError());
        return 127;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    if (codeFile) {
        FILE* f = std::fopen(codeFile, "wb");
        if (!f) {
            std::fprintf(stderr, "exitcode: cannot write %s\n", codeFile);
            return 126;
        }
        std::fprintf(f, "%lu\n", static_cast<unsigned long>(code));
        std::fclose(f);
    } else {
        std::printf("exit code: %lu\n", static_cast<unsigned long>(code));
        std::fflush(stdout);
    }
    return static_cast<int>(code);
}
