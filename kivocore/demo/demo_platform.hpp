// The few things the demo needs from the operating system.
#pragma once

#include <string>

namespace demo {
// Sets an environment variable for this process (read by the driver at open).
void setEnv(const char *name, const std::string &value);
// A path of this program's source tree in the form the platform's file
// functions take.
std::string nativePath(const std::string &posixPath);
// GBK bytes (the engine's texts) as UTF-8 for the console.
std::string gbkToUtf8(const std::string &gbk);
}  // namespace demo
