/*
 * Runs a command through _popen, collects its standard output in binary mode and returns it with
 * the result of _pclose.
 */
#include <stdio.h>

#include "kivo_test/env.hpp"

namespace kivo_test {

CommandResult runCommand(const std::string &command) {
    CommandResult result;
    FILE *pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    result.exitCode = _pclose(pipe);
    return result;
}

}  // namespace kivo_test
