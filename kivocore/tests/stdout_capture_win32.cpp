/*
 * Swaps descriptor 1 for a temporary file through the C runtime's descriptor calls, then puts the
 * old one back and returns the file's bytes.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "stdout_capture.hpp"

namespace kivotest {

StdoutCapture::StdoutCapture() = default;

StdoutCapture::~StdoutCapture() {
    if (saved_ >= 0) stop();
}

void StdoutCapture::start() {
    std::fflush(stdout);
    char dir[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "kvo", 0, name) == 0)
        throw std::runtime_error("no temporary file");
    path_ = name;
    // GetTempFileNameA, given 0 as its number, has already created the file, so no _O_CREAT is
    // needed.
    file_ = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC);
    if (file_ < 0) throw std::runtime_error("cannot open temporary file");
    saved_ = _dup(1);
    _dup2(file_, 1);
    // Compare the bytes the engine formats, not the C runtime's line endings.
    _setmode(1, _O_BINARY);
}

std::string StdoutCapture::stop() {
    // Output still buffered must reach the file before descriptor 1 is switched back.
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    saved_ = -1;
    std::string out;
    _lseek(file_, 0, SEEK_SET);
    char buf[4096];
    int n;
    while ((n = _read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    // Closed before the delete, since Windows refuses to delete a file the C runtime holds open.
    _close(file_);
    DeleteFileA(path_.c_str());
    return out;
}

}  // namespace kivotest
