// The engine's process-wide state: chTable, curIdx, chConfig and lastErr.
//
// The driver's event thread writes the records while callers' threads read
// them. Every word is a std::atomic; the byte arrays of a record live in
// relaxed atomic words behind a sequence counter, so a reader always gets a
// consistent copy (no dtmfLen counting a digit not yet stored, no torn
// caller number) without ever blocking the event thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kivo {

constexpr int kSlots = 8;
constexpr int kDtmfSize = 32;
constexpr int kCallerIdSize = 24;
constexpr int kSnSize = 8;
constexpr int kLastErrSize = 256;

// State codes of a record.
enum : int32_t {
    kUnplugged = 0,
    kRinging = 2,
    kOffHook = 3,
    kLineBroken = 4,
    kDeviceError = 905,
    kIdle = 906,
};

// Audio-device codes.
enum : int32_t { kAudioOk = 0, kMicNotFound = 1, kMicOpenFailed = 2, kPlaybackOpenFailed = 3, kAlarm = 4 };

// Sequence counter: readers retry, writers enter one at a time. Writers are
// the event thread plus the rare callers that clear or reset, so the entry
// spin is short and uncontended in practice.
//
// No standalone fences (ThreadSanitizer does not model them): the data words
// are stored with release and loaded with acquire. A reader that loads any
// word of a section therefore also sees that section's odd count when it
// reads the counter again, and retries.
class SeqLock {
public:
    void write_begin();
    void write_end() { seq_.fetch_add(1, std::memory_order_release); }
    uint32_t read_begin() const;
    // After the section's acquire loads, which keep this load behind them.
    bool read_retry(uint32_t begin) const { return seq_.load(std::memory_order_relaxed) != begin; }
    // section() in read sections until one was not torn; its last result.
    // version, when given, receives the count the untorn section began at.
    template <class Section>
    auto read(Section section, uint32_t *version = nullptr) const {
        for (;;) {
            const uint32_t begin = read_begin();
            if constexpr (std::is_void_v<decltype(section())>) {
                section();
                if (!read_retry(begin)) return set_version(version, begin);
            } else {
                auto result = section();
                if (!read_retry(begin)) {
                    set_version(version, begin);
                    return result;
                }
            }
        }
    }
    // The count after the last finished write: even, and the same as long
    // as nothing was written since (it wraps only after 2^31 writes).
    uint32_t version() const { return read_begin(); }

private:
    static void set_version(uint32_t *version, uint32_t begin) {
        if (version != nullptr) *version = begin;
    }
    std::atomic<uint32_t> seq_{0};
};

// N bytes held in atomic words (release stores, acquire loads), read and
// written inside a SeqLock's sections.
// The 8-byte text words below hold the bytes in little-endian order, the
// order of every target this builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "text words assume little-endian byte order");

template <size_t N>
class AtomicBytes {
    static_assert(N % 4 == 0, "whole words only");

public:
    void load(unsigned char *out) const {
        for (size_t i = 0; i < N / 4; ++i) {
            const uint32_t w = words_[i].load(std::memory_order_acquire);
            std::memcpy(out + 4 * i, &w, 4);
        }
    }
    // A text: the words up to the first one holding a zero byte (the rest of
    // the text's words are zero). Returns the number of bytes loaded.
    size_t load_text(unsigned char *out) const {
        for (size_t i = 0; i < N / 4; ++i) {
            const uint32_t w = words_[i].load(std::memory_order_acquire);
            std::memcpy(out + 4 * i, &w, 4);
            if (((w - 0x01010101u) & ~w & 0x80808080u) != 0) return 4 * (i + 1);
        }
        return N;
    }
    // A text as 8-byte words (byte i of the text is byte i % 8 of out[i / 8]
    // in memory): every word up to the one holding the first zero byte, whose
    // bytes from that zero on are cleared in out whatever the record holds
    // there. Words after it are neither loaded nor written. Returns the
    // text's length, N if no byte is zero. Pairs of the 4-byte atomic words
    // are joined in a register, so out is written in whole 8-byte stores and
    // an 8-byte read of it right after is served from those stores.
    size_t load_text_words(uint64_t *out) const {
        static_assert(N % 8 == 0, "whole 8-byte words only");
        const uint64_t ones = 0x0101010101010101u;
        for (size_t i = 0; i < N / 8; ++i) {
            const uint64_t lo = words_[2 * i].load(std::memory_order_acquire);
            const uint64_t hi = words_[2 * i + 1].load(std::memory_order_acquire);
            const uint64_t w = lo | hi << 32;
            const uint64_t zero = (w - ones) & ~w & (ones << 7);
            if (zero != 0) {
                // The lowest flag is always a real zero byte (a flag above it
                // may come from the borrow), and it is the first one in memory.
                const uint64_t first = (zero & (0 - zero)) >> 7;  // 1 << (8 * its index)
                out[i] = w & (first - 1);
                return 8 * i + static_cast<size_t>((first * 0x0001020304050607u) >> 56);
            }
            out[i] = w;
        }
        return N;
    }
    void store(const unsigned char *in) {
        for (size_t i = 0; i < N / 4; ++i) {
            uint32_t w;
            std::memcpy(&w, in + 4 * i, 4);
            words_[i].store(w, std::memory_order_release);
        }
    }
    void clear() {
        for (auto &w : words_) w.store(0, std::memory_order_release);
    }
    // Only inside a write section: the word is read back and stored whole.
    void set_byte(size_t pos, unsigned char b) {
        auto &word = words_[pos / 4];
        unsigned char bytes[4];
        const uint32_t w = word.load(std::memory_order_relaxed);
        std::memcpy(bytes, &w, 4);
        bytes[pos % 4] = b;
        uint32_t nw;
        std::memcpy(&nw, bytes, 4);
        word.store(nw, std::memory_order_release);
    }

private:
    std::atomic<uint32_t> words_[N / 4] = {};
};

