// Windows code-page backend: the system's ANSI code page.
#include "codepage/codepage.hpp"

#include <windows.h>

namespace telvane::codepage {

std::size_t ansi_to_utf16(const char *in, std::size_t len, char16_t *out, std::size_t cap) {
    if (in == nullptr || out == nullptr || len == 0 || cap == 0) return 0;
    // Take only as many bytes as give at most cap characters, never half of
    // a double-byte character.
    std::size_t take = 0, chars = 0;
    while (take < len && chars < cap) {
        std::size_t step = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(in[take])) && take + 1 < len ? 2 : 1;
        take += step;
        ++chars;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, in, static_cast<int>(take), reinterpret_cast<wchar_t *>(out),
                                static_cast<int>(cap));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t utf16_to_ansi(const char16_t *in, std::size_t len, char *out, std::size_t cap) {
    if (in == nullptr || out == nullptr || len == 0 || cap == 0) return 0;
    const auto *w = reinterpret_cast<const wchar_t *>(in);
    int whole = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(len), out, static_cast<int>(cap), nullptr,
                                    nullptr);
    if (whole > 0) return static_cast<std::size_t>(whole);
    // Too long for the output: convert character by character while it fits.
    std::size_t n = 0, i = 0;
    while (i < len) {
        int units = (in[i] >= 0xD800 && in[i] < 0xDC00 && i + 1 < len) ? 2 : 1;
        char tmp[8];
        int got = WideCharToMultiByte(CP_ACP, 0, w + i, units, tmp, sizeof tmp, nullptr, nullptr);
        if (got <= 0 || n + static_cast<std::size_t>(got) > cap) break;
        for (int k = 0; k < got; ++k) out[n++] = tmp[k];
        i += static_cast<std::size_t>(units);
    }
    return n;
}

}  // namespace telvane::codepage
