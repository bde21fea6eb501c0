// The driver's events with any arguments, in any order, from up to eleven
// handles, between calls of every kivo_* function on channels -1 to 8 and
// beyond. Checked against a plain model of the channel table: every answer,
// the bytes each call writes (exactly the documented ones, guards around
// them), which handle and arguments reach the driver, and that a ninth or
// later handle never takes a slot.
//
// Input: a list of operations, each an opcode byte followed by its operands
// (see LLVMFuzzerTestOneInput). The driver is a recording stand-in and the
// clock a counter the input moves, so every run is deterministic.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "channel_table.hpp"
#include "engine.hpp"
#include "fuzz_support.hpp"
#include "kivocore.h"
#include "seams.hpp"

namespace {

// ---- recording driver and clock --------------------------------------------

struct DriverCall {
    int count = 0;
    int32_t uh = 0, value = 0;
    std::string text;
};
struct Driver {
    DriverCall voltageOn, voltageOff, dial, startRec, stopRec, agc, getVol, setVol;
} g_driver;

constexpr int32_t kDialResult = 7, kRecResult = 11, kStopResult = 13, kAgcResult = 17, kVolResult = 19,
                  kSetVolResult = 23;

void record(DriverCall &c, int32_t uh, int32_t value = 0, const char *text = "") {
    ++c.count;
    c.uh = uh;
    c.value = value;
    c.text = text;
}

const kivo::DriverApi kFakeDriver = {
    [](phonic_ubox_event_fn, int32_t) PHONIC_UBOX_CALL -> int32_t { return 0; },
    []() PHONIC_UBOX_CALL -> int32_t { return 0; },
    [](int32_t uh, const char *path, int32_t value) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.startRec, uh, value, path);
        return kRecResult;
    },
    [](int32_t uh) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.stopRec, uh);
        return kStopResult;
    },
    [](int32_t uh) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.getVol, uh);
        return kVolResult;
    },
    [](int32_t uh) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.voltageOn, uh);
        return 0;
    },
    [](int32_t uh) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.voltageOff, uh);
        return 0;
    },
    [](int32_t uh, const char *digits) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.dial, uh, 0, digits);
        return kDialResult;
    },
    [](int32_t uh, int32_t on) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.agc, uh, on);
        return kAgcResult;
    },
    [](int32_t, int32_t, unsigned char *, int32_t) PHONIC_UBOX_CALL -> int32_t { return -1; },
    [](int32_t uh, int32_t volume) PHONIC_UBOX_CALL -> int32_t {
        record(g_driver.setVol, uh, volume);
        return kSetVolResult;
    },
};

uint32_t g_now = 0;

// ---- the model ---------------------------------------------------------------

// The documented state codes, written out here rather than taken from the
// engine, so a wrong code there would show.
enum : int32_t { kUnplugged = 0, kRinging = 2, kOffHook = 3, kLineBroken = 4, kDeviceError = 905, kIdle = 906 };

struct Line {
    int32_t uh = -1;
    int32_t state = kUnplugged;
    int32_t rings = 0;
    std::string dtmf;  // the digits as stored, zero bytes included
    std::array<unsigned char, 24> caller{};
    int32_t voltage = 0;
    uint32_t polled = 0;
    bool monitoring = false;

    void reset(int32_t to) {
        const int32_t keep = uh;
        *this = Line{};
        uh = keep;
        state = to;
    }
};

struct Model {
    std::array<Line, 8> lines;
    int used = 0;

    // The first slot holding uh (unused slots hold -1), else a new slot.
    int slotOf(int32_t uh) {
        for (int i = 0; i < 8; ++i)
            if (lines[i].uh == uh) return i;
        if (used == 8) return -1;
        lines[used].uh = uh;
        return used++;
    }

