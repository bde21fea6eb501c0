// The script language: one command per line, whole-line '#' comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ubox {

enum class Op {
    Nothing,      // blank line or comment
    Wait,         // wait <ms>
    WaitIdle,     // wait-idle [timeout_ms]
    Raise,        // plug/unplug/offhook/onhook/linedown/ringstop/reset/error/audio/voltage/event
    Ring,         // ring <h> [count] [interval_ms]
    CallerId,     // cid <h> <number>
    Dtmf,         // dtmf <h> <digits>
    VoltageAuto,  // voltage-auto <h> <value> <period_ms>
    Result,       // result <ordinal> <value>
    ExpectDialled,// expect-dialled <h> <digits>
    Status,       // status [h]
};

struct Command {
    Op op = Op::Nothing;
    int32_t handle = 0;
    bool has_handle = false;
    int32_t event = 0; // Raise: event code
    int64_t a = 0;     // Raise: first event argument; Ring: count; VoltageAuto: value; Wait(-Idle): ms; Result: ordinal
    int64_t b = 0;     // Ring: interval; VoltageAuto: period; Result: value
    std::string text;  // CallerId number, Dtmf digits, ExpectDialled digits
};

// Parses one line; false with a message in err for a bad line.
bool parse_command(std::string_view line, Command &out, std::string &err);

} // namespace ubox
