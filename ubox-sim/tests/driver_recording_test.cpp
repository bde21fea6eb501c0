// Recording through the driver: the WAV files it writes and the calls that fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "driver_fixture.hpp"
#include "phonic_ubox.h"
#include "ubox_sim.h"

using ubox_test::Driver;

namespace {

// Records through the driver and reads the finished file back byte by byte. The small helpers load
// a whole file into a string and decode little-endian numbers from it, whatever the byte order of
// the host. The tests start a recording with phonic_ubox_6 and end it with phonic_ubox_8 or by
// closing the driver, and then compare the header sizes with the real file size. The box record
// shows the state and the start and stop counts.
uint32_t le32(const std::string &s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t le16(const std::string &s, size_t at) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return p[0] | (p[1] << 8);
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Driver, RecordingWritesAValidWav) {
    open_and_settle();
    const std::string path = temp_path("rec.wav");
    // Clears a leftover file, so what is read later comes from this recording.
    std::remove(path.c_str());
    ASSERT_EQ(phonic_ubox_6(101, path.c_str(), 100), 0);
    auto r = record(101);
    EXPECT_EQ(r.recording, 1);
    EXPECT_EQ(r.rec_value, 100);
    EXPECT_STREQ(r.rec_path, path.c_str());
    EXPECT_EQ(r.rec_start_count, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(phonic_ubox_8(101), 0);
    r = record(101);
    EXPECT_EQ(r.recording, 0);
    EXPECT_EQ(r.rec_stop_count, 1);

    const std::string wav = slurp(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: with 800 data bytes the file has 844 and
    // this field holds 836.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);     // PCM
    EXPECT_EQ(le16(wav, 22), 1u);     // mono
    EXPECT_EQ(le32(wav, 24), 8000u);  // Hz
    EXPECT_EQ(le32(wav, 28), 16000u); // bytes per second
    // One channel of 16 bits makes 2 bytes per sample frame.
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    // At least the 50 ms slept: 400 samples.
    EXPECT_GE(le32(wav, 40), 800u);
    std::remove(path.c_str());
}

TEST_F(Driver, CloseFinishesAnOpenRecording) {
    open_and_settle();
    const std::string path = temp_path("close.wav");
    ASSERT_EQ(phonic_ubox_6(102, path.c_str(), 0), 0);
    // No stop call comes first, so the close itself has to fill in the header sizes checked below.
    ASSERT_EQ(phonic_ubox_2(), 0);
    EXPECT_EQ(record(102).recording, 0);
    const std::string wav = slurp(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    std::remove(path.c_str());
}

TEST_F(Driver, RecordingFailures) {
    open_and_settle();
    const std::string path = temp_path("unknown.wav");
    EXPECT_LT(phonic_ubox_6(999, path.c_str(), 0), 0);
    EXPECT_TRUE(slurp(path).empty());
    EXPECT_LT(phonic_ubox_6(101, "no-such-folder-ubox/sub/x.wav", 0), 0);
    EXPECT_EQ(record(101).recording, 0);
    EXPECT_LT(phonic_ubox_6(101, nullptr, 0), 0);
    EXPECT_LT(phonic_ubox_6(101, "", 0), 0);
    // The bad folder, the null path and the empty path each count as a start on 101; the call for
    // 999 doesn't.
    EXPECT_EQ(record(101).rec_start_count, 3);
}

} // namespace
