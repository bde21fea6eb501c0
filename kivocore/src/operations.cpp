// The channel operations the application polls and calls.
//
// An index outside 0..7 is answered without touching the table or the
// driver: status results give -1, values give their "nothing there" answer.
#include <cstdio>
#include <cstring>

#include "call_events.hpp"
#include "channel_table.hpp"
#include "engine.hpp"
#include "seams.hpp"
#include "texts.hpp"

namespace kivo {
namespace {

int32_t uhOf(int32_t ch) { return chTable[ch].uh.load(std::memory_order_acquire); }

}  // namespace

int32_t boxCnt() { return 1; }
int32_t getChType(int32_t) { return 51; }
int32_t maxChCnt() { return curIdx.load(std::memory_order_acquire); }
int32_t getUsableCh() { return curIdx.load(std::memory_order_acquire); }
int32_t getChCnt() { return curIdx.load(std::memory_order_acquire); }

int32_t getChState(int32_t ch) {
    if (!inTable(ch)) return kUnplugged;
    return chTable[ch].state.load(std::memory_order_acquire);
}

int32_t getChState2(int32_t ch) {
    if (noChannel() || !inTable(ch)) return 401;
    switch (chTable[ch].state.load(std::memory_order_acquire)) {
    case kUnplugged:
        return 401;
    case kIdle:
        return 0;
    case kOffHook:
        return 1;
    case kRinging:
        return 2;
    case kLineBroken:
        return 8;
    case kDeviceError:
        return 402;
    default:
        return 0;
    }
}

int32_t getRingCnt(int32_t ch) {
    if (!inTable(ch)) return 0;
    return chTable[ch].ringCnt.load(std::memory_order_acquire);
}

int32_t getDtmfLen(int32_t ch) {
    if (noChannel() || !inTable(ch)) return -1;
    return chTable[ch].dtmfLen.load(std::memory_order_acquire);
}

int32_t getDtmfStr(int32_t ch, char *buffer) {
    if (noChannel() || !inTable(ch) || buffer == nullptr) return -1;
    // strncpy with the digit count: up to the first zero byte, zeros after.
    copyDtmf(chTable[ch], buffer);
    return 0;
}

int32_t clearDtmfStr(int32_t ch) {
    if (noChannel() || !inTable(ch)) return -1;
    ChRecord &r = chTable[ch];
    r.bytes.write_begin();
    r.dtmf.clear();
    r.dtmfLen.store(0, std::memory_order_release);
    r.bytes.write_end();
    return 0;
}

int32_t getCallerId(int32_t ch, char *buffer) {
    if (noChannel() || !inTable(ch) || buffer == nullptr) return -1;
    copyCallerId(chTable[ch], buffer);
    return 0;
}

int32_t getSN(int32_t ch, char *buffer) {
    if (noChannel() || !inTable(ch) || buffer == nullptr) return -1;
    unsigned char sn[kSnSize];
    readSn(chTable[ch], sn);
    std::memcpy(buffer, sn, kSnSize);
    return 0;
}

int32_t getVol(int32_t ch) {
    if (!inTable(ch)) return 0;
    ChRecord &r = chTable[ch];
    // Stamped before switching on, so a report arriving right after the
    // switch never sees the stamp of an earlier, expired poll.
    r.volPollTick.store(tick_ms(), std::memory_order_release);
    // Switched on once, even when several callers poll at the same moment.
    if (r.volMonitor.exchange(1, std::memory_order_acq_rel) == 0) {
        std::printf(KIVO_T_VOLTAGE_START);
        driver().voltage_on(r.uh.load(std::memory_order_acquire));
    }
    return r.lineVol.load(std::memory_order_acquire);
}

int32_t dial(int32_t ch, const char *digits) {
    if (checkCh(ch) < 0) return -100;
    if (digits == nullptr) return -1;
    std::printf("\n dial ch=%d phone=%s", ch, digits);
    const int32_t uh = uhOf(ch);
    const int32_t result = driver().dial(uh, digits);
    calls::onDial(ch, uh, digits, result);
    return result;
}

int32_t startRec(int32_t ch, const char *path, int32_t mode) {
    if (!inTable(ch) || path == nullptr) return -1;
    int32_t value;
    if (mode == 6 || mode == 7 || mode == -2)
        value = recModeOf(mode);
    else
        value = chConfig[ch].recMode.load(std::memory_order_acquire);
    return driver().start_rec(uhOf(ch), path, value);
}

int32_t stopRec(int32_t ch) {
    if (!inTable(ch)) return -1;
    return driver().stop_rec(uhOf(ch));
}

int32_t closeAgc(int32_t ch, int32_t flag) {
    if (!inTable(ch)) return -1;
    return driver().agc(uhOf(ch), flag != 0 ? 1 : 0);
}

int32_t getHookoffVol(int32_t ch) {
    if (!inTable(ch)) return -1;
    return driver().get_hookoff_vol(uhOf(ch));
}

int32_t setHookoffVol(int32_t ch, int32_t volume) {
    if (noChannel() || !inTable(ch)) return -1;
    const int32_t uh = uhOf(ch);
    std::printf("\nset hookoff vol [%d][%d][%d]", ch, uh, volume);
    return driver().set_hookoff_vol(uh, volume);
}

}  // namespace kivo
