// Box configuration of the simulated driver and its text form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ubox_sim.h"

namespace ubox {

struct BoxSpec {
    int32_t handle = 0;
    std::array<unsigned char, 8> serial{};
    bool serial_fails = false;
    bool alarm = false;
    int32_t announce_delay_ms = 0;
    int32_t voltage = 48;            // value of the periodic line-voltage report
    int32_t voltage_period_ms = 200; // 0: no automatic reports
};

// Two boxes, handles 101 and 102, serials "SN000101" and "SN000102".
std::vector<BoxSpec> default_boxes();

// Checks a box list: at most UBOX_SIM_MAX_BOXES boxes, no handle twice.
bool valid_boxes(const std::vector<BoxSpec> &boxes, std::string &err);

// Parses the text form, e.g. "101:sn=AB12CD34,delay=500;102:sn=fail;103:alarm".
// An empty (or blank) text is a valid list of no boxes.
bool parse_boxes(std::string_view text, std::vector<BoxSpec> &out, std::string &err);

BoxSpec from_public(const ubox_sim_box &box);

// Strict decimal integer in [lo, hi]; no blanks, no trailing characters.
bool parse_int(std::string_view s, int64_t lo, int64_t hi, int64_t &out);

} // namespace ubox
