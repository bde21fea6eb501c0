// Output buffers for tests that hand a buffer of a documented size to the
// code under test and check it wrote nothing outside.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace kivo_test {

// A buffer of size bytes with guard bytes on both sides. The sanitizers see
// heap overruns; the guards also catch writes that land inside a larger
// object (a struct field overrunning into the next one is invisible to them).
class Guarded {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xCD;

    explicit Guarded(std::size_t size, unsigned char fill = 0)
        : size_(size), bytes_(size + 2 * kGuard, kGuardByte) {
        std::memset(bytes_.data() + kGuard, fill, size);
    }
    char *data() { return reinterpret_cast<char *>(bytes_.data() + kGuard); }
    const char *data() const { return reinterpret_cast<const char *>(bytes_.data() + kGuard); }
    std::size_t size() const { return size_; }
    bool guards_intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[kGuard + size_ + i] != kGuardByte) return false;
        return true;
    }
    // Length of the text in the buffer, or size() when it has no terminator.
    std::size_t text_length() const {
        const void *nul = std::memchr(data(), '\0', size_);
        return nul == nullptr ? size_ : static_cast<std::size_t>(static_cast<const char *>(nul) - data());
    }

private:
    std::size_t size_;
    std::vector<unsigned char> bytes_;
};

}  // namespace kivo_test
