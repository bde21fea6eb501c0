// The driver's event callback: the only writer of line and device state.
#include <cstdio>
#include <cstring>

#include "call_events.hpp"
#include "channel_table.hpp"
#include "engine.hpp"
#include "phonic_ubox.h"
#include "seams.hpp"
#include "texts.hpp"

namespace kivo {
namespace {

void onAudioReport(int idx, ChRecord &r, int32_t sub) {
    switch (sub) {
    case PHONIC_UBOX_AUDIO_MIC_NOT_FOUND:
        std::printf(KIVO_T_MIC_NOT_FOUND);
        r.astate.store(kMicNotFound, std::memory_order_release);
        break;
    case PHONIC_UBOX_AUDIO_MIC_OPEN_FAILED:
        std::printf(KIVO_T_MIC_OPEN_FAILED);
        r.astate.store(kMicOpenFailed, std::memory_order_release);
        break;
    case PHONIC_UBOX_AUDIO_PLAYBACK_OPEN_FAILED:
        std::printf(KIVO_T_PLAYBACK_OPEN_FAILED);
        r.astate.store(kPlaybackOpenFailed, std::memory_order_release);
        break;
    case PHONIC_UBOX_AUDIO_ALARM:
        std::printf(KIVO_T_ALARM, idx);
        r.astate.store(kAlarm, std::memory_order_release);
        r.state.store(kDeviceError, std::memory_order_release);
        break;
    default:
        break;
    }
}

void onResetRequest(int idx, ChRecord &r) {
    switch (r.state.load(std::memory_order_acquire)) {
    case kUnplugged:
        std::printf(KIVO_T_RESET_UNPLUGGED, idx);
        break;
    case kRinging:
        std::printf(KIVO_T_RESET_RINGING);
        break;
    case kOffHook:
        // Same as an on-hook event.
        std::printf(KIVO_T_RESET_OFF_HOOK);
        resetChannel(idx, kIdle);
        std::printf(KIVO_T_ON_HOOK);
        break;
    case kLineBroken:
        std::printf(KIVO_T_RESET_LINE_BROKEN);
        resetChannel(idx, kIdle);
        break;
    default:
        break;
    }
}

void onLineVoltage(ChRecord &r, int32_t v) {
    const uint32_t t = tick_ms();
    if (v < 200) r.lineVol.store(v, std::memory_order_release);
    const uint32_t polled = r.volPollTick.load(std::memory_order_acquire);
    // Nobody polled for over 10 s: switch the reports off. The stamp stays,
    // so every later report repeats the stop until the next poll.
    if (polled != 0 && static_cast<int32_t>(t - polled) > 10000) {
        driver().voltage_off(r.uh.load(std::memory_order_acquire));
        r.volMonitor.store(0, std::memory_order_release);
        std::printf(KIVO_T_VOLTAGE_STOP);
    }
}

void onCallerId(ChRecord &r, const char *text) {
    if (text == nullptr) text = "";
    std::printf(KIVO_T_CALLER_ID, text);
    size_t n = 0;
    while (n < kCallerIdSize && text[n] != 0) ++n;
    // Bytes past the copied ones keep what they held, as the field is only
    // cleared by a channel reset.
    r.bytes.write_begin();
    for (size_t i = 0; i < n; ++i) r.callerId.set_byte(i, static_cast<unsigned char>(text[i]));
    r.bytes.write_end();
}

void onDtmfDigit(ChRecord &r, unsigned char digit) {
    std::printf("down %c\n", digit);
    // Stored and counted in one write section; the copy to print is taken
    // while no one else can change it.
    char shown[kDtmfSize + 1] = {};
    r.bytes.write_begin();
    const int32_t len = r.dtmfLen.load(std::memory_order_relaxed);
    const bool stored = len >= 0 && len < kDtmfSize;
    if (stored) {
        r.dtmf.set_byte(static_cast<size_t>(len), digit);
        r.dtmfLen.store(len + 1, std::memory_order_release);
        r.dtmf.load(reinterpret_cast<unsigned char *>(shown));
    }
    r.bytes.write_end();
    if (stored) std::printf("dtmf %s\n", shown);
}

void applyEvent(int idx, int32_t event, intptr_t arg1) {
    ChRecord &r = chTable[idx];
    const int32_t arg = static_cast<int32_t>(arg1);

    switch (event) {
    case PHONIC_UBOX_EV_PLUG_IN:
        std::printf(KIVO_T_PLUG_IN, idx, r.uh.load(std::memory_order_acquire));
        resetChannel(idx, kIdle);
        break;
    case PHONIC_UBOX_EV_UNPLUG:
        std::printf(KIVO_T_UNPLUG, idx);
        resetChannel(idx, kUnplugged);
        break;
    case PHONIC_UBOX_EV_AUDIO:
        onAudioReport(idx, r, arg);
        break;
    case PHONIC_UBOX_EV_RESET:
        onResetRequest(idx, r);
        break;
    case PHONIC_UBOX_EV_RING: {
        r.state.store(kRinging, std::memory_order_release);
        const int32_t rings = r.ringCnt.fetch_add(1, std::memory_order_acq_rel) + 1;
        std::printf(KIVO_T_RING, rings);
        break;
    }
    case PHONIC_UBOX_EV_OFF_HOOK:
        r.state.store(kOffHook, std::memory_order_release);
        std::printf(KIVO_T_OFF_HOOK);
        break;
    case PHONIC_UBOX_EV_LINE_DOWN:
        resetChannel(idx, kLineBroken);
        std::printf(KIVO_T_LINE_DOWN);
        break;
    case PHONIC_UBOX_EV_RING_STOP:
        resetChannel(idx, kIdle);
        std::printf(KIVO_T_RING_CANCEL, r.ringCnt.load(std::memory_order_acquire));
        break;
    case PHONIC_UBOX_EV_VOLTAGE:
        onLineVoltage(r, arg);
        break;
    case PHONIC_UBOX_EV_CALLER_ID:
        onCallerId(r, reinterpret_cast<const char *>(arg1));
        break;
    case PHONIC_UBOX_EV_KEY_DOWN:
        onDtmfDigit(r, static_cast<unsigned char>(arg1 & 0xFF));
        break;
    case PHONIC_UBOX_EV_KEY_UP:
        std::printf("up %c\n", static_cast<unsigned char>(arg1 & 0xFF));
        break;
    case PHONIC_UBOX_EV_DEVICE_ERROR:
        std::printf(KIVO_T_DEVICE_ERROR);
        r.state.store(kDeviceError, std::memory_order_release);
        break;
    case PHONIC_UBOX_EV_ON_HOOK:
        resetChannel(idx, kIdle);
        std::printf(KIVO_T_ON_HOOK);
        break;
    default:
        break;
    }
}

}  // namespace

void PHONIC_UBOX_CALL onDriverEvent(int32_t uh, int32_t event, intptr_t arg1, intptr_t, intptr_t) {
    int idx = findSlot(uh);
    if (idx < 0) idx = addSlot(uh);
    std::printf("\nevent=%d uh=%d idx=%d\n", event, uh, idx);
    // A ninth handle gets no slot: its events end with the line above (and
    // one stream record).
    int32_t before = 0;
    if (idx >= 0) {
        before = chTable[idx].state.load(std::memory_order_acquire);
        applyEvent(idx, event, arg1);
    }
    // The stream follows the table, so a reader that polls on an event
    // already sees its effect.
    calls::onDriverEvent(idx, uh, event, arg1, before);
}

}  // namespace kivo
