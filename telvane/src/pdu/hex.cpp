#include "pdu/hex.hpp"

namespace telvane::pdu {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int HexWriter::semi_octet_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '*') return 0xA;
    if (c == '#') return 0xB;
    return -1;
}

void HexWriter::semi_octets(const char *digits, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        int lo = semi_octet_value(digits[i]);
        int hi = i + 1 < count ? semi_octet_value(digits[i + 1]) : 0xF;
        if (lo < 0 || hi < 0) {
            ok_ = false;
            return;
        }
        octet(static_cast<std::uint8_t>(hi << 4 | lo));
    }
}

bool HexReader::octet(std::uint8_t &v) {
    if (!ok_ || remaining() < 2) return ok_ = false;
    int hi = hex_value(p_[pos_]);
    int lo = hex_value(p_[pos_ + 1]);
    if (hi < 0 || lo < 0) return ok_ = false;
    v = static_cast<std::uint8_t>(hi << 4 | lo);
    pos_ += 2;
    return true;
}

bool HexReader::chars(std::size_t n, const char *&start) {
    if (!ok_ || remaining() < n) return ok_ = false;
    for (std::size_t i = 0; i < n; ++i)
        if (hex_value(p_[pos_ + i]) < 0) return ok_ = false;
    start = p_ + pos_;
    pos_ += n;
    return true;
}

}  // namespace telvane::pdu