    // True when the event switches the voltage reports off.
    bool event(int32_t uh, int32_t code, int32_t arg, const std::string &text) {
        const int i = slotOf(uh);
        if (i < 0) return false;
        Line &l = lines[i];
        switch (code) {
        case 1: case 15: case 30: l.reset(kIdle); break;
        case 2: l.reset(kUnplugged); break;
        case 3:
            if (arg == 4) l.state = kDeviceError;  // alarm; the other reports change no state
            break;
        case 10:
            if (l.state == kOffHook || l.state == kLineBroken) l.reset(kIdle);
            break;
        case 11: l.state = kRinging; ++l.rings; break;
        case 12: l.state = kOffHook; break;
        case 13: l.reset(kLineBroken); break;
        case 16:
            if (arg < 200) l.voltage = arg;
            if (l.polled != 0 && static_cast<int32_t>(g_now - l.polled) > 10000) {
                l.monitoring = false;
                return true;
            }
            break;
        case 21:
            for (std::size_t k = 0; k < text.size() && k < l.caller.size(); ++k)
                l.caller[k] = static_cast<unsigned char>(text[k]);
            break;
        case 22:
            if (l.dtmf.size() < 32) l.dtmf += static_cast<char>(arg & 0xFF);
            break;
        case 24: l.state = kDeviceError; break;
        default: break;
        }
        return false;
    }
};

Model g_model;

bool inTable(int32_t ch) { return ch >= 0 && ch < 8; }

// ---- operands ------------------------------------------------------------------

int32_t handleOf(fuzz::Input &in) {
    const uint8_t b = in.byte();
    // Mostly eleven box handles, so the table fills and overflows; now and
    // then any 32-bit value (-1, 0, the extremes).
    if (b < 0xF0) return 100 + b % 11;
    return static_cast<int32_t>(in.u32());
}

int32_t eventOf(fuzz::Input &in) {
    static const int32_t kCodes[] = {1, 2, 3, 10, 11, 12, 13, 15, 16, 21, 22, 23, 24, 30};
    const uint8_t b = in.byte();
    if (b < 0xF0) return kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
    return static_cast<int32_t>(in.u32());
}

int32_t channelOf(fuzz::Input &in) {
    const uint8_t b = in.byte();
    if (b < 0xF0) return static_cast<int32_t>(b % 10) - 1;  // -1 .. 8
    return static_cast<int32_t>(in.u32());
}

// ---- the calls -------------------------------------------------------------------

void checkCounts() {
    FUZZ_CHECK(kivo_maxChCnt() == g_model.used);
    FUZZ_CHECK(kivo_getUsableCh() == g_model.used);
    FUZZ_CHECK(kivo_getChCnt() == g_model.used);
    FUZZ_CHECK(kivo_boxCnt() == 1);
}

void checkState(int32_t ch) {
    const bool in = inTable(ch);
    const Line *l = in ? &g_model.lines[static_cast<std::size_t>(ch)] : nullptr;
    FUZZ_CHECK(kivo_getChState(ch) == (in ? l->state : 0));
    FUZZ_CHECK(kivo_getRingCnt(ch) == (in ? l->rings : 0));
    int32_t state2 = 401;
    if (in && g_model.used > 0) {
        switch (l->state) {
        case kUnplugged: state2 = 401; break;
        case kOffHook: state2 = 1; break;
        case kRinging: state2 = 2; break;
        case kLineBroken: state2 = 8; break;
        case kDeviceError: state2 = 402; break;
        default: state2 = 0; break;
        }
    }
    FUZZ_CHECK(kivo_getChState2(ch) == state2);
}

void checkDtmf(int32_t ch) {
    const bool answered = inTable(ch) && g_model.used > 0;
    const std::string *digits = answered ? &g_model.lines[static_cast<std::size_t>(ch)].dtmf : nullptr;
    FUZZ_CHECK(kivo_getDtmfLen(ch) == (answered ? static_cast<int32_t>(digits->size()) : -1));
    fuzz::Guarded buffer(33, 0xAA);
    FUZZ_CHECK(kivo_getDtmfStr(ch, buffer.data()) == (answered ? 0 : -1));
    FUZZ_CHECK(buffer.guards_intact());
    // The digits up to the first zero byte, zeros for the rest of the count,
    // and nothing after the count.
    std::string want(33, '\xAA');
    if (answered) {
        const std::size_t cut = digits->find('\0');
        for (std::size_t k = 0; k < digits->size(); ++k) want[k] = k < cut ? (*digits)[k] : '\0';
    }
    FUZZ_CHECK(std::memcmp(buffer.data(), want.data(), 33) == 0);
}

