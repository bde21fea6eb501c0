// kivo_start, kivo_close, kivo_getLastErr and the configuration lists.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "call_events.hpp"
#include "channel_table.hpp"
#include "engine.hpp"
#include "seams.hpp"
#include "texts.hpp"

namespace kivo {
namespace {

constexpr size_t kListSize = 256;

// Working copy of one list: at most 255 bytes, the rest of a longer list is
// not read.
struct ListCopy {
    char text[kListSize] = {};
    explicit ListCopy(const char *list) {
        if (list == nullptr) return;
        for (size_t i = 0; i < kListSize - 1 && list[i] != 0; ++i) text[i] = list[i];
    }
};

// strtok with ',' as the only delimiter, without hidden static state: runs of
// commas and commas at either end give no empty tokens.
char *nextToken(char *&cursor) {
    while (*cursor == ',') ++cursor;
    if (*cursor == 0) return nullptr;
    char *token = cursor;
    while (*cursor != 0 && *cursor != ',') ++cursor;
    if (*cursor == ',') *cursor++ = 0;
    return token;
}

// atoi: leading white space, optional sign, decimal digits; saturates
// instead of overflowing.
int32_t toInt(const char *s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

void failWith(const char *fmt, ...) {
    char msg[kLastErrSize] = {};
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    setLastErr(msg);
}

void waitForBoxes(int32_t sleep) {
    if (sleep > 0) {
        // Whole seconds, one at a time, so no product can overflow.
        for (int32_t i = 0; i < sleep; ++i) sleep_ms(1000);
        return;
    }
    if (sleep == 0) return;
    for (int i = 0; i < 20; ++i) {
        sleep_ms(500);
        std::printf("\nopen work sleep %d", i);
        if (chTable[0].state.load(std::memory_order_acquire) == kIdle) {
            // The first box is idle; give the others a moment to follow.
            sleep_ms(1000);
            break;
        }
    }
}

int slotsInUse() {
    const int32_t n = curIdx.load(std::memory_order_acquire);
    return n < 0 ? 0 : n > kSlots ? kSlots : n;
}

}  // namespace

int32_t recModeOf(int32_t value) {
    switch (value) {
    case 6:
        return 0;
    case 7:
        return 100;
    case -2:
        return 1;
    default:
        return 0;
    }
}

int32_t parseConfigLists(const char *list1, const char *list2, const char *list3) {
    ListCopy names(list1), vols(list2), modes(list3);

    char *cursor = names.text;
    int count = 0;
    while (char *token = nextToken(cursor)) {
        std::printf("\ntoken=[%s]", token);
        ++count;
    }
    if (count == 0) return -1;

    // Values past the eighth are traced but have no entry to go to.
    cursor = vols.text;
    for (int k = 0; char *token = nextToken(cursor); ++k) {
        std::printf("\nvol token=[%s]", token);
        if (k < kSlots) chConfig[k].hookoffVol.store(toInt(token), std::memory_order_release);
    }
    cursor = modes.text;
    for (int k = 0; char *token = nextToken(cursor); ++k) {
        std::printf("\ncode token=[%s]", token);
        if (k < kSlots) chConfig[k].recMode.store(recModeOf(toInt(token)), std::memory_order_release);
    }
    return 0;
}

int32_t start(int32_t sleep, const char *list1, const char *list2, const char *list3) {
    resetTable();
    calls::onTableReset();
    if (parseConfigLists(list1, list2, list3) == -1) {
        setLastErr("config para error!");
        return -1;
    }

    const int32_t r = driver().open(&onDriverEvent, 0);
    std::printf("\nopen work sleep=%d r=%d state=%d astate=%d\n", sleep, r,
                chTable[0].state.load(std::memory_order_acquire), chTable[0].astate.load(std::memory_order_acquire));
    waitForBoxes(sleep);
    const int32_t count = curIdx.load(std::memory_order_acquire);
    std::printf("\nopen work sleep finished curIdx=%d r=%d state=%d astate=%d\n", count, r,
                chTable[0].state.load(std::memory_order_acquire), chTable[0].astate.load(std::memory_order_acquire));
    if (count == 0) {
        setLastErr("kivo device does not exist");
        return -1;
    }

    // Both passes read curIdx afresh, as boxes may still announce themselves.
    for (int j = 0; j < slotsInUse(); ++j) {
        ChRecord &rec = chTable[j];
        const int32_t state = rec.state.load(std::memory_order_acquire);
        if (state != kIdle && state != kLineBroken && state != kOffHook && state != kRinging) {
            failWith(KIVO_E_STATE, j, state);
            return -1;
        }
        const int32_t astate = rec.astate.load(std::memory_order_acquire);
        if (astate != kAudioOk) {
            failWith(KIVO_E_AUDIO, j, astate);
            return -1;
        }
        // The driver fills the record's serial; whatever it wrote stays, also
        // on failure.
        unsigned char sn[kSnSize + 1] = {};
        readSn(rec, sn);
        const int32_t rr = driver().read_sn(rec.uh.load(std::memory_order_acquire), 0, sn, kSnSize);
        writeSn(rec, sn);
        sn[kSnSize] = 0;
        std::printf("\nread idx=%d r=%d sn=[%s]\n", j, rr, reinterpret_cast<const char *>(sn));
        if (rr < 0) failWith("%d get sn error!", j);
    }

    for (int j = 0; j < slotsInUse(); ++j) {
        std::printf("\nb4 set,read hookoff vol idx=%d vol=%d\n", j, getHookoffVol(j));
        const int32_t vol = chConfig[j].hookoffVol.load(std::memory_order_acquire);
        const int32_t sr = setHookoffVol(j, vol);
        std::printf("\nset hookoff vol r=%d idx=%d vol=%d\n", sr, j, vol);

        const ChRecord &rec = chTable[j];
        const int32_t state = rec.state.load(std::memory_order_acquire);
        const char *fault = nullptr;
        if (state == kUnplugged)
            fault = KIVO_E_UNPLUGGED;
        else if (state == kDeviceError)
            fault = KIVO_E_DEVICE;
        else if (rec.astate.load(std::memory_order_acquire) == kAlarm)
            fault = KIVO_E_FAULT;
        if (fault != nullptr) {
            failWith(fault, j);
            char msg[kLastErrSize];
            readLastErr(msg);
            std::printf("\n%s", msg);
            return -1;
        }
    }
    return 0;
}

int32_t close() {
    std::printf("\nKivo close...");
    driver().close();
    return 0;
}

int32_t getLastErr(char *buffer) {
    if (buffer == nullptr) return 0;
    copyLastErr(buffer);
    return 0;
}

}  // namespace kivo
