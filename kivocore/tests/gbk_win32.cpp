/*
 * Converts UTF-8 to GBK by way of UTF-16, asking Windows for the needed length before each of the
 * two conversions.
 */
#include <windows.h>

#include <stdexcept>

#include "gbk.hpp"

namespace kivotest {

std::string gbk(const std::string &utf8) {
    // Both calls treat a zero length as an error, so an empty text would end in the throw below.
    if (utf8.empty()) return {};
    const int wn = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], wn);
    const int n = WideCharToMultiByte(936, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    if (n <= 0) throw std::runtime_error("no GBK conversion");
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(936, 0, w.data(), wn, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace kivotest
