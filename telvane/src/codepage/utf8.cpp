// UTF-16 to UTF-8, written out here so both platforms give the same octets.
#include "codepage/codepage.hpp"

namespace telvane::codepage {

// Counts the octets of the whole text and writes while there is room; a null out only measures. No
// terminator is added.
std::size_t utf16_to_utf8(const char16_t *in, std::size_t len, char *out, std::size_t cap) {
    std::size_t need = 0;
    bool room = out != nullptr;
    for (std::size_t i = 0; i < len; ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < len && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // four octets below.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        unsigned char buf[4];
        std::size_t n;
        if (c < 0x80) {
            buf[0] = static_cast<unsigned char>(c);
            n = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<unsigned char>(0xC0 | c >> 6);
            buf[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<unsigned char>(0xE0 | c >> 12);
            buf[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            buf[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<unsigned char>(0xF0 | c >> 18);
            buf[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
            buf[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            buf[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            n = 4;
        }
        if (room && need + n <= cap) {
            for (std::size_t k = 0; k < n; ++k) out[need + k] = static_cast<char>(buf[k]);
        } else {
            // Stays false from here on, so a shorter character later can't be written after a gap.
            // With cap 4, characters of 2, 3 and 1 octets write only the first, and the result is
            // 6.
            room = false;
        }
        need += n;
    }
    return need;
}

}  // namespace telvane::codepage
