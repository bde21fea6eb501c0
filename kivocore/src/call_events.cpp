#include "call_events.hpp"

#include <cstring>

#include "channel_table.hpp"
#include "event_stream.hpp"
#include "phonic_ubox.h"
#include "seams.hpp"

namespace kivo::calls {
namespace {

enum class Phase { None, Offered, Answered, Dialled, OffHook };

// One line's call as the stream tells it; only touched between
// stream::enter() and stream::leave().
struct Call {
    Phase phase;
    int32_t rings;
    uint32_t since;  // tick of the answer or the dial
    char number[KIVO_EVENT_TEXT_SIZE];
    size_t numberLen;
};

Call g_calls[kSlots];

size_t boundedLen(const char *text) {
    size_t n = 0;
    while (n < KIVO_EVENT_TEXT_SIZE - 1 && text[n] != 0)
        ++n;
    return n;
}

void emit(int32_t kind, int idx, int32_t uh, int32_t code, int32_t value, const char *text, size_t len, uint32_t now) {
    stream::Draft d;
    d.kind = kind;
    d.ch = idx;
    d.uh = uh;
    d.code = code;
    d.value = value;
    d.text = text;
    d.textLen = len;
    stream::append(d, now);
}

void emitWithNumber(int32_t kind, int idx, int32_t uh, int32_t code, int32_t value, uint32_t now) {
    const Call &c = g_calls[idx];
    emit(kind, idx, uh, code, value, c.number, c.numberLen, now);
}

// The line went back to idle (or away): a call still ringing was missed, one
// answered or dialled has ended. The call's data goes, like the table's.
void endCall(int idx, int32_t uh, int32_t code, uint32_t now) {
    Call &c = g_calls[idx];
    if (c.phase == Phase::Offered)
        emitWithNumber(KIVO_EVENT_CALL_MISSED, idx, uh, code, c.rings, now);
    else if (c.phase == Phase::Answered || c.phase == Phase::Dialled)
        emitWithNumber(KIVO_EVENT_CALL_ENDED, idx, uh, code, static_cast<int32_t>(now - c.since), now);
    c = Call{};
}

void onCallerNumber(int idx, int32_t uh, const char *text, uint32_t now) {
    Call &c = g_calls[idx];
    if (text == nullptr) text = "";
    c.numberLen = boundedLen(text);
    std::memset(c.number, 0, sizeof c.number);
    std::memcpy(c.number, text, c.numberLen);
    // Before the first ring the number waits for the offer; later it is news.
    if (c.phase != Phase::None && c.phase != Phase::OffHook)
        emitWithNumber(KIVO_EVENT_CALLER_ID, idx, uh, PHONIC_UBOX_EV_CALLER_ID, 0, now);
}

void derive(int idx, int32_t uh, int32_t event, int32_t arg, const char *text, int32_t stateBefore, uint32_t now) {
    Call &c = g_calls[idx];
    switch (event) {
    case PHONIC_UBOX_EV_PLUG_IN:
        endCall(idx, uh, event, now);
        emit(KIVO_EVENT_BOX_PLUGGED, idx, uh, event, 0, nullptr, 0, now);
        break;
    case PHONIC_UBOX_EV_UNPLUG:
        endCall(idx, uh, event, now);
        emit(KIVO_EVENT_BOX_UNPLUGGED, idx, uh, event, 0, nullptr, 0, now);
        break;
    case PHONIC_UBOX_EV_AUDIO:
        if (arg >= PHONIC_UBOX_AUDIO_MIC_NOT_FOUND && arg <= PHONIC_UBOX_AUDIO_ALARM)
            emit(KIVO_EVENT_BOX_ERROR, idx, uh, event, arg, nullptr, 0, now);
        break;
    case PHONIC_UBOX_EV_RESET:
        // The table hangs up an off-hook line and idles a broken one.
        if (stateBefore == kOffHook || stateBefore == kLineBroken) endCall(idx, uh, event, now);
        break;
    case PHONIC_UBOX_EV_RING:
        if (c.phase == Phase::None || c.phase == Phase::OffHook) {
            c.phase = Phase::Offered;
            c.rings = 1;
            emitWithNumber(KIVO_EVENT_CALL_OFFERED, idx, uh, event, 1, now);
        } else {
            ++c.rings;
        }
        break;
    case PHONIC_UBOX_EV_OFF_HOOK:
        if (c.phase == Phase::Offered) {
            c.phase = Phase::Answered;
            c.since = now;
            emitWithNumber(KIVO_EVENT_CALL_ANSWERED, idx, uh, event, c.rings, now);
        } else if (c.phase == Phase::None) {
            c.phase = Phase::OffHook;
        }
        break;
    case PHONIC_UBOX_EV_LINE_DOWN:
    case PHONIC_UBOX_EV_RING_STOP:
    case PHONIC_UBOX_EV_ON_HOOK: endCall(idx, uh, event, now); break;
    case PHONIC_UBOX_EV_CALLER_ID: onCallerNumber(idx, uh, text, now); break;
    case PHONIC_UBOX_EV_DEVICE_ERROR: emit(KIVO_EVENT_BOX_ERROR, idx, uh, event, 0, nullptr, 0, now); break;
    default: break;
    }
}

}  // namespace

void onDriverEvent(int idx, int32_t uh, int32_t event, intptr_t arg1, int32_t stateBefore) {
    if (!stream::enabled()) return;
    const uint32_t now = event_tick_ms();
    const char *text = nullptr;
    int32_t value = static_cast<int32_t>(arg1);
    if (event == PHONIC_UBOX_EV_CALLER_ID) {
        text = reinterpret_cast<const char *>(arg1);
        value = 0;
    } else if (event == PHONIC_UBOX_EV_KEY_DOWN || event == PHONIC_UBOX_EV_KEY_UP) {
        value = static_cast<int32_t>(arg1 & 0xFF);
    }
    stream::enter();
    emit(KIVO_EVENT_DRIVER, idx, uh, event, value, text, text ? boundedLen(text) : 0, now);
    if (idx >= 0 && idx < kSlots) derive(idx, uh, event, value, text, stateBefore, now);
    stream::leave();
    stream::publish();
}

void onDial(int ch, int32_t uh, const char *digits, int32_t result) {
    if (!stream::enabled() || ch < 0 || ch >= kSlots) return;
    const uint32_t now = event_tick_ms();
    stream::enter();
    Call &c = g_calls[ch];
    // Digits dialled during an answered call do not start another one.
    if (c.phase != Phase::Answered && c.phase != Phase::Dialled) {
        c.phase = Phase::Dialled;
        c.since = now;
        c.numberLen = boundedLen(digits);
        std::memset(c.number, 0, sizeof c.number);
        std::memcpy(c.number, digits, c.numberLen);
    }
    emit(KIVO_EVENT_CALL_DIALLED, ch, uh, 0, result, digits, boundedLen(digits), now);
    stream::leave();
    stream::publish();
}

void onTableReset() {
    stream::enter();
    for (auto &c : g_calls)
        c = Call{};
    stream::leave();
}

}  // namespace kivo::calls
