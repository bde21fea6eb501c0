/*
 * Runs a shell command and collects its standard output to the end, then takes the exit status
 * from pclose.
 */
#include <stdio.h>
#include <sys/wait.h>

#include "kivo_test/env.hpp"

namespace kivo_test {

CommandResult runCommand(const std::string &command) {
    CommandResult result;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kivo_test