void checkCallerId(int32_t ch) {
    const bool answered = inTable(ch) && g_model.used > 0;
    fuzz::Guarded buffer(25, 0xAA);
    FUZZ_CHECK(kivo_getCallerId(ch, buffer.data()) == (answered ? 0 : -1));
    FUZZ_CHECK(buffer.guards_intact());
    std::string want(25, '\xAA');
    if (answered) {
        const auto &caller = g_model.lines[static_cast<std::size_t>(ch)].caller;
        bool ended = false;
        for (std::size_t k = 0; k < 24; ++k) {
            ended = ended || caller[k] == 0;
            want[k] = ended ? '\0' : static_cast<char>(caller[k]);
        }
    }
    FUZZ_CHECK(std::memcmp(buffer.data(), want.data(), 25) == 0);
    fuzz::Guarded sn(8, 0xAA);
    FUZZ_CHECK(kivo_getSN(ch, sn.data()) == (answered ? 0 : -1));
    FUZZ_CHECK(sn.guards_intact());
    FUZZ_CHECK(std::memcmp(sn.data(), answered ? std::string(8, '\0').data() : std::string(8, '\xAA').data(), 8) == 0);
}

void checkClearDtmf(int32_t ch) {
    const bool answered = inTable(ch) && g_model.used > 0;
    FUZZ_CHECK(kivo_clearDtmfStr(ch) == (answered ? 0 : -1));
    if (answered) g_model.lines[static_cast<std::size_t>(ch)].dtmf.clear();
}

void checkVoltage(int32_t ch) {
    const Driver before = g_driver;
    if (!inTable(ch)) {
        FUZZ_CHECK(kivo_getVol(ch) == 0);
        FUZZ_CHECK(g_driver.voltageOn.count == before.voltageOn.count);
        return;
    }
    Line &l = g_model.lines[static_cast<std::size_t>(ch)];
    l.polled = g_now;
    const bool switchOn = !l.monitoring;
    l.monitoring = true;
    FUZZ_CHECK(kivo_getVol(ch) == l.voltage);
    FUZZ_CHECK(g_driver.voltageOn.count == before.voltageOn.count + (switchOn ? 1 : 0));
    if (switchOn) FUZZ_CHECK(g_driver.voltageOn.uh == l.uh);
}

// The result of a call the engine forwards, and whether it reached the driver
// (once, with the slot's handle) or was refused without reaching it.
bool forwarded(int32_t result, bool reached, int32_t driverResult, int32_t refused, const DriverCall &now,
               const DriverCall &before, int32_t uh) {
    FUZZ_CHECK(result == (reached ? driverResult : refused));
    FUZZ_CHECK(now.count == before.count + (reached ? 1 : 0));
    if (reached) FUZZ_CHECK(now.uh == uh);
    return reached;
}

