/*
 * Turns one line of script text into a Command. The line is cut into blank-separated tokens, the
 * first of which is matched without regard to ASCII case, first against a table of plain box
 * events and then against a chain of named commands. A small parser object holds the tokens and
 * checks argument count, ranges and handles, writing a message on the first failure. The result is
 * built in a local Command and copied out only on success, so a refused line leaves the caller's
 * object unchanged.
 */
#include "script.hpp"

#include <vector>

#include "box_config.hpp"
#include "phonic_ubox.h"

namespace ubox {
namespace {

// The views point into the caller's text, so they are valid only while that text lives. No token
// is ever empty: trailing blanks end the scan with i equal to start, and nothing is pushed.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !blank(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Events raised by the commands that take only a box handle.
struct SimpleEvent {
    const char *name;
    int32_t event;
};
constexpr SimpleEvent kSimple[] = {
    {"plug", PHONIC_UBOX_EV_PLUG_IN},        {"unplug", PHONIC_UBOX_EV_UNPLUG},
    {"offhook", PHONIC_UBOX_EV_OFF_HOOK},    {"linedown", PHONIC_UBOX_EV_LINE_DOWN},
    {"ringstop", PHONIC_UBOX_EV_RING_STOP},  {"reset", PHONIC_UBOX_EV_RESET},
    {"error", PHONIC_UBOX_EV_DEVICE_ERROR},  {"onhook", PHONIC_UBOX_EV_ON_HOOK},
};

bool valid_digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        const bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
        if (!ok)
            return false;
    }
    return true;
}

class Parser {
public:
    // Takes its own copy of the tokens, because parse_command still needs the first one for its
    // unknown-command message.
    Parser(std::vector<std::string_view> t, std::string &err) : t_(std::move(t)), err_(err) {}

    bool count(size_t min, size_t max) {
        // Arguments exclude the command name. At least one token must exist, or the unsigned
        // subtraction would wrap; parse_command returns early on an empty list.
        const size_t n = t_.size() - 1;
        if (n < min || n > max) {
            err_ = std::string(t_[0]) + ": expected " +
                   (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) +
                   " argument" + (max == 1 ? "" : "s");
            return false;
        }
        return true;
    }
    bool integer(size_t i, int64_t lo, int64_t hi, int64_t &out, const char *what) {
        if (parse_int(t_[i], lo, hi, out))
            return true;
        err_ = std::string(t_[0]) + ": bad " + what + " '" + std::string(t_[i]) + "'";
        return false;
    }
    // Any 32-bit value passes, negative ones included; whether such a box exists is not checked
    // here. The range limit makes the narrowing cast lossless.
    bool handle(size_t i, Command &c) {
        int64_t h = 0;
        if (!integer(i, INT32_MIN, INT32_MAX, h, "box handle"))
            return false;
        c.handle = static_cast<int32_t>(h);
        c.has_handle = true;
        return true;
    }
    bool has(size_t i) const { return t_.size() > i; }
    std::string_view at(size_t i) const { return t_[i]; }

private:
    std::vector<std::string_view> t_;
    std::string &err_;
};

} // namespace

