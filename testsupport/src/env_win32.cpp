#include <process.h>
#include <stdlib.h>

#include "kivo_test/env.hpp"

namespace kivo_test {

// An empty value removes the variable from the C runtime's environment.
void setEnv(const char *name, const char *value) { _putenv_s(name, value ? value : ""); }

int processId() { return _getpid(); }

}  // namespace kivo_test
