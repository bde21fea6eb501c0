// Checked hexadecimal text writer and reader for PDUs: both know their
// buffer sizes and turn every overrun into a failure flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace telvane::pdu {

// Each character's value as the high and as the low digit of an octet,
// made at compile time; a character that is not a hex digit has bit 8 set,
// so that a block of octets is checked once, by the OR of its lookups.
struct HexDigitTable {
    std::uint16_t high[256], low[256];
};
constexpr HexDigitTable make_hex_digits() {
    HexDigitTable t{};
    for (int c = 0; c < 256; ++c) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        t.high[c] = static_cast<std::uint16_t>(v < 0 ? 0x100 : v << 4);
        t.low[c] = static_cast<std::uint16_t>(v < 0 ? 0x100 : v);
    }
    return t;
}
inline constexpr HexDigitTable kHexDigit = make_hex_digits();
constexpr unsigned kNotHex = 0x100;

// The octet of two hex digits, kNotHex set when one is not a digit.
inline unsigned hex_octet(const char *hex) {
    return static_cast<unsigned>(kHexDigit.high[static_cast<unsigned char>(hex[0])] |
                                 kHexDigit.low[static_cast<unsigned char>(hex[1])]);
}

// The two hex digits of every octet, made at compile time: the writer looks
// an octet up once instead of splitting it into two digits.
struct HexPairs {
    char c[2 * 256];
};
constexpr HexPairs make_hex_pairs() {
    constexpr char digits[] = "0123456789ABCDEF";
    HexPairs t{};
    for (int v = 0; v < 256; ++v) {
        t.c[2 * v] = digits[v >> 4];
        t.c[2 * v + 1] = digits[v & 0x0F];
    }
    return t;
}
inline constexpr HexPairs kHexPair = make_hex_pairs();

// Value of each character as an address digit (semi-octet): 0-9, * 0xA,
// # 0xB, -1 for anything else. Made at compile time: numbers are checked
// and written for every message part.
struct SemiOctetValues {
    std::int8_t v[256];
};
constexpr SemiOctetValues make_semi_octet_values() {
    SemiOctetValues t{};
    for (std::int8_t &x : t.v) x = -1;
    for (int c = 0; c < 10; ++c) t.v['0' + c] = static_cast<std::int8_t>(c);
    t.v[static_cast<unsigned char>('*')] = 0xA;
    t.v[static_cast<unsigned char>('#')] = 0xB;
    return t;
}
inline constexpr SemiOctetValues kSemiOctetValue = make_semi_octet_values();

// Whether all count characters at digits are address digits: the values
// OR-ed together are negative as soon as one is not.
inline bool all_semi_octets(const char *digits, std::size_t count) {
    int any = 0;
    for (std::size_t i = 0; i < count; ++i) any |= kSemiOctetValue.v[static_cast<unsigned char>(digits[i])];
    return any >= 0;
}

// Eight bytes as a word, the first byte lowest, and back: one load or one
// store where words hold their lowest byte first (a constant the compiler
// folds), byte by byte elsewhere.
inline bool lowest_byte_first() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}
inline std::uint64_t word_at(const unsigned char *p) {
    std::uint64_t w = 0;
    if (lowest_byte_first()) {
        std::memcpy(&w, p, sizeof w);
    } else {
        for (unsigned j = 0; j < 8; ++j) w |= static_cast<std::uint64_t>(p[j]) << (8 * j);
    }
    return w;
}
inline void put_word(void *to, std::uint64_t w) {
    if (lowest_byte_first()) {
        std::memcpy(to, &w, sizeof w);
    } else {
        unsigned char *p = static_cast<unsigned char *>(to);
        for (unsigned j = 0; j < 8; ++j) p[j] = static_cast<unsigned char>(w >> (8 * j));
    }
}

