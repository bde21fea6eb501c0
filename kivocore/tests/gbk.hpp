// Expected texts are written in UTF-8 in the tests and converted here to
// the GBK bytes the engine must print, independently of the engine's tables.
#pragma once

#include <string>

namespace kivotest {
std::string gbk(const std::string &utf8);
}
