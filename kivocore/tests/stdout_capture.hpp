// Captures what the process writes to standard output (file descriptor 1)
// between start() and stop(), byte for byte.
#pragma once

#include <string>

namespace kivotest {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    void start();
    // Everything written since start(); stdout is restored.
    std::string stop();

private:
    int saved_ = -1;
    int file_ = -1;
    std::string path_;
};

}  // namespace kivotest
