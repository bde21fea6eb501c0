/*
 * Sends a C stream to a temporary file by swapping its descriptor, then puts the descriptor back
 * and returns the bytes written. start() keeps a duplicate of the original descriptor, which
 * stop() needs for the way back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "kivo_test/output_capture.hpp"

namespace kivo_test {

void OutputCapture::start() {
    std::fflush(stream_);
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-capture-XXXXXX";
    file_ = mkstemp(name.data());
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    saved_ = dup(fileno(stream_));
    dup2(file_, fileno(stream_));
}

std::string OutputCapture::stop() {
    // Flushed before the swap, or buffered text would go to the original target.
    std::fflush(stream_);
    dup2(saved_, fileno(stream_));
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

}  // namespace kivo_test
