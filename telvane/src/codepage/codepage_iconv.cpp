// POSIX code-page backend: GBK through iconv, standing in for the Windows
// ANSI code page 936.
#include "codepage/codepage.hpp"

#include <iconv.h>

namespace telvane::codepage {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// Descriptors are opened once per thread on first use and kept: a descriptor
// carries conversion state and must not be shared between threads, and
// keeping it spares every later call an allocation.
struct Descriptors {
    iconv_t to_utf16 = kNone;
    iconv_t from_utf16 = kNone;
    ~Descriptors() {
        if (to_utf16 != kNone) iconv_close(to_utf16);
        if (from_utf16 != kNone) iconv_close(from_utf16);
    }
};
thread_local Descriptors t_cd;

// Both directions at once, so a thread's first conversion of either kind is
// its only set-up.
void open_both() {
    if (t_cd.to_utf16 == kNone) t_cd.to_utf16 = iconv_open("UTF-16BE", "GBK");
    if (t_cd.from_utf16 == kNone) t_cd.from_utf16 = iconv_open("GBK", "UTF-16BE");
}
iconv_t to_utf16() {
    open_both();
    return t_cd.to_utf16;
}
iconv_t from_utf16() {
    open_both();
    return t_cd.from_utf16;
}

}  // namespace

std::size_t ansi_to_utf16(const char *in, std::size_t len, char16_t *out, std::size_t cap) {
    if (in == nullptr || out == nullptr) return 0;
    iconv_t cd = to_utf16();
    std::size_t n = 0;
    char *src = const_cast<char *>(in);
    std::size_t src_left = len;
    while (src_left > 0 && n < cap) {
        unsigned char be[2];
        if (cd == kNone) {
            // No converter at all: keep ASCII, mark the rest.
            unsigned char b = static_cast<unsigned char>(*src);
            out[n++] = b < 0x80 ? b : u'?';
            ++src;
            --src_left;
            continue;
        }
        // One character at a time, so a full output never splits one.
        char *dst = reinterpret_cast<char *>(be);
        std::size_t dst_left = sizeof be;
        std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        if (dst_left == 0) {
            out[n++] = static_cast<char16_t>(be[0] << 8 | be[1]);
            continue;
        }
        // An invalid or incomplete sequence: mark it and go on after its first byte.
        (void)r;
        out[n++] = u'?';
        ++src;
        --src_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return n;
}

std::size_t utf16_to_ansi(const char16_t *in, std::size_t len, char *out, std::size_t cap) {
    if (in == nullptr || out == nullptr) return 0;
    iconv_t cd = from_utf16();
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < len) {
        std::size_t units = 1;
        if (in[i] >= 0xD800 && in[i] < 0xDC00 && i + 1 < len && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
            units = 2;
        unsigned char be[4];
        for (std::size_t k = 0; k < units; ++k) {
            be[2 * k] = static_cast<unsigned char>(in[i + k] >> 8);
            be[2 * k + 1] = static_cast<unsigned char>(in[i + k] & 0xFF);
        }
        char tmp[8];
        char *src = reinterpret_cast<char *>(be);
        std::size_t src_left = 2 * units;
        char *dst = tmp;
        std::size_t dst_left = sizeof tmp;
        std::size_t produced = 0;
        if (cd != kNone && iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1))
            produced = sizeof tmp - dst_left;
        if (produced == 0) {
            if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);
            tmp[0] = in[i] < 0x80 ? static_cast<char>(in[i]) : '?';
            produced = 1;
        }
        if (n + produced > cap) break;
        for (std::size_t k = 0; k < produced; ++k) out[n++] = tmp[k];
        i += units;
    }
    return n;
}

}  // namespace telvane::codepage
