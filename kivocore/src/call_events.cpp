#include "call_events.hpp"

#include <atomic>
#include <cstring>
#include <thread>

#include "channel_table.hpp"
#include "event_stream.hpp"
#include "phonic_ubox.h"
#include "seams.hpp"

namespace kivo::calls {
namespace {

enum class Phase { None, Offered, Answered, Dialled, OffHook };

// One line's call as the stream tells it. Only the driver's thread touches
// it; a dial or a start leaves its change in the mailboxes below, which the
// driver's thread takes up before its next event is derived.
struct Call {
    Phase phase;
    int32_t rings;
    uint32_t since;  // tick of the answer or the dial
    char number[KIVO_EVENT_TEXT_SIZE];
    size_t numberLen;
};

Call g_calls[kSlots];

// What kivo_dial and kivo_start leave for the driver's thread. Posters take
// turns through a flag the driver's thread never touches; the driver's
// thread reads a mailbox seqlock-style and skips one caught being written
// (that post then counts as coming after the event). version: odd while
// written, stepped by 2 per post. epoch: which start the dial came after.
constexpr int kNumberWords = KIVO_EVENT_TEXT_SIZE / 4;
struct DialMailbox {
    std::atomic<uint32_t> version{0};
    std::atomic<uint32_t> taken{0};  // the last version the driver's thread took up
    std::atomic<uint32_t> epoch{0};
    std::atomic<uint32_t> since{0};
    std::atomic<uint32_t> numberLen{0};
    std::atomic<uint32_t> number[kNumberWords] = {};
};
DialMailbox g_dials[kSlots];
std::atomic<uint32_t> g_resetEpoch{0};
std::atomic<bool> g_posting{false};
// The driver's thread's own: the start it last took up.
uint32_t g_epochTaken = 0;

void postBegin() {
    bool expected = false;
    for (int spins = 0; !g_posting.compare_exchange_weak(expected, true, std::memory_order_acquire,
                                                          std::memory_order_relaxed);
         ++spins) {
        expected = false;
        if (spins > 64) std::this_thread::yield();
    }
}

void postEnd() { g_posting.store(false, std::memory_order_release); }

size_t boundedLen(const char *text) {
    size_t n = 0;
    while (n < KIVO_EVENT_TEXT_SIZE - 1 && text[n] != 0)
        ++n;
    return n;
}

void startDialled(Call &c, uint32_t since, const char *digits, size_t len) {
    // Digits dialled during an answered call do not start another one.
    if (c.phase == Phase::Answered || c.phase == Phase::Dialled) return;
    c.phase = Phase::Dialled;
    c.since = since;
    c.numberLen = len;
    std::memset(c.number, 0, sizeof c.number);
    std::memcpy(c.number, digits, len);
}

// Driver's thread: takes up a start and a dial on line idx posted since its
// last event.
void takeUpPosts(int idx) {
    const uint32_t epoch = g_resetEpoch.load(std::memory_order_acquire);
    if (epoch != g_epochTaken) {
        for (auto &c : g_calls)
            c = Call{};
        g_epochTaken = epoch;
    }
    DialMailbox &m = g_dials[idx];
    const uint32_t v = m.version.load(std::memory_order_acquire);
    if (v == m.taken.load(std::memory_order_relaxed) || (v & 1) != 0) return;
    const uint32_t postEpoch = m.epoch.load(std::memory_order_acquire);
    const uint32_t since = m.since.load(std::memory_order_acquire);
    const uint32_t len = m.numberLen.load(std::memory_order_acquire);
    uint32_t words[kNumberWords];
    for (int i = 0; i < kNumberWords; ++i)
        words[i] = m.number[i].load(std::memory_order_acquire);
    if (m.version.load(std::memory_order_relaxed) != v) return;  // caught being written
    m.taken.store(v, std::memory_order_relaxed);
    // A dial before the last start went with the table.
    if (postEpoch != epoch || len >= KIVO_EVENT_TEXT_SIZE) return;
    char digits[KIVO_EVENT_TEXT_SIZE];
    std::memcpy(digits, words, sizeof digits);
    startDialled(g_calls[idx], since, digits, len);
}

// The records of one driver event, written in one claim. The call's data
// goes (like the table's) only after its last record is written.
struct Batch {
    // d[0] is kept for the driver's record, filled only when more follow
    // or it has a text; d[1] to d[n - 1] are the derived ones.
    stream::Draft d[stream::kMaxBatch];
    int n = 1;
    int endedCall = -1;

