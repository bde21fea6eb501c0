// A recording file: RIFF/WAVE PCM, 8000 Hz, 16-bit, mono.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ubox {

class WavRecording {
public:
    static constexpr uint32_t kSampleRate = 8000;
    static constexpr uint32_t kHeaderSize = 44;
    // Longest audio written at stop, so a forgotten recording cannot fill the disk.
    static constexpr uint32_t kMaxSeconds = 300;

    WavRecording() = default;
    ~WavRecording() { finish(); }
    WavRecording(const WavRecording &) = delete;
    WavRecording &operator=(const WavRecording &) = delete;

    // Creates the file and writes a header; false when it cannot be created.
    bool start(const std::string &path);
    // Writes a quiet tone as long as the time since start and fixes the sizes.
    void finish();
    bool active() const { return file_ != nullptr; }

    // Header for the given number of samples (exposed for tests).
    static void make_header(uint32_t samples, unsigned char out[kHeaderSize]);

private:
    std::FILE *file_ = nullptr;
    std::chrono::steady_clock::time_point started_{};
};

} // namespace ubox
