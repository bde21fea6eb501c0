/*
 * Produces a WAV file whose audio is generated only when the recording ends. start writes a header
 * for zero samples and notes the time; finish turns the elapsed time into a sample count, writes
 * that much of a repeating tone and then goes back to put the real sizes in the header. An open
 * file_ marks a recording in progress.
 */
#include "wav_writer.hpp"

#include <algorithm>
#include <vector>

namespace ubox {
namespace {

// Low byte first, as WAV requires; bits above the lower 16 are dropped. For example 0x1234 is
// stored as 34 12.
void put16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// One period of a 400 Hz sine at 8000 Hz, amplitude about -24 dBFS.
constexpr int16_t kTone[20] = {0,    639,  1215,  1672,  1965,  2067,  1965,  1672,  1215,  639,
                               0,    -639, -1215, -1672, -1965, -2067, -1965, -1672, -1215, -639};

} // namespace

void WavRecording::make_header(uint32_t samples, unsigned char h[kHeaderSize]) {
    const uint32_t data_bytes = samples * 2;
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the audio.
    put32(h + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);              // fmt chunk size
    put16(h + 20, 1);               // PCM
    put16(h + 22, 1);               // channels
    put32(h + 24, kSampleRate);     // sample rate
    put32(h + 28, kSampleRate * 2); // byte rate
    put16(h + 32, 2);               // block align
    put16(h + 34, 16);              // bits per sample
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data_bytes);
}

bool WavRecording::start(const std::string &path) {
    // Closes a recording still in progress, so its handle is not lost and its sizes are fixed
    // before the new file is opened.
    finish();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    unsigned char header[kHeaderSize];
    make_header(0, header);
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        return false;
    }
    // Gets the header out of the stdio buffer, so the file is already a valid empty WAV while
    // recording goes on.
    std::fflush(f);
    file_ = f;
    started_ = std::chrono::steady_clock::now();
    return true;
}

void WavRecording::finish() {
    if (!file_)
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    // Multiplying before dividing keeps part seconds: 1234 ms gives 9872 samples.
    const uint64_t wanted = static_cast<uint64_t>(std::max<int64_t>(ms, 0)) * kSampleRate / 1000;
    const uint32_t samples = static_cast<uint32_t>(std::min<uint64_t>(wanted, uint64_t{kMaxSeconds} * kSampleRate));

    std::vector<unsigned char> block(sizeof kTone);
    for (size_t i = 0; i < 20; ++i)
        put16(&block[i * 2], static_cast<uint16_t>(kTone[i]));
    uint32_t written = 0;
    bool ok = true;
    while (ok && written < samples) {
        // The last block may be short: 9872 samples are 493 full periods and 12 samples more.
        const uint32_t n = std::min<uint32_t>(20, samples - written);
        ok = std::fwrite(block.data(), 2, n, file_) == n;
        if (ok)
            written += n;
    }
    unsigned char header[kHeaderSize];
    // Uses the count from fully written blocks, so after a failed write the header does not claim
    // audio that is missing.
    make_header(written, header);
    if (std::fseek(file_, 0, SEEK_SET) == 0)
        std::fwrite(header, 1, sizeof header, file_);
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace ubox
