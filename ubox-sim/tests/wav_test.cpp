/*
 * Checks the header bytes that WavRecording builds for several sample counts, and that a recording
 * whose file cannot be created stays inactive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "wav_writer.hpp"

namespace ubox {
namespace {

uint32_t get32(const unsigned char *p) {
    // Assembles the bytes lowest first. The cast keeps a top byte of 0x80 or more from being
    // shifted into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t get16(const unsigned char *p) { return p[0] | (p[1] << 8); }

TEST(Wav, HeaderFields) {
    const uint32_t samples[] = {0, 1, 8000, 2400000};
    for (uint32_t n : samples) {
        unsigned char h[WavRecording::kHeaderSize];
        WavRecording::make_header(n, h);
        EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
        // Each sample takes 2 bytes, so 8000 samples give 16000 bytes of data and 16036 here.
        EXPECT_EQ(get32(h + 4), 36 + 2 * n);
        EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(get32(h + 16), 16u);
        EXPECT_EQ(get16(h + 20), 1u);
        EXPECT_EQ(get16(h + 22), 1u);
        EXPECT_EQ(get32(h + 24), 8000u);
        EXPECT_EQ(get32(h + 28), 16000u);
        EXPECT_EQ(get16(h + 32), 2u);
        EXPECT_EQ(get16(h + 34), 16u);
        EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
        EXPECT_EQ(get32(h + 40), 2 * n);
    }
}

TEST(Wav, CannotCreateInMissingFolder) {
    WavRecording r;
    EXPECT_FALSE(r.start("no-such-folder-ubox/x/y.wav"));
    EXPECT_FALSE(r.active());
    r.finish(); // harmless when not recording
}

} // namespace
} // namespace ubox
