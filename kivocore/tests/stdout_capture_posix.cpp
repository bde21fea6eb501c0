/*
 * Points descriptor 1 itself at a temporary file, so raw writes are caught as well as stdio
 * output, and reads the file back when the capture ends.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "stdout_capture.hpp"

namespace kivotest {

StdoutCapture::StdoutCapture() = default;

StdoutCapture::~StdoutCapture() {
    if (saved_ >= 0) stop();
}

void StdoutCapture::start() {
    // Text buffered earlier belongs to the old target, so it must leave before the switch.
    std::fflush(stdout);
    char name[] = "/tmp/kivocore-out-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    saved_ = dup(1);
    dup2(file_, 1);
}

std::string StdoutCapture::stop() {
    // Without this flush, buffered text would miss the file.
    std::fflush(stdout);
    dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
    std::string out;
    lseek(file_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(file_);
    unlink(path_.c_str());
    return out;
}

}  // namespace kivotest
