/*
 * Puts the socket file in the test temp directory; the process id keeps parallel test processes
 * from sharing one.
 */
#include "control_address.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kivo_test/env.hpp"

namespace ubox_test {

std::string control_test_address(const char *what) {
    return ::testing::TempDir() + "ubox-" + what + "-" + std::to_string(kivo_test::processId()) + ".sock";
}

bool address_exists(const std::string &address) { return ::access(address.c_str(), F_OK) == 0; }

} // namespace ubox_test
