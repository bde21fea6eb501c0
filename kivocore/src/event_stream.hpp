// The event stream: a bounded ring of kivo_event records beside the channel
// table. A writer claims its records' numbers and builds them in place: the
// driver's event thread with a plain load and store of the head, any other
// writer with one atomic increment. Readers keep their own position and
// never block a writer: each slot carries a stamp, so a reader tells a
// record not yet complete (it stops there) from one overwritten under it (a
// loss).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kivocore.h"

namespace kivo::stream {

constexpr uint32_t kRingSize = KIVO_EVENT_RING_SIZE;
static_assert(sizeof(kivo_event) == 64, "record layout is part of the interface");

// One record in the making; filled on the writer's stack (every field is
// set by the writer: a batch of them is left uninitialised on purpose).
struct Draft {
    int32_t kind, ch, uh, code, value;
    const char *text;  // copied up to KIVO_EVENT_TEXT_SIZE - 1 bytes, or nullptr
    size_t textLen;    // bytes of text to copy (before truncation)
};

// Writer side. Appends count records (at most kMaxBatch) under consecutive
// numbers; seq and tick are filled here, and waiting readers are woken when
// there are any. append and append_one are for the driver's event thread
// only (the driver calls its callback from one thread): they take no lock
// and never wait. Any other thread uses append_elsewhere, which may wait the
// few instructions of a claim the driver's thread is making.
constexpr int kMaxBatch = 4;
void append(const Draft *drafts, int count, uint32_t tick);
void append_elsewhere(const Draft *drafts, int count, uint32_t tick);
// The same as append for one record without text (most driver events): its
// fields go straight to their slot.
void append_one(int32_t kind, int32_t ch, int32_t uh, int32_t code, int32_t value, uint32_t tick);

// Reader side: see kivo_readEvents / kivo_waitEvents.
uint32_t head();
int32_t read(uint32_t *pos, kivo_event *out, int32_t max);
int32_t wait(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs);

// Off: events leave no record (benchmark baseline); on by default. Read
// on every event, so the flag is inline here.
namespace detail {
alignas(64) inline std::atomic<bool> g_enabled{true};
}
void set_enabled(bool on);
inline bool enabled() { return detail::g_enabled.load(std::memory_order_acquire); }

}  // namespace kivo::stream
