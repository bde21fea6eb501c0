// The event stream: a bounded ring of kivo_event records beside the channel
// table. Writers (the driver's thread, kivo_dial) enter one at a time with a
// flag only writers touch; readers keep their own position and never block a
// writer: each slot carries a stamp, and a reader that finds it changed knows
// the record was overwritten and reports the loss instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kivocore.h"

namespace kivo::stream {

constexpr uint32_t kRingSize = KIVO_EVENT_RING_SIZE;
constexpr int kWords = sizeof(kivo_event) / 4;
static_assert(sizeof(kivo_event) == 64, "record layout is part of the interface");

// One record in the making; filled on the writer's stack.
struct Draft {
    int32_t kind = 0, ch = -1, uh = 0, code = 0, value = 0;
    const char *text = nullptr;  // copied up to KIVO_EVENT_TEXT_SIZE - 1 bytes
    size_t textLen = 0;          // bytes of text to copy (before truncation)
};

// Writer side. Everything between enter() and leave() is one writer's; the
// call tracker keeps its state under the same entry.
void enter();
void leave();
// Appends one record (inside enter/leave); seq and tick are filled here.
void append(const Draft &d, uint32_t tick);
// Wakes waiting readers once per batch of appends (after leave()).
void publish();

// Reader side: see kivo_readEvents / kivo_waitEvents.
uint32_t head();
int32_t read(uint32_t *pos, kivo_event *out, int32_t max);
int32_t wait(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs);

// Off: events leave no record (benchmark baseline); on by default.
void set_enabled(bool on);
bool enabled();

}  // namespace kivo::stream