    void add(int32_t kind, int idx, int32_t uh, int32_t code, int32_t value, const char *text, size_t len) {
        stream::Draft &r = d[n++];
        r.kind = kind;
        r.ch = idx;
        r.uh = uh;
        r.code = code;
        r.value = value;
        r.text = text;
        r.textLen = len;
    }
    void addWithNumber(int32_t kind, int idx, int32_t uh, int32_t code, int32_t value) {
        const Call &c = g_calls[idx];
        add(kind, idx, uh, code, value, c.number, c.numberLen);
    }
};

// The line went back to idle (or away): a call still ringing was missed, one
// answered or dialled has ended.
void endCall(Batch &b, int idx, int32_t uh, int32_t code, uint32_t now) {
    const Call &c = g_calls[idx];
    if (c.phase == Phase::Offered)
        b.addWithNumber(KIVO_EVENT_CALL_MISSED, idx, uh, code, c.rings);
    else if (c.phase == Phase::Answered || c.phase == Phase::Dialled)
        b.addWithNumber(KIVO_EVENT_CALL_ENDED, idx, uh, code, static_cast<int32_t>(now - c.since));
    b.endedCall = idx;
}

void onCallerNumber(Batch &b, int idx, int32_t uh, const char *text) {
    Call &c = g_calls[idx];
    if (text == nullptr) text = "";
    c.numberLen = boundedLen(text);
    std::memset(c.number, 0, sizeof c.number);
    std::memcpy(c.number, text, c.numberLen);
    // Before the first ring the number waits for the offer; later it is news.
    if (c.phase != Phase::None && c.phase != Phase::OffHook)
        b.addWithNumber(KIVO_EVENT_CALLER_ID, idx, uh, PHONIC_UBOX_EV_CALLER_ID, 0);
}

void derive(Batch &b, int idx, int32_t uh, int32_t event, int32_t arg, const char *text, int32_t stateBefore,
            uint32_t now) {
    Call &c = g_calls[idx];
    switch (event) {
    case PHONIC_UBOX_EV_PLUG_IN:
        endCall(b, idx, uh, event, now);
        b.add(KIVO_EVENT_BOX_PLUGGED, idx, uh, event, 0, nullptr, 0);
        break;
    case PHONIC_UBOX_EV_UNPLUG:
        endCall(b, idx, uh, event, now);
        b.add(KIVO_EVENT_BOX_UNPLUGGED, idx, uh, event, 0, nullptr, 0);
        break;
    case PHONIC_UBOX_EV_AUDIO:
        if (arg >= PHONIC_UBOX_AUDIO_MIC_NOT_FOUND && arg <= PHONIC_UBOX_AUDIO_ALARM)
            b.add(KIVO_EVENT_BOX_ERROR, idx, uh, event, arg, nullptr, 0);
        break;
    case PHONIC_UBOX_EV_RESET:
        // The table hangs up an off-hook line and idles a broken one.
        if (stateBefore == kOffHook || stateBefore == kLineBroken) endCall(b, idx, uh, event, now);
        break;
    case PHONIC_UBOX_EV_RING:
        if (c.phase == Phase::None || c.phase == Phase::OffHook) {
            c.phase = Phase::Offered;
            c.rings = 1;
            b.addWithNumber(KIVO_EVENT_CALL_OFFERED, idx, uh, event, 1);
        } else {
            ++c.rings;
        }
        break;
    case PHONIC_UBOX_EV_OFF_HOOK:
        if (c.phase == Phase::Offered) {
            c.phase = Phase::Answered;
            c.since = now;
            b.addWithNumber(KIVO_EVENT_CALL_ANSWERED, idx, uh, event, c.rings);
        } else if (c.phase == Phase::None) {
            c.phase = Phase::OffHook;
        }
        break;
    case PHONIC_UBOX_EV_LINE_DOWN:
    case PHONIC_UBOX_EV_RING_STOP:
    case PHONIC_UBOX_EV_ON_HOOK: endCall(b, idx, uh, event, now); break;
    case PHONIC_UBOX_EV_CALLER_ID: onCallerNumber(b, idx, uh, text); break;
    case PHONIC_UBOX_EV_DEVICE_ERROR: b.add(KIVO_EVENT_BOX_ERROR, idx, uh, event, 0, nullptr, 0); break;
    default: break;
    }
}

// The events derive() has a case for. The others (and every event of a
// handle without a slot) leave their one record and touch no call state, so
// posts wait for the next event that may use them.
bool mayDerive(int32_t event) {
    switch (event) {
    case PHONIC_UBOX_EV_PLUG_IN:
    case PHONIC_UBOX_EV_UNPLUG:
    case PHONIC_UBOX_EV_AUDIO:
    case PHONIC_UBOX_EV_RESET:
    case PHONIC_UBOX_EV_RING:
    case PHONIC_UBOX_EV_OFF_HOOK:
    case PHONIC_UBOX_EV_LINE_DOWN:
    case PHONIC_UBOX_EV_RING_STOP:
    case PHONIC_UBOX_EV_CALLER_ID:
    case PHONIC_UBOX_EV_DEVICE_ERROR:
    case PHONIC_UBOX_EV_ON_HOOK: return true;
    default: return false;
    }
}

// An event that may derive records: its records go in one claim. Kept out
// of line, so the common one-record path does not pay for its frame.
__attribute__((noinline)) void onDerivingEvent(int idx, int32_t uh, int32_t event, intptr_t arg1,
                                               int32_t stateBefore, uint32_t now) {
    const bool slotted = idx >= 0 && idx < kSlots;
    int32_t value = static_cast<int32_t>(arg1);
    const char *text = nullptr;
    if (event == PHONIC_UBOX_EV_CALLER_ID) {
        text = reinterpret_cast<const char *>(arg1);
        value = 0;
    }
    Batch b;
    if (slotted) {
        takeUpPosts(idx);
        derive(b, idx, uh, event, value, text, stateBefore, now);
    }
    if (b.n == 1 && text == nullptr) {
        stream::append_one(KIVO_EVENT_DRIVER, idx, uh, event, value, now);
    } else {
        b.d[0] = stream::Draft{KIVO_EVENT_DRIVER, idx, uh, event, value, text, text ? boundedLen(text) : 0};
        stream::append(b.d, b.n, now);
    }
    if (b.endedCall >= 0) g_calls[b.endedCall] = Call{};
}

}  // namespace

void onDriverEvent(int idx, int32_t uh, int32_t event, intptr_t arg1, int32_t stateBefore) {
    if (!stream::enabled()) return;
    const uint32_t now = event_tick_ms();
    // Most events leave their one record and nothing else: it goes straight
    // to its slot.
    if (event == PHONIC_UBOX_EV_CALLER_ID || (idx >= 0 && idx < kSlots && mayDerive(event))) {
        onDerivingEvent(idx, uh, event, arg1, stateBefore, now);
        return;
    }
    int32_t value = static_cast<int32_t>(arg1);
    if (event == PHONIC_UBOX_EV_KEY_DOWN || event == PHONIC_UBOX_EV_KEY_UP) value = static_cast<int32_t>(arg1 & 0xFF);
    stream::append_one(KIVO_EVENT_DRIVER, idx, uh, event, value, now);
}

void onDial(int ch, int32_t uh, const char *digits, int32_t result) {
    if (!stream::enabled() || ch < 0 || ch >= kSlots) return;
    const uint32_t now = event_tick_ms();
    const size_t len = boundedLen(digits);
    postBegin();
    DialMailbox &m = g_dials[ch];
    const uint32_t v = m.version.load(std::memory_order_relaxed);
    // A dial the driver's thread has not taken up yet comes first: later
    // digits would not start another call.
    if (m.taken.load(std::memory_order_relaxed) == v ||
        m.epoch.load(std::memory_order_relaxed) != g_resetEpoch.load(std::memory_order_relaxed)) {
        uint32_t words[kNumberWords] = {};
        std::memcpy(words, digits, len);
        m.version.store(v + 1, std::memory_order_relaxed);
        m.epoch.store(g_resetEpoch.load(std::memory_order_relaxed), std::memory_order_release);
        m.since.store(now, std::memory_order_release);
        m.numberLen.store(static_cast<uint32_t>(len), std::memory_order_release);
        for (int i = 0; i < kNumberWords; ++i)
            m.number[i].store(words[i], std::memory_order_release);
        m.version.store(v + 2, std::memory_order_release);
    }
    postEnd();
    stream::Draft d;
    d.kind = KIVO_EVENT_CALL_DIALLED;
    d.ch = ch;
    d.uh = uh;
    d.code = 0;
    d.value = result;
    d.text = digits;
    d.textLen = len;
    stream::append_elsewhere(&d, 1, now);
}

void onTableReset() {
    postBegin();
    g_resetEpoch.store(g_resetEpoch.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    postEnd();
}

}  // namespace kivo::calls
