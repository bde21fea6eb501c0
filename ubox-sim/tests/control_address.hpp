// Where a test driver's control channel listens: a socket file on POSIX
// systems, a local named pipe on Windows.
#pragma once

#include <string>

namespace ubox_test {

// A control-channel address of this test process's own, named after what.
std::string control_test_address(const char *what);

// Whether the address is still there as a file (a socket file; a pipe leaves
// none behind).
bool address_exists(const std::string &address);

} // namespace ubox_test
