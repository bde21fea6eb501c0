#include "event_stream.hpp"

#include <cstring>
#include <thread>

#include "port.hpp"
#include "seams.hpp"

namespace kivo::stream {
namespace {

struct Slot {
    // 2n+1 while record n is written, 2n+2 once it is complete.
    std::atomic<uint32_t> stamp{0};
    std::atomic<uint32_t> words[kWords] = {};
};

Slot g_ring[kRingSize];
// Sequence number of the next record; also the word readers wait on.
std::atomic<uint32_t> g_head{0};
std::atomic<uint32_t> g_waiters{0};
std::atomic<bool> g_writing{false};
std::atomic<bool> g_enabled{true};

void copyOut(const Slot &s, kivo_event *out) {
    uint32_t w[kWords];
    for (int i = 0; i < kWords; ++i)
        w[i] = s.words[i].load(std::memory_order_acquire);
    std::memcpy(out, w, sizeof w);
}

kivo_event lostRecord(uint32_t from, uint32_t count, uint32_t tick) {
    kivo_event e{};
    e.seq = from;
    e.tick = tick;
    e.kind = KIVO_EVENT_LOST;
    e.ch = -1;
    e.value = static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count);
    return e;
}

}  // namespace

void enter() {
    bool expected = false;
    for (int spins = 0;
         !g_writing.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed);
         ++spins) {
        expected = false;
        if (spins > 64) std::this_thread::yield();
    }
}

void leave() { g_writing.store(false, std::memory_order_release); }

void append(const Draft &d, uint32_t tick) {
    const uint32_t n = g_head.load(std::memory_order_relaxed);
    kivo_event e{};
    e.seq = n;
    e.tick = tick;
    e.kind = d.kind;
    e.ch = d.ch;
    e.uh = d.uh;
    e.code = d.code;
    e.value = d.value;
    if (d.text != nullptr) {
        const size_t len = d.textLen < KIVO_EVENT_TEXT_SIZE - 1 ? d.textLen : KIVO_EVENT_TEXT_SIZE - 1;
        std::memcpy(e.text, d.text, len);
    }
    uint32_t w[kWords];
    std::memcpy(w, &e, sizeof w);
    Slot &s = g_ring[n % kRingSize];
    s.stamp.store(2 * n + 1, std::memory_order_relaxed);
    // The data words are release stores, so a reader that sees any of them
    // also sees the odd stamp above when it looks again.
    for (int i = 0; i < kWords; ++i)
        s.words[i].store(w[i], std::memory_order_release);
    s.stamp.store(2 * n + 2, std::memory_order_release);
    g_head.store(n + 1, std::memory_order_seq_cst);
}

void publish() {
    // Paired with the waiter's increment before it checks the head: either it
    // sees the new head or this sees the waiter. A wake never blocks.
    if (g_waiters.load(std::memory_order_seq_cst) != 0) port::wake_all(g_head);
}

uint32_t head() { return g_head.load(std::memory_order_acquire); }

int32_t read(uint32_t *pos, kivo_event *out, int32_t max) {
    if (pos == nullptr || out == nullptr || max < 1) return -1;
    uint32_t p = *pos;
    int32_t got = 0;
    while (got < max) {
        const uint32_t h = g_head.load(std::memory_order_acquire);
        const uint32_t behind = h - p;
        if (behind == 0) break;
        const Slot &s = g_ring[p % kRingSize];
        bool lost = behind > kRingSize;
        if (!lost) {
            const uint32_t s1 = s.stamp.load(std::memory_order_acquire);
            if (s1 == 2 * p + 2) {
                copyOut(s, &out[got]);
                lost = s.stamp.load(std::memory_order_relaxed) != s1;
            } else {
                lost = true;
            }
        }
        if (lost) {
            // Go on from the oldest record the writer cannot be overwriting yet.
            const uint32_t now = g_head.load(std::memory_order_acquire);
            const uint32_t resume = now >= kRingSize - 1 ? now - (kRingSize - 1) : 0;
            out[got++] = lostRecord(p, resume - p, kivo::tick_ms());
            p = resume;
            continue;
        }
        ++got;
        ++p;
    }
    *pos = p;
    return got;
}

int32_t wait(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs) {
    if (pos == nullptr || out == nullptr || max < 1 || timeoutMs < 0) return -1;
    const uint32_t start = port::tick_ms();
    for (;;) {
        const int32_t n = read(pos, out, max);
        if (n != 0) return n;
        const uint32_t spent = port::tick_ms() - start;
        if (spent >= static_cast<uint32_t>(timeoutMs)) return 0;
        g_waiters.fetch_add(1, std::memory_order_seq_cst);
        if (g_head.load(std::memory_order_seq_cst) == *pos)
            port::wait_while(g_head, *pos, static_cast<uint32_t>(timeoutMs) - spent);
        g_waiters.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void set_enabled(bool on) { g_enabled.store(on, std::memory_order_release); }
bool enabled() { return g_enabled.load(std::memory_order_acquire); }

}  // namespace kivo::stream
