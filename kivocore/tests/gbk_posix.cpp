/*
 * Converts UTF-8 to GBK with iconv, opening a descriptor for each call and throwing if the
 * conversion is unavailable or the text cannot be converted.
 */
#include <iconv.h>

#include <stdexcept>

#include "gbk.hpp"

namespace kivotest {

std::string gbk(const std::string &utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 to GBK conversion");
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char *ip = &in[0];
    char *op = &out[0];
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is checked, so the throw below does not leak the descriptor.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("text not representable in GBK");
    out.resize(out.size() - ol);
    return out;
}

}  // namespace kivotest
