// Port names on POSIX systems.
#include <gtest/gtest.h>

#include <string>

#include "serial/port.hpp"

namespace telvane::serial {
namespace {

// Checks how a port name becomes a device path and that open gives null for a device it cannot
// use. COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes /dev/ttyS11, in either
// letter case. Other bare names just get /dev/ in front, and COM0 counts as one of them.
TEST(DevicePath, PosixNames) {
    struct {
        const char *name, *path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},   {"COM12", "/dev/ttyS11"}, {"com3", "/dev/ttyS2"},
        {"/dev/pts/7", "/dev/pts/7"}, {"\\\\.\\COM1", "\\\\.\\COM1"}, {"ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", "/dev/COM0"},     {"COMX", "/dev/COMX"},    {"COM1x", "/dev/COM1x"},
    };
    for (const auto &c : cases) {
        char path[512];
        ASSERT_TRUE(device_path(c.name, path, sizeof path)) << c.name;
        EXPECT_STREQ(path, c.path) << c.name;
    }
    char path[512];
    EXPECT_FALSE(device_path("", path, sizeof path));
    // Longer than the 512-byte buffer: the name is refused, not cut.
    std::string long_name(600, 'a');
    EXPECT_FALSE(device_path(long_name.c_str(), path, sizeof path));
}

TEST(DevicePath, MissingDeviceGivesNoHandle) {
    EXPECT_EQ(open("/dev/telvane-no-such-port"), nullptr);
    EXPECT_EQ(open("/dev/null"), nullptr);  // not a terminal
}

}  // namespace
}  // namespace telvane::serial
