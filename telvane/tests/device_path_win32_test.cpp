// Port names on Windows: the device namespace.
#include <gtest/gtest.h>

#include <string>

#include "serial/port.hpp"

namespace telvane::serial {
namespace {

// Checks that a bare COM name gets the device prefix, which Windows requires from COM10 upwards,
// and that a name already carrying it is left alone. A name too long for the buffer is refused,
// and opening an absent port gives null.
TEST(DevicePath, Win32Names) {
    struct {
        const char *name, *path;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM1", "\\\\.\\COM1"},
    };
    for (const auto &c : cases) {
        char path[512];
        ASSERT_TRUE(device_path(c.name, path, sizeof path)) << c.name;
        EXPECT_STREQ(path, c.path) << c.name;
    }
    std::string long_name(600, 'a');
    char path[512];
    EXPECT_FALSE(device_path(long_name.c_str(), path, sizeof path));
}

TEST(DevicePath, MissingPortGivesNoHandle) { EXPECT_EQ(open("COM199"), nullptr); }

}  // namespace
}  // namespace telvane::serial
