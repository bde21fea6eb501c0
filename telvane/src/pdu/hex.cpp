#include "pdu/hex.hpp"

namespace telvane::pdu {
namespace {

constexpr HexValues make_hex_values() {
    HexValues t{};
    for (std::int8_t &x : t.v) x = -1;
    for (int c = 0; c < 10; ++c) t.v['0' + c] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t.v['A' + c] = static_cast<std::int8_t>(10 + c);
        t.v['a' + c] = static_cast<std::int8_t>(10 + c);
    }
    return t;
}

int hex_value(char c) { return kHexValue.v[static_cast<unsigned char>(c)]; }

}  // namespace

const HexValues kHexValue = make_hex_values();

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

bool HexReader::chars(std::size_t n, const char *&start) {
    if (!ok_ || remaining() < n) return ok_ = false;
    for (std::size_t i = 0; i < n; ++i)
        if (hex_value(p_[pos_ + i]) < 0) return ok_ = false;
    start = p_ + pos_;
    pos_ += n;
    return true;
}

}  // namespace telvane::pdu
