#include "event_stream.hpp"

#include <cstring>
#include <thread>

#include "port.hpp"
#include "seams.hpp"

namespace kivo::stream {
namespace {

// Record n lives in slot n % kRingSize: its fixed fields with the slot's
// stamp (2n+1 while it is written, 2n+2 once complete) in half a cache line,
// its text apart, written only when there is one. Most records have no text,
// so an event touches half a line of the ring.
struct alignas(32) Slot {
    std::atomic<uint32_t> stamp{0};
    std::atomic<uint32_t> tick{0};
    std::atomic<int32_t> kind{0}, ch{0}, uh{0}, code{0}, value{0};
    std::atomic<uint32_t> textLen{0};
};
static_assert(sizeof(Slot) == 32, "two slots to a cache line");
constexpr int kTextWords = KIVO_EVENT_TEXT_SIZE / 8;
struct alignas(32) Text {
    std::atomic<uint64_t> words[kTextWords];
};

Slot g_ring[kRingSize];
Text g_text[kRingSize];
// Number of the next record to be claimed; also the word readers wait on.
// The head and the flag of the driver's thread share a cache line, which
// that thread writes on every event; readers bump the waiter count when they
// go to sleep, other writers their count: each on a line of its own.
alignas(64) std::atomic<uint32_t> g_head{0};
std::atomic<uint32_t> g_driverClaiming{0};
alignas(64) std::atomic<uint32_t> g_waiters{0};
// Where the process-wide barrier is missing, other writers count as present
// for good, which keeps the driver's thread on the locked claim.
const bool g_barrierReady = port::process_barrier_ready();
alignas(64) std::atomic<uint32_t> g_otherWriters{g_barrierReady ? 0u : 1u};

// Where the stamp of a slot puts it for record p.
enum class SlotState { Older, Writing, Complete, Newer };
SlotState stateFor(uint32_t stamp, uint32_t p) {
    const auto d = static_cast<int32_t>(stamp - (2 * p + 2));
    if (d == 0) return SlotState::Complete;
    if (d == -1) return SlotState::Writing;
    return d < 0 ? SlotState::Older : SlotState::Newer;
}

// Stores one record's fixed fields into slot n's place and returns the
// slot, stamped odd: the caller adds the text if any, then completes it. The fields are release stores (plain stores on x86), so a
// reader that sees any of them also sees the odd stamp before them when it
// looks again.
Slot &beginSlot(uint32_t n, uint32_t tick, int32_t kind, int32_t ch, int32_t uh, int32_t code, int32_t value,
                uint32_t textLen) {
    Slot &s = g_ring[n % kRingSize];
    s.stamp.store(2 * n + 1, std::memory_order_relaxed);
    s.tick.store(tick, std::memory_order_release);
    s.kind.store(kind, std::memory_order_release);
    s.ch.store(ch, std::memory_order_release);
    s.uh.store(uh, std::memory_order_release);
    s.code.store(code, std::memory_order_release);
    s.value.store(value, std::memory_order_release);
    s.textLen.store(textLen, std::memory_order_release);
    return s;
}

void completeSlot(Slot &s, uint32_t n) {
    s.stamp.store(2 * n + 2, std::memory_order_release);
    // The next record's place, fetched for writing while the caller goes on.
    __builtin_prefetch(&g_ring[(n + 1) % kRingSize], 1);
}

void writeSlot(uint32_t n, uint32_t tick, const Draft &d) {
    size_t len = 0;
    if (d.text != nullptr) len = d.textLen < KIVO_EVENT_TEXT_SIZE - 1 ? d.textLen : KIVO_EVENT_TEXT_SIZE - 1;
    Slot &s = beginSlot(n, tick, d.kind, d.ch, d.uh, d.code, d.value, static_cast<uint32_t>(len));
    if (len > 0) {
        uint64_t w[kTextWords] = {};
        std::memcpy(w, d.text, len);
        Text &t = g_text[n % kRingSize];
        for (int i = 0; i < kTextWords; ++i)
            t.words[i].store(w[i], std::memory_order_release);
    }
    completeSlot(s, n);
}

// The locked claim, the one read-modify-write of a writer. Being
// sequentially consistent, it pairs with a waiter's increment before the
// waiter checks the head: either the waiter sees the claim and does not
// sleep, or the writer sees the waiter (wake set) and wakes it once the
// records are complete.
uint32_t lockedClaim(uint32_t count, bool *wake) {
    const uint32_t n = g_head.fetch_add(count, std::memory_order_seq_cst);
    *wake = g_waiters.load(std::memory_order_seq_cst) != 0;
    return n;
}

// The driver's thread claims with a plain load and store: a locked
// instruction would cost it about as much as the rest of the record. Two
// store-then-load orders it needs are left to the other side, which pays
// with a process-wide barrier (port::process_barrier) instead:
// - its flag, then the count of other writers: after an other writer's
//   barrier, either this thread sees that writer and takes the locked
//   claim, or the writer sees the flag and waits for the claim to end;
// - the head, then the waiter count: after a waiter's barrier, either the
//   waiter sees the new head and does not sleep, or this thread sees the
//   waiter and wakes it.
// The compiler fences keep the compiler from reordering what the barrier
// orders in the processor.
uint32_t claimOnDriverThread(uint32_t count, bool *wake) {
    g_driverClaiming.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_otherWriters.load(std::memory_order_acquire) != 0) {
        g_driverClaiming.store(0, std::memory_order_release);
        return lockedClaim(count, wake);
    }
    const uint32_t n = g_head.load(std::memory_order_relaxed);
    g_head.store(n + count, std::memory_order_release);
    g_driverClaiming.store(0, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *wake = g_waiters.load(std::memory_order_relaxed) != 0;
    return n;
}

// Any other thread: announced, then the barrier, then it waits out a plain
// claim of the driver's thread begun before the announcement could be seen.
uint32_t claimElsewhere(uint32_t count, bool *wake) {
    if (!g_barrierReady) return lockedClaim(count, wake);
    g_otherWriters.fetch_add(1, std::memory_order_seq_cst);
    port::process_barrier();
    for (int spins = 0; g_driverClaiming.load(std::memory_order_acquire) != 0; ++spins)
        if (spins > 64) std::this_thread::yield();
    const uint32_t n = lockedClaim(count, wake);
    g_otherWriters.fetch_sub(1, std::memory_order_release);
    return n;
}

void writeClaimed(uint32_t n, const Draft *drafts, int count, uint32_t tick, bool wake) {
    for (int i = 0; i < count; ++i)
        writeSlot(n + static_cast<uint32_t>(i), tick, drafts[i]);
    // A wake never blocks.
    if (wake) port::wake_all(g_head);
}

// Copies record p out of its slot; the caller checks the stamp around it.
void copyOut(const Slot &s, uint32_t p, kivo_event *out) {
    kivo_event e{};
    e.seq = p;
    e.tick = s.tick.load(std::memory_order_acquire);
    e.kind = s.kind.load(std::memory_order_acquire);
    e.ch = s.ch.load(std::memory_order_acquire);
    e.uh = s.uh.load(std::memory_order_acquire);
    e.code = s.code.load(std::memory_order_acquire);
    e.value = s.value.load(std::memory_order_acquire);
    if (s.textLen.load(std::memory_order_acquire) != 0) {
        const Text &t = g_text[p % kRingSize];
        uint64_t w[kTextWords];
        for (int i = 0; i < kTextWords; ++i)
            w[i] = t.words[i].load(std::memory_order_acquire);
        std::memcpy(e.text, w, sizeof w);
        e.text[KIVO_EVENT_TEXT_SIZE - 1] = 0;
    }
    *out = e;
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

void append(const Draft *drafts, int count, uint32_t tick) {
    bool wake = false;
    const uint32_t n = claimOnDriverThread(static_cast<uint32_t>(count), &wake);
    writeClaimed(n, drafts, count, tick, wake);
}

void append_elsewhere(const Draft *drafts, int count, uint32_t tick) {
    bool wake = false;
    const uint32_t n = claimElsewhere(static_cast<uint32_t>(count), &wake);
    writeClaimed(n, drafts, count, tick, wake);
}

void append_one(int32_t kind, int32_t ch, int32_t uh, int32_t code, int32_t value, uint32_t tick) {
    bool wake = false;
    const uint32_t n = claimOnDriverThread(1, &wake);
    completeSlot(beginSlot(n, tick, kind, ch, uh, code, value, 0), n);
    if (wake) port::wake_all(g_head);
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
        bool lost = behind > kRingSize;
        if (!lost) {
            const Slot &slot = g_ring[p % kRingSize];
            const uint32_t s1 = slot.stamp.load(std::memory_order_acquire);
            const SlotState st = stateFor(s1, p);
            // Claimed but not yet complete: the records from here on come
            // with a later read.
            if (st == SlotState::Older || st == SlotState::Writing) break;
            if (st == SlotState::Complete) {
                copyOut(slot, p, &out[got]);
                lost = slot.stamp.load(std::memory_order_relaxed) != s1;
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

// How many times a waiting reader that found nothing yields and looks again
// before it goes to sleep: some tens of microseconds.
constexpr int kLooksBeforeSleep = 32;

int32_t wait(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs) {
    if (pos == nullptr || out == nullptr || max < 1 || timeoutMs < 0) return -1;
    const uint32_t start = port::tick_ms();
    int looks = 0;
    for (;;) {
        const int32_t n = read(pos, out, max);
        if (n != 0) return n;
        const uint32_t spent = port::tick_ms() - start;
        if (spent >= static_cast<uint32_t>(timeoutMs)) return 0;
        // A record claimed but still being written is a few stores away: no
        // need to go to sleep (nor to pay the barrier) for it. And a reader
        // that keeps up with a busy driver looks again a few times before it
        // sleeps: each sleep costs the driver's thread the barrier's
        // interrupt and a wake-up, several times its event.
        if (g_head.load(std::memory_order_acquire) != *pos || ++looks <= kLooksBeforeSleep) {
            std::this_thread::yield();
            continue;
        }
        looks = 0;
        g_waiters.fetch_add(1, std::memory_order_seq_cst);
        // The half of the head-then-waiters order that the driver's thread
        // leaves to sleepers (see claimOnDriverThread).
        if (g_barrierReady) port::process_barrier();
        if (g_head.load(std::memory_order_seq_cst) == *pos)
            port::wait_while(g_head, *pos, static_cast<uint32_t>(timeoutMs) - spent);
        g_waiters.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void set_enabled(bool on) { detail::g_enabled.store(on, std::memory_order_release); }

}  // namespace kivo::stream
