/*
 * Sets variables through the C runtime, maps absolute Unix paths to drive Z: and converts GBK to
 * UTF-8 by way of UTF-16.
 */
#include <windows.h>

#include <cstdlib>

#include "demo_platform.hpp"

namespace demo {

void setEnv(const char *name, const std::string &value) { _putenv_s(name, value.c_str()); }

// Under Wine the Unix file system is drive Z:.
std::string nativePath(const std::string &posixPath) {
    if (posixPath.empty() || posixPath[0] != '/') return posixPath;
    // /tmp/a.txt becomes Z:\tmp\a.txt; relative paths have already gone back unchanged.
    std::string p = "Z:" + posixPath;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string gbkToUtf8(const std::string &gbk) {
    if (gbk.empty()) return gbk;
    // Without an output buffer the call only returns the length needed. Empty text never gets
    // here, because a zero length makes it fail.
    const int wn = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    if (wn <= 0) return gbk;
    std::wstring w(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), &w[0], wn);
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace demo
