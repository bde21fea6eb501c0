/*
 * Turns the text form of a box list into BoxSpec values and checks the result. Text is cut at ';'
 * into boxes, at the first ':' into handle and options, and at ',' into single options, with
 * blanks trimmed at each level. The pieces are views into the caller's text, so that text must
 * outlive the parse. Errors travel back as a false result with a message in err.
 */
#include "box_config.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace ubox {
namespace {

std::string_view trim(std::string_view s) {
    const char *blanks = " \t\r\n";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty input gives one empty part.
// Callers skip the empty ones themselves.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const auto pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos)
            break;
        start = pos + 1;
    }
    return parts;
}

// Without '=' the key is the whole option, and "alarm" is accepted in that form alone. A number
// that is malformed or out of range fails its branch condition and so ends in the general error at
// the bottom.
bool apply_option(BoxSpec &box, std::string_view opt, std::string &err) {
    const auto eq = opt.find('=');
    const std::string_view key = trim(opt.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : trim(opt.substr(eq + 1));
    const bool has_value = eq != std::string_view::npos;
    int64_t n = 0;
    if (key == "alarm" && !has_value) {
        box.alarm = true;
    } else if (key == "sn" && has_value) {
        if (value == "fail" || value == "failed") {
            box.serial_fails = true;
        } else if (value.empty() || value.size() > box.serial.size()) {
            err = "serial must have 1 to 8 characters: " + std::string(value);
            return false;
        } else {
            // Clears the serial made from the handle first, so a short one is padded with zero
            // bytes: "AB" leaves six zeros after it.
            box.serial.fill(0);
            std::copy(value.begin(), value.end(), box.serial.begin());
        }
    } else if (key == "delay" && has_value && parse_int(value, 0, 600000, n)) {
        box.announce_delay_ms = static_cast<int32_t>(n);
    } else if (key == "voltage" && has_value && parse_int(value, INT32_MIN, INT32_MAX, n)) {
        box.voltage = static_cast<int32_t>(n);
    } else if (key == "period" && has_value && parse_int(value, 0, 600000, n)) {
        box.voltage_period_ms = static_cast<int32_t>(n);
    } else {
        err = "bad box option '" + std::string(opt) + "'";
        return false;
    }
    return true;
}

} // namespace

// One leading sign is allowed, but a sign without digits is refused. out is written on success
// alone, so a caller's value survives a failure.
bool parse_int(std::string_view s, int64_t lo, int64_t hi, int64_t &out) {
    if (s.empty() || s.size() > 19)
        return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (neg)
        v = -v;
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

std::vector<BoxSpec> default_boxes() {
    std::vector<BoxSpec> boxes(2);
    boxes[0].handle = 101;
    boxes[1].handle = 102;
    // Copies exactly 8 characters; the serial array has no room for a terminating NUL.
    std::memcpy(boxes[0].serial.data(), "SN000101", 8);
    std::memcpy(boxes[1].serial.data(), "SN000102", 8);
    return boxes;
}

bool valid_boxes(const std::vector<BoxSpec> &boxes, std::string &err) {
    if (boxes.size() > static_cast<size_t>(UBOX_SIM_MAX_BOXES)) {
        err = "too many boxes";
        return false;
    }
    std::set<int32_t> seen;
    for (const auto &b : boxes) {
        // insert() reports false in its second member when the handle is already in the set.
        if (!seen.insert(b.handle).second) {
            err = "handle " + std::to_string(b.handle) + " given twice";
            return false;
        }
        if (b.announce_delay_ms < 0) {
            err = "negative announce delay";
            return false;
        }
    }
    return true;
}

// Works on a local list and moves it to out at the very end, so a failure leaves out as it was.
bool parse_boxes(std::string_view text, std::vector<BoxSpec> &out, std::string &err) {
    std::vector<BoxSpec> boxes;
    if (!trim(text).empty()) {
        for (std::string_view entry : split(text, ';')) {
            entry = trim(entry);
            if (entry.empty())
                continue; // tolerate "101;;102" and a trailing ';'
            const auto colon = entry.find(':');
            BoxSpec box;
            int64_t h = 0;
            // Without a colon, substr(0, npos) is the whole entry, so "101" is read as a plain
            // handle.
            if (!parse_int(trim(entry.substr(0, colon)), INT32_MIN, INT32_MAX, h)) {
                err = "bad box handle in '" + std::string(entry) + "'";
                return false;
            }
            box.handle = static_cast<int32_t>(h);
            // Unless told otherwise a box reads as "SN" + its handle, like the defaults.
            char sn[32];
            // Handle 101 gives "SN000101". The width is a minimum, so 1234567 gives the nine
            // characters "SN1234567", which the copy below cuts to "SN123456".
            std::snprintf(sn, sizeof sn, "SN%06lld", static_cast<long long>(h));
            std::copy_n(sn, std::min(std::strlen(sn), box.serial.size()), box.serial.begin());
            if (colon != std::string_view::npos) {
                for (std::string_view opt : split(entry.substr(colon + 1), ',')) {
                    if (trim(opt).empty())
                        continue;
                    if (!apply_option(box, trim(opt), err))
                        return false;
                }
            }
            boxes.push_back(box);
        }
    }
    // Runs after the options are applied, as the handles can be checked for duplicates once the
    // list is complete.
    if (!valid_boxes(boxes, err))
        return false;
    out = std::move(boxes);
    return true;
}

// The public struct has no voltage fields, so those keep the BoxSpec defaults of 48 every 200 ms.
BoxSpec from_public(const ubox_sim_box &box) {
    BoxSpec setup;
    setup.handle = box.handle;
    std::memcpy(setup.serial.data(), box.serial, setup.serial.size());
    setup.serial_fails = box.serial_fails != 0;
    setup.alarm = box.alarm != 0;
    setup.announce_delay_ms = box.announce_delay_ms;
    return setup;
}

} // namespace ubox
