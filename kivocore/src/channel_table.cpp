#include "channel_table.hpp"

#include <thread>

namespace kivo {

// Zero at load time (constant initialisation): no slot, no count, no text.
ChRecord chTable[kSlots];
std::atomic<int32_t> curIdx{0};
ChConfig chConfig[kSlots];
LastErr lastErr;

void SeqLock::write_begin() {
    uint32_t s = seq_.load(std::memory_order_relaxed);
    for (int spins = 0;; ++spins) {
        // Acquire keeps the section's stores after the odd count.
        if ((s & 1u) == 0 && seq_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if (spins > 64) std::this_thread::yield();
        s = seq_.load(std::memory_order_relaxed);
    }
}

uint32_t SeqLock::read_begin() const {
    for (int spins = 0;; ++spins) {
        const uint32_t s = seq_.load(std::memory_order_acquire);
        if ((s & 1u) == 0) return s;
        if (spins > 64) std::this_thread::yield();
    }
}

// Everything of a record but uh and sn; the caller holds the record's write section.
static void clearCallData(ChRecord &r, int32_t state) {
    r.state.store(state, std::memory_order_relaxed);
    r.astate.store(0, std::memory_order_relaxed);
    r.ringCnt.store(0, std::memory_order_relaxed);
    r.dtmf.clear();
    r.dtmfLen.store(0, std::memory_order_release);
    r.callerId.clear();
    r.lineVol.store(0, std::memory_order_relaxed);
    r.volPollTick.store(0, std::memory_order_relaxed);
    r.volMonitor.store(0, std::memory_order_relaxed);
}

void resetTable() {
    curIdx.store(0, std::memory_order_release);
    for (int i = 0; i < kSlots; ++i) {
        ChRecord &r = chTable[i];
        r.bytes.write_begin();
        r.uh.store(-1, std::memory_order_relaxed);
        clearCallData(r, 0);
        r.sn.clear();
        r.bytes.write_end();
        chConfig[i].hookoffVol.store(0, std::memory_order_relaxed);
        chConfig[i].recMode.store(0, std::memory_order_relaxed);
    }
    lastErr.lock.write_begin();
    lastErr.text.clear();
    lastErr.lock.write_end();
}

void resetChannel(int idx, int32_t state) {
    ChRecord &r = chTable[idx];
    r.bytes.write_begin();
    clearCallData(r, state);
    r.bytes.write_end();
}

int findSlot(int32_t uh) {
    for (int i = 0; i < kSlots; ++i)
        if (chTable[i].uh.load(std::memory_order_acquire) == uh) return i;
    return -1;
}

int addSlot(int32_t uh) {
    const int32_t idx = curIdx.load(std::memory_order_acquire);
    if (idx < 0 || idx >= kSlots) return -1;
    chTable[idx].uh.store(uh, std::memory_order_release);
    // Published after the handle, so a reader that counts the slot sees it.
    curIdx.store(idx + 1, std::memory_order_release);
    return idx;
}

int checkCh(int32_t ch) {
    if (!inTable(ch)) return -1;
    if (chTable[ch].uh.load(std::memory_order_acquire) == -1) return -100;
    return 0;
}

DtmfCopy readDtmf(const ChRecord &r) {
    DtmfCopy c;
    r.bytes.read([&] {
        r.dtmf.load(c.digits);
        c.len = r.dtmfLen.load(std::memory_order_acquire);
    });
    if (c.len < 0) c.len = 0;
    if (c.len > kDtmfSize) c.len = kDtmfSize;
    return c;
}

void readCallerId(const ChRecord &r, unsigned char out[kCallerIdSize]) {
    r.bytes.read([&] { r.callerId.load(out); });
}

namespace {

// n bytes of words into out, in whole 8-byte stores and a 4-, 2- and 1-byte
// tail (little-endian words, see AtomicBytes).
void copyWords(char *out, const uint64_t *words, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(out + i, &words[i / 8], 8);
    if (i == n) return;
    uint64_t w = words[i / 8];
    if ((n - i) & 4) {
        const uint32_t v = static_cast<uint32_t>(w);
        std::memcpy(out + i, &v, 4);
        w >>= 32;
        i += 4;
    }
    if ((n - i) & 2) {
        const uint16_t v = static_cast<uint16_t>(w);
        std::memcpy(out + i, &v, 2);
        w >>= 16;
        i += 2;
    }
    if ((n - i) & 1) out[i] = static_cast<char>(w);
}

}  // namespace

void copyCallerId(const ChRecord &r, char *out, uint32_t *version) {
    uint64_t words[kCallerIdSize / 8];
    const size_t n = r.bytes.read([&] { return r.callerId.load_text_words(words); }, version);
    // Zero the words after the one the text ends in (an earlier, torn pass
    // may have filled them).
    for (size_t i = n / 8 + 1; i < kCallerIdSize / 8; ++i) words[i] = 0;
    std::memcpy(out, words, kCallerIdSize);
}

void copyDtmf(const ChRecord &r, char *out, uint32_t *version) {
    uint64_t words[kDtmfSize / 8];
    int32_t len = 0;
    const size_t n = r.bytes.read(
        [&] {
            len = r.dtmfLen.load(std::memory_order_acquire);
            return r.dtmf.load_text_words(words);
        },
        version);
    if (len <= 0) return;
    if (len > kDtmfSize) len = kDtmfSize;
    for (size_t i = n / 8 + 1; i < kDtmfSize / 8; ++i) words[i] = 0;
    copyWords(out, words, static_cast<size_t>(len));
}

void readSn(const ChRecord &r, unsigned char out[kSnSize]) {
    r.bytes.read([&] { r.sn.load(out); });
}

void writeSn(ChRecord &r, const unsigned char in[kSnSize]) {
    r.bytes.write_begin();
    r.sn.store(in);
    r.bytes.write_end();
}

void setLastErr(const char *text) {
    unsigned char buf[kLastErrSize] = {};
    size_t n = 0;
    while (n < kLastErrSize - 1 && text[n] != 0) ++n;
    std::memcpy(buf, text, n);
    lastErr.lock.write_begin();
    lastErr.text.store(buf);
    lastErr.lock.write_end();
}

void readLastErr(char out[kLastErrSize]) {
    unsigned char buf[kLastErrSize];
    // The text is stored zero-padded, so the words after its end need not be
    // read; they are zero.
    const size_t n = lastErr.lock.read([&] { return lastErr.text.load_text(buf); });
    std::memset(buf + n, 0, kLastErrSize - n);
    buf[kLastErrSize - 1] = 0;
    std::memcpy(out, buf, kLastErrSize);
}

size_t copyLastErr(char *out, uint32_t *version) {
    uint64_t words[kLastErrSize / 8];
    size_t n = lastErr.lock.read([&] { return lastErr.text.load_text_words(words); }, version);
    // As readLastErr: the last byte always ends the text.
    if (n > kLastErrSize - 1) n = kLastErrSize - 1;
    copyWords(out, words, n);
    return n;
}

}  // namespace kivo
