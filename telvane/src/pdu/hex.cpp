/*
 * Turns address digits into swapped hex pairs and lends out checked runs of hex text; a bad
 * character clears ok_ for good.
 */
#include "pdu/hex.hpp"

namespace telvane::pdu {

void HexWriter::semi_octets(const char *digits, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        int lo = semi_octet_value(digits[i]);
        int hi = i + 1 < count ? semi_octet_value(digits[i + 1]) : 0xF;
        if (lo < 0 || hi < 0) {
            ok_ = false;
            return;
        }
        // Digits "123" come out as 21, then F3.
        octet(static_cast<std::uint8_t>(hi << 4 | lo));
    }
}

bool HexReader::chars(std::size_t n, const char *&start) {
    if (!ok_ || remaining() < n) return ok_ = false;
    for (std::size_t i = 0; i < n; ++i)
        if (kHexDigit.low[static_cast<unsigned char>(p_[pos_ + i])] & kNotHex) return ok_ = false;
    // Points into the reader's own text, unterminated; a failure leaves start and pos_ as they
    // were.
    start = p_ + pos_;
    pos_ += n;
    return true;
}

}  // namespace telvane::pdu