struct ChRecord {
    std::atomic<int32_t> uh{0};
    std::atomic<int32_t> state{0};
    std::atomic<int32_t> astate{0};
    std::atomic<int32_t> ringCnt{0};
    AtomicBytes<kDtmfSize> dtmf;
    std::atomic<int32_t> dtmfLen{0};
    AtomicBytes<kCallerIdSize> callerId;
    std::atomic<int32_t> lineVol{0};
    std::atomic<uint32_t> volPollTick{0};
    std::atomic<int32_t> volMonitor{0};
    AtomicBytes<kSnSize> sn;
    // Guards dtmf with dtmfLen, callerId and sn.
    SeqLock bytes;
};

struct ChConfig {
    std::atomic<int32_t> hookoffVol{0};
    std::atomic<int32_t> recMode{0};
};

struct LastErr {
    AtomicBytes<kLastErrSize> text;
    SeqLock lock;
};

extern ChRecord chTable[kSlots];
extern std::atomic<int32_t> curIdx;
extern ChConfig chConfig[kSlots];
extern LastErr lastErr;

inline bool inTable(int32_t ch) { return ch >= 0 && ch < kSlots; }
inline bool noChannel() { return curIdx.load(std::memory_order_acquire) == 0; }

void resetTable();
void resetChannel(int idx, int32_t state);
int findSlot(int32_t uh);
// -1 once all slots are taken.
int addSlot(int32_t uh);
int checkCh(int32_t ch);

// Consistent copies of a record's byte arrays.
struct DtmfCopy {
    unsigned char digits[kDtmfSize];
    int32_t len;
};
DtmfCopy readDtmf(const ChRecord &r);
void readCallerId(const ChRecord &r, unsigned char out[kCallerIdSize]);
void readSn(const ChRecord &r, unsigned char out[kSnSize]);
void writeSn(ChRecord &r, const unsigned char in[kSnSize]);

// The exports' copies, read straight into the caller's buffer (no local copy
// of whole arrays, whole-word stores):
// the caller number: its bytes up to the first zero byte, then zeros; all
// kCallerIdSize bytes of out are written.
// version (optional) receives the record's version the copy was read at.
void copyCallerId(const ChRecord &r, char *out, uint32_t *version = nullptr);
// the DTMF digits: exactly the digit count's bytes (0 to kDtmfSize), the
// digits up to the first zero byte, then zeros; nothing after them.
void copyDtmf(const ChRecord &r, char *out, uint32_t *version = nullptr);

// lastErr: zero all 256 bytes, then store text (at most 255 bytes kept).
void setLastErr(const char *text);
void readLastErr(char out[kLastErrSize]);
// lastErr's text without its terminator: exactly strlen bytes (at most 255)
// are written, nothing after them. Returns that length.
size_t copyLastErr(char *out, uint32_t *version = nullptr);

}  // namespace kivo
