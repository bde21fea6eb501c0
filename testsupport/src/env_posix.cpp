/*
 * Sets or removes environment variables and gives the process id through POSIX calls; a null value
 * removes the variable.
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kivo_test/env.hpp"

namespace kivo_test {

void setEnv(const char *name, const char *value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

int processId() { return static_cast<int>(getpid()); }

}  // namespace kivo_test