// A driver call: the slot's handle and the arguments reach the driver and its
// result comes back, or the call is refused without reaching it.
void checkDriverCall(uint8_t which, int32_t ch, fuzz::Input &in) {
    const bool in_table = inTable(ch);
    const int32_t uh = in_table ? g_model.lines[static_cast<std::size_t>(ch)].uh : 0;
    const Driver before = g_driver;
    switch (which % 6) {
    case 0: {
        const std::string digits = fuzz::no_nul(in.field(0));
        if (forwarded(kivo_dial(ch, digits.c_str()), in_table && uh != -1, kDialResult, -100, g_driver.dial,
                      before.dial, uh))
            FUZZ_CHECK(g_driver.dial.text == digits);
        break;
    }
    case 1: {
        const int32_t mode = static_cast<int32_t>(in.byte()) - 3;  // -3 .. 252: 6, 7 and -2 included
        const int32_t value = mode == 6 ? 0 : mode == 7 ? 100 : mode == -2 ? 1 : 0;  // no start: configured 0
        if (forwarded(kivo_startRec(ch, "rec.wav", mode), in_table, kRecResult, -1, g_driver.startRec,
                      before.startRec, uh))
            FUZZ_CHECK(g_driver.startRec.value == value && g_driver.startRec.text == "rec.wav");
        break;
    }
    case 2:
        forwarded(kivo_stopRec(ch), in_table, kStopResult, -1, g_driver.stopRec, before.stopRec, uh);
        break;
    case 3: {
        const int32_t flag = static_cast<int32_t>(in.byte()) - 1;
        if (forwarded(kivo_closeAgc(ch, flag), in_table, kAgcResult, -1, g_driver.agc, before.agc, uh))
            FUZZ_CHECK(g_driver.agc.value == (flag != 0 ? 1 : 0));
        break;
    }
    case 4:
        forwarded(kivo_getHookoffVol(ch), in_table, kVolResult, -1, g_driver.getVol, before.getVol, uh);
        break;
    default: {
        const int32_t volume = static_cast<int32_t>(in.u32());
        if (forwarded(kivo_setHookoffVol(ch, volume), in_table && g_model.used > 0, kSetVolResult, -1,
                      g_driver.setVol, before.setVol, uh))
            FUZZ_CHECK(g_driver.setVol.value == volume);
        break;
    }
    }
}

void raiseEvent(fuzz::Input &in) {
    const int32_t uh = handleOf(in);
    const int32_t code = eventOf(in);
    const int32_t arg = static_cast<int32_t>(in.u32());
    // A caller number is a text of the driver's: any bytes, any length, ended
    // by its zero byte, in a block of exactly that size.
    std::string text;
    std::unique_ptr<char[]> block;
    if (code == 21) {
        text = fuzz::no_nul(in.field(0));
        block.reset(new char[text.size() + 1]);
        std::memcpy(block.get(), text.c_str(), text.size() + 1);
    }
    const Driver before = g_driver;
    const bool switchOff = g_model.event(uh, code, arg, text);
    kivo::onDriverEvent(uh, code, code == 21 ? reinterpret_cast<intptr_t>(block.get()) : arg, 0, 0);
    FUZZ_CHECK(g_driver.voltageOff.count == before.voltageOff.count + (switchOff ? 1 : 0));
    if (switchOff) FUZZ_CHECK(g_driver.voltageOff.uh == uh);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The engine's trace of every event would fill the log of a long run.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool ready = [] {
        kivo::seams::set_driver(&kFakeDriver);
        kivo::seams::set_clock([] { return g_now; }, [](uint32_t) {});
        return true;
    }();
    (void)ready;
    // The table as a start leaves it: no slot, every handle -1.
    kivo::resetTable();
    g_model = Model{};
    g_driver = Driver{};
    g_now = 1;

    fuzz::Input in(data, size);
    for (int ops = 0; in.left() > 0 && ops < 4096; ++ops) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0: case 1: case 2:
            raiseEvent(in);
            break;
        case 3: checkState(channelOf(in)); break;
        case 4: checkDtmf(channelOf(in)); break;
        case 5: {
            const int32_t ch = channelOf(in);
            if (op & 0x80) checkClearDtmf(ch); else checkCallerId(ch);
            break;
        }
        case 6: {
            const int32_t ch = channelOf(in);
            if (op & 0x80) checkVoltage(ch); else checkDriverCall(in.byte(), ch, in);
            break;
        }
        default:
            // The clock moves on: up to about 65 s at a time.
            g_now += static_cast<uint32_t>(in.byte()) << 8 | in.byte();
            break;
        }
        checkCounts();
    }
    for (int32_t ch = -1; ch <= 8; ++ch) {
        checkState(ch);
        checkDtmf(ch);
        checkCallerId(ch);
    }
    return 0;
}
