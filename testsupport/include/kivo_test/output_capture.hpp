// Captures what the process writes to a C stream's file descriptor (standard
// output by default) between start() and stop(), byte for byte: also what
// other libraries and threads write there, not only this stream's buffer.
#pragma once

#include <cstdio>
#include <string>

namespace kivo_test {

class OutputCapture {
public:
    explicit OutputCapture(std::FILE *stream = stdout);
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    void start();
    // Everything written since start(); the stream is restored.
    std::string stop();
    bool active() const { return saved_ >= 0; }

private:
    std::FILE *stream_;
    int saved_ = -1;
    int file_ = -1;
    int savedMode_ = 0;
    std::string path_;
};

}  // namespace kivo_test
