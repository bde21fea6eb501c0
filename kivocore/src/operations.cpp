// The channel operations the application polls and calls.
//
// An index outside 0..7 is answered without touching the table or the
// driver: status results give -1, values give their "nothing there" answer.
#include <cstdio>
#include <cstring>

#include "call_events.hpp"
#include "channel_table.hpp"
#include "engine.hpp"
#include "kivocore.h"
#include "seams.hpp"
#include "texts.hpp"

namespace kivo {
namespace {

// The index is not checked here, so callers do that first, with inTable or checkCh.
int32_t uhOf(int32_t ch) { return chTable[ch].uh.load(std::memory_order_acquire); }

}  // namespace

int32_t boxCnt() { return 1; }
int32_t getChType(int32_t) { return 51; }
// This and the two below load the same counter, so their answers agree unless it moves between the
// calls.
int32_t maxChCnt() { return curIdx.load(std::memory_order_acquire); }
int32_t getUsableCh() { return curIdx.load(std::memory_order_acquire); }
int32_t getChCnt() { return curIdx.load(std::memory_order_acquire); }

int32_t getChState(int32_t ch) {
    if (!inTable(ch)) return kUnplugged;
    return chTable[ch].state.load(std::memory_order_acquire);
}

// An alarm report also stores kDeviceError and so gives 402, while microphone and playback
// failures touch only astate and do not show here.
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
    // Digits and count go in one write section, as in onDtmfDigit: a digit arriving meanwhile is
    // either wiped with the rest or stored at position 0, never at the old count.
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

// readText checks capacity against the internal sizes, so a buffer sized by the header's macro
// must pass. The first two add one byte for the closing zero.
static_assert(KIVO_TEXT_CAPACITY(KIVO_TEXT_DTMF) == kDtmfSize + 1 &&
                  KIVO_TEXT_CAPACITY(KIVO_TEXT_CALLER_ID) == kCallerIdSize + 1 &&
                  KIVO_TEXT_CAPACITY(KIVO_TEXT_LAST_ERR) == kLastErrSize,
              "the header's capacities are the texts' sizes");

int32_t readText(int32_t kind, int32_t ch, uint32_t *version, char *buffer, int32_t capacity) {
    if (version == nullptr || buffer == nullptr) return -1;
    // The last error belongs to no channel, so ch is ignored and the text can be read after a
    // start that found no box.
    if (kind == KIVO_TEXT_LAST_ERR) {
        if (capacity < kLastErrSize) return -1;
        if (lastErr.lock.version() == *version) return KIVO_TEXT_UNCHANGED;
        const size_t n = copyLastErr(buffer, version);
        buffer[n] = 0;
        return static_cast<int32_t>(n);
    }
    if (kind != KIVO_TEXT_DTMF && kind != KIVO_TEXT_CALLER_ID) return -1;
    if (noChannel() || !inTable(ch)) return -1;
    const bool dtmf = kind == KIVO_TEXT_DTMF;
    const size_t size = dtmf ? kDtmfSize : kCallerIdSize;
    // A negative capacity is refused before the cast, which would turn -1 into a huge size. Equal
    // to size is too small as well, since a full text needs one more byte for its zero.
    if (capacity < 0 || static_cast<size_t>(capacity) <= size) return -1;
    const ChRecord &r = chTable[ch];
    // Digits and caller id share the record's version, so a change to one also makes the other be
    // copied again, perhaps with the same text.
    if (r.bytes.version() == *version) return KIVO_TEXT_UNCHANGED;
    // The text as the plain getter writes it, up to its first zero byte.
    char text[kDtmfSize > kCallerIdSize ? kDtmfSize : kCallerIdSize] = {};
    if (dtmf)
        copyDtmf(r, text, version);
    else
        copyCallerId(r, text, version);
    // A full text has no zero byte within size, hence the bounded search; n is then size, still
    // inside the checked capacity.
    const size_t n = strnlen(text, size);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t getSN(int32_t ch, char *buffer) {
    if (noChannel() || !inTable(ch) || buffer == nullptr) return -1;
    // Exactly kSnSize bytes are handed over, with no closing zero added; start adds its own before
    // printing.
    unsigned char sn[kSnSize];
    readSn(chTable[ch], sn);
    std::memcpy(buffer, sn, kSnSize);
    return 0;
}

// Returns the last stored reading without waiting for a new one, so the first poll may give an old
// value. Reports stop once polls are more than 10 s apart; onLineVoltage then clears volMonitor
// and the next poll switches them on again.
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
    // The channel is checked first, so a bad channel gives -100 even when digits is null.
    if (checkCh(ch) < 0) return -100;
    if (digits == nullptr) return -1;
    std::printf("\n dial ch=%d phone=%s", ch, digits);
    const int32_t uh = uhOf(ch);
    const int32_t result = driver().dial(uh, digits);
    // Recorded whatever the driver answered, with the same handle it was given.
    calls::onDial(ch, uh, digits, result);
    return result;
}

int32_t startRec(int32_t ch, const char *path, int32_t mode) {
    if (!inTable(ch) || path == nullptr) return -1;
    int32_t value;
    // Only these three override the configured mode, for this call alone: 6 passes 0, 7 passes 100
    // and -2 passes 1. Another value, 0 included, takes the channel's entry from start's third
    // list.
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
    // The driver gets just 0 or 1, so a flag of -5 goes out as 1.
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
