/*
 * Sends a C stream to a temporary file by swapping its descriptor, and returns the file's bytes
 * when the capture stops. start() saves the original descriptor and translation mode, and stop()
 * restores both before it reads the file.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdexcept>

#include "kivo_test/output_capture.hpp"

namespace kivo_test {

void OutputCapture::start() {
    std::fflush(stream_);
    char dir[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "kvo", 0, name) == 0)
        throw std::runtime_error("no temporary file");
    path_ = name;
    // GetTempFileNameA with a zero number has already created the file, so this opens an existing
    // one.
    file_ = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC);
    if (file_ < 0) throw std::runtime_error("cannot open temporary file");
    const int fd = _fileno(stream_);
    saved_ = _dup(fd);
    _dup2(file_, fd);
    // Compare the bytes the program formats, not the C runtime's line endings.
    savedMode_ = _setmode(fd, _O_BINARY);
}

std::string OutputCapture::stop() {
    std::fflush(stream_);
    const int fd = _fileno(stream_);
    _dup2(saved_, fd);
    _close(saved_);
    saved_ = -1;
    // _setmode returns -1 on failure, in which case there is no earlier mode to restore.
    if (savedMode_ != -1) _setmode(fd, savedMode_);
    std::string out;
    _lseek(file_, 0, SEEK_SET);
    char buf[4096];
    int n;
    while ((n = _read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    _close(file_);
    DeleteFileA(path_.c_str());
    return out;
}

}  // namespace kivo_test
