/*
 * Names a local pipe by process id, so parallel test processes do not collide.
 */
#include "control_address.hpp"

#include "kivo_test/env.hpp"

namespace ubox_test {

std::string control_test_address(const char *what) {
    return "\\\\.\\pipe\\ubox-sim-" + std::string(what) + "-" + std::to_string(kivo_test::processId());
}

bool address_exists(const std::string &) { return false; }

} // namespace ubox_test
