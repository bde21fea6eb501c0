/*
 * Sets environment variables through libc, leaves paths alone and converts GBK with iconv, handing
 * back the input bytes when that fails.
 */
#include <iconv.h>
#include <stdlib.h>

#include "demo_platform.hpp"

namespace demo {

void setEnv(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

std::string nativePath(const std::string &posixPath) { return posixPath; }

std::string gbkToUtf8(const std::string &gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
    // Two GBK bytes give at most three in UTF-8, so double is enough; ol later trims the unused
    // tail.
    std::string in = gbk, out(gbk.size() * 2 + 4, '\0');
    char *ip = &in[0];
    char *op = &out[0];
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return gbk;
    out.resize(out.size() - ol);
    return out;
}

}  // namespace demo