bool parse_command(std::string_view line, Command &out, std::string &err) {
    auto t = tokens(line);
    Command c;
    // Only a '#' that starts the first token makes a comment, so "dtmf 101 #" still dials a hash.
    if (t.empty() || t[0][0] == '#') {
        out = c;
        return true;
    }
    std::string name(t[0]);
    for (char &ch : name)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    Parser p(t, err);
    bool ok = false;

    for (const auto &s : kSimple) {
        if (name == s.name) {
            c.op = Op::Raise;
            c.event = s.event;
            // The count check must come first: the && chain stops there, before handle reads a
            // token that may not exist. The branches below rely on the same order.
            ok = p.count(1, 1) && p.handle(1, c);
            if (ok)
                out = c;
            return ok;
        }
    }
    if (name == "wait") {
        c.op = Op::Wait;
        ok = p.count(1, 1) && p.integer(1, 0, 3600000, c.a, "time");
    } else if (name == "wait-idle") {
        c.op = Op::WaitIdle;
        // Stands when no time-out is given; "wait-idle 200" replaces it with 200.
        c.a = 5000;
        ok = p.count(0, 1) && (!p.has(1) || p.integer(1, 0, 3600000, c.a, "time-out"));
    } else if (name == "ring") {
        c.op = Op::Ring;
        c.a = 1;
        // Optional arguments are positional, so an interval needs a count before it: "ring 101 3
        // 2000" gives a = 3 and b = 2000, while "ring 101" gives one ring and b = 0.
        ok = p.count(1, 3) && p.handle(1, c) && (!p.has(2) || p.integer(2, 1, 1000, c.a, "count")) &&
             (!p.has(3) || p.integer(3, 0, 600000, c.b, "interval"));
    } else if (name == "cid") {
        c.op = Op::CallerId;
        ok = p.count(2, 2) && p.handle(1, c);
        // Copied into a string of its own, since the token is only a view of the line. A number
        // containing blanks is split into more tokens and fails the count.
        if (ok)
            c.text = std::string(p.at(2));
    } else if (name == "dtmf" || name == "expect-dialled") {
        c.op = name == "dtmf" ? Op::Dtmf : Op::ExpectDialled;
        ok = p.count(2, 2) && p.handle(1, c);
        // Only dtmf restricts its characters; expect-dialled takes any single token as text.
        if (ok && c.op == Op::Dtmf && !valid_digits(p.at(2))) {
            err = "dtmf: bad digits '" + std::string(p.at(2)) + "' (0-9 * # A-D)";
            ok = false;
        }
        if (ok)
            c.text = std::string(p.at(2));
    } else if (name == "audio") {
        c.op = Op::Raise;
        c.event = PHONIC_UBOX_EV_AUDIO;
        ok = p.count(2, 2) && p.handle(1, c) && p.integer(2, INT32_MIN, INT32_MAX, c.a, "sub-code");
    } else if (name == "voltage") {
        c.op = Op::Raise;
        c.event = PHONIC_UBOX_EV_VOLTAGE;
        ok = p.count(2, 2) && p.handle(1, c) && p.integer(2, INT32_MIN, INT32_MAX, c.a, "voltage");
    } else if (name == "voltage-auto") {
        c.op = Op::VoltageAuto;
        ok = p.count(3, 3) && p.handle(1, c) && p.integer(2, INT32_MIN, INT32_MAX, c.a, "voltage") &&
             p.integer(3, 0, 600000, c.b, "period");
    } else if (name == "event") {
        c.op = Op::Raise;
        int64_t code = 0;
        ok = p.count(2, 3) && p.handle(1, c) && p.integer(2, INT32_MIN, INT32_MAX, code, "event code");
        // Also runs after a failed parse, when code may still be 0; that does no harm because c is
        // then dropped.
        c.event = static_cast<int32_t>(code);
        if (ok && c.event == PHONIC_UBOX_EV_CALLER_ID) {
            // The engine reads this event's argument as the address of a
            // text: it always gets one, never a number typed here.
            c.op = Op::CallerId;
            c.text = p.has(3) ? std::string(p.at(3)) : std::string();
        } else if (ok && p.has(3)) {
            ok = p.integer(3, INT32_MIN, INT32_MAX, c.a, "event argument");
        }
    } else if (name == "result") {
        c.op = Op::Result;
        ok = p.count(2, 2) && p.integer(1, 1, 27, c.a, "ordinal") && p.integer(2, INT32_MIN, INT32_MAX, c.b, "result");
    } else if (name == "status") {
        c.op = Op::Status;
        // Without an argument has_handle stays false, which tells a plain "status" from "status
        // 0".
        ok = p.count(0, 1) && (!p.has(1) || p.handle(1, c));
    } else {
        err = "unknown command '" + std::string(t[0]) + "'";
        return false;
    }
    if (ok)
        out = c;
    return ok;
}

} // namespace ubox
