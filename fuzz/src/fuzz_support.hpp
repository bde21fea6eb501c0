// Shared pieces of the fuzz targets: a check that stops the run with a
// message, output buffers wrapped in guard bytes, and a reader that carves
// fields out of the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kivo_test/guarded_buffer.hpp"

namespace fuzz {

// A finding: print where and why, then abort so libFuzzer (or the replay
// driver) keeps the input.
[[noreturn]] inline void fail(const char *file, int line, const char *what) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond); \
    } while (0)

// Output buffers wrapped in guard bytes, shared with the stress tests.
using kivo_test::Guarded;

// Octets as the hexadecimal text a modem hands over, two uppercase digits each.
inline std::string hex_text(const std::uint8_t *p, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Carves the fuzzer's bytes into fields: fixed-size numbers and texts that
// end at a separator byte (or at the end of the input).
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : p_(data), n_(size) {}

    std::uint8_t byte() { return pos_ < n_ ? p_[pos_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    // Bytes up to the next sep (not included) or the end.
    std::string field(std::uint8_t sep) {
        std::size_t start = pos_;
        while (pos_ < n_ && p_[pos_] != sep) ++pos_;
        std::string out(reinterpret_cast<const char *>(p_ + start), pos_ - start);
        if (pos_ < n_) ++pos_;
        return out;
    }
    std::string rest() {
        std::string out(reinterpret_cast<const char *>(p_ + pos_), n_ - pos_);
        pos_ = n_;
        return out;
    }
    const std::uint8_t *here() const { return p_ + pos_; }
    std::size_t left() const { return n_ - pos_; }

private:
    const std::uint8_t *p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// Drops NUL bytes: the interfaces take NUL-terminated texts.
inline std::string no_nul(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\0') out += c;
    return out;
}

}  // namespace fuzz
