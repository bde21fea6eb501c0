// Environment variables and process facts for tests, on every platform.
#pragma once

#include <string>

namespace kivo_test {

// Sets name to value for this process; a null value removes it.
void setEnv(const char *name, const char *value);

int processId();

struct CommandResult {
    int exitCode = -1;   // -1: did not run or did not exit normally
    std::string output;  // its standard output, byte for byte
};

// Runs a command line through the platform's shell.
CommandResult runCommand(const std::string &command);

}  // namespace kivo_test