// The eight hex digits of four octets (the first lowest), the first digit
// lowest: each nibble spread to a byte of its own, then '0' + n, and 7 more
// from 10 up ('A'..'F'). A few operations on one word instead of a table
// look-up and a store per octet.
inline std::uint64_t hex_word(std::uint32_t four) {
    std::uint64_t x = four;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    x = (x | x << 8) & 0x00FF00FF00FF00FFu;  // octet j in byte 2j
    const std::uint64_t n = (x >> 4 & 0x000F000F000F000Fu) | (x & 0x000F000F000F000Fu) << 8;
    const std::uint64_t past9 = (n + 0x7676767676767676u) >> 7 & 0x0101010101010101u;  // 10..15 reach bit 7
    return n + 0x3030303030303030u + past9 * 7;
}

class HexWriter {
public:
    // Writes into buf of size bytes, always leaving room for a terminator.
    HexWriter(char *buf, std::size_t size) : buf_(buf), size_(size) {
        if (buf_ != nullptr && size_ > 0) buf_[0] = '\0';
    }

    void octet(std::uint8_t v) {
        if (!room(2)) return;
        std::memcpy(buf_ + len_, kHexPair.c + 2 * v, 2);
        len_ += 2;
        buf_[len_] = '\0';
    }
    // n octets at once; as many as fit are written before a failure, as octet() would.
    void octets(const std::uint8_t *v, std::size_t n) {
        if (!ok_ || buf_ == nullptr || len_ + 1 > size_) {
            ok_ = false;
            return;
        }
        const std::size_t fit = (size_ - len_ - 1) / 2;
        const std::size_t k = n < fit ? n : fit;
        char *p = buf_ + len_;
        std::size_t i = 0;
        for (; i + 8 <= k; i += 8) {  // eight octets read before their digits are written: no aliasing
            const std::uint64_t in = word_at(v + i);
            put_word(p + 2 * i, hex_word(static_cast<std::uint32_t>(in)));
            put_word(p + 2 * i + 8, hex_word(static_cast<std::uint32_t>(in >> 32)));
        }
        for (; i < k; ++i) std::memcpy(p + 2 * i, kHexPair.c + 2 * v[i], 2);
        len_ += 2 * k;
        buf_[len_] = '\0';
        if (k < n) ok_ = false;
    }
    // Overwrites an octet already written (a length known only at the end).
    void patch(std::size_t octet_pos, std::uint8_t v) {
        static const char digits[] = "0123456789ABCDEF";
        if (!ok_ || 2 * octet_pos + 2 > len_) {
            ok_ = false;
            return;
        }
        buf_[2 * octet_pos] = digits[v >> 4];
        buf_[2 * octet_pos + 1] = digits[v & 0x0F];
    }
    // A raw byte after the hex text (the Ctrl-Z that ends a message body).
    void raw(char c) {
        if (!room(1)) return;
        buf_[len_++] = c;
        buf_[len_] = '\0';
    }
    // Address digits as semi-octets: each pair swapped, an odd last digit
    // completed with F. Only 0-9 * # are digits.
    void semi_octets(const char *digits, std::size_t count);
    static int semi_octet_value(char c) { return kSemiOctetValue.v[static_cast<unsigned char>(c)]; }

    std::size_t length() const { return len_; }
    std::size_t octets() const { return len_ / 2; }
    bool ok() const { return ok_; }

private:
    bool room(std::size_t n) {
        if (!ok_ || buf_ == nullptr || len_ + n + 1 > size_) ok_ = false;
        return ok_;
    }
    char *buf_;
    std::size_t size_;
    std::size_t len_ = 0;
    bool ok_ = true;
};

class HexReader {
public:
    HexReader(const char *text, std::size_t len) : p_(text), len_(text == nullptr ? 0 : len) {}

    // Next octet; false (and stays failed) when the text ends or is not hex.
    bool octet(std::uint8_t &v) {
        if (!ok_ || remaining() < 2) return ok_ = false;
        const unsigned o = hex_octet(p_ + pos_);
        if (o & kNotHex) return ok_ = false;
        v = static_cast<std::uint8_t>(o);
        pos_ += 2;
        return true;
    }
    // The next n hex characters themselves, unconverted.
    bool chars(std::size_t n, const char *&start);
    std::size_t remaining() const { return len_ - pos_; }
    bool ok() const { return ok_; }

private:
    const char *p_;
    std::size_t len_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace telvane::pdu
