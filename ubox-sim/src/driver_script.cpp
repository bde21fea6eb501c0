// Script execution, status text and the control channel of the driver.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "control.hpp"
#include "driver.hpp"

namespace ubox {
namespace {

// Generation of the open that a script thread belongs to; its waits end when
// that open is closed, even if the close came before the wait began.
thread_local const uint64_t *t_script_generation = nullptr;

} // namespace

// Executes text commands against the simulated driver and formats its state as text. Lines come
// from a script file, the control channel or a direct call; run_line parses one and passes it to
// execute, which calls the driver's own methods. Those methods take mu_ themselves, so it must not
// be held when a command is executed. Pauses are tied to the generation of an open, so that
// closing the driver releases a waiting script and lets its thread be joined.
bool Driver::pause(int64_t ms) {
    std::unique_lock<std::mutex> lk(mu_);
    // A script thread compares with the generation it was started for, other callers with the
    // current one. If a script belongs to generation 2 and close has already made it 3, the wait
    // ends at once and returns false.
    const uint64_t gen = t_script_generation ? *t_script_generation : generation_;
    return !idle_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return generation_ != gen; });
}

std::string Driver::status_line_locked(int32_t handle, const ubox_sim_record &r) {
    std::ostringstream s;
    std::string sn = "-";
    const Box *box = open_ && boxes_.count(handle) ? boxes_.at(handle).get() : nullptr;
    if (box) {
        sn = box->setup.serial_fails ? "(fails)" : "";
        // Printable bytes from 0x21 to 0x7E are shown as they are and others as dots, which keeps
        // the sn field free of spaces. The bytes 'A', 0x20, '7' appear as "A.7".
        for (unsigned char c : box->setup.serial)
            if (!box->setup.serial_fails)
                sn += (c >= 0x21 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    s << handle << (box ? " present" : " absent") << " sn=" << sn << " dialled=\"" << r.dialled
      << "\" dial_count=" << r.dial_count << " recording=" << r.recording << " rec_path=\"" << r.rec_path
      << "\" rec_value=" << r.rec_value << " rec_start=" << r.rec_start_count << " rec_stop=" << r.rec_stop_count
      << " hookoff_vol=" << r.hookoff_vol << " set_vol=" << r.set_vol_count << " get_vol=" << r.get_vol_count
      << " agc=" << r.agc << " agc_count=" << r.agc_count << " voltage_reports=" << r.voltage_reports
      << " voltage_start=" << r.voltage_start_count << " voltage_stop=" << r.voltage_stop_count
      << " serial_reads=" << r.serial_reads << "\n";
    return s.str();
}

std::string Driver::status(std::optional<int32_t> handle) {
    std::lock_guard<std::mutex> lk(mu_);
    std::map<int32_t, ubox_sim_record> all;
    // Boxes are entered blank first and real records then replace them, so the list covers
    // untouched boxes as well as handles that were called without a box. The map puts the lines in
    // handle order.
    for (const auto &[h, box] : boxes_)
        all[h] = empty_record();
    for (const auto &[h, r] : records_)
        all[h] = r;
    std::string out = std::string("driver ") + (open_ ? "open" : "closed") + "\n";
    for (const auto &[h, r] : all)
        if (!handle || *handle == h)
            out += status_line_locked(h, r);
    return out;
}

bool Driver::execute(const Command &c, std::string &output, std::string &err) {
    auto need_open = [&](int r) {
        if (r != 0)
            err = "driver not open";
        return r == 0;
    };
    switch (c.op) {
    case Op::Nothing:
        return true;
    case Op::Wait:
        // A wait cut short by close is not an error here. Later waits of that script end at once,
        // while commands that raise events fail because the driver is stopping.
        pause(c.a);
        return true;
    case Op::WaitIdle:
        if (wait_idle(static_cast<int>(c.a)) != 0) {
            err = "wait-idle: time-out";
            return false;
        }
        return true;
    case Op::Raise:
        return need_open(raise(c.handle, c.event, static_cast<intptr_t>(c.a), nullptr));
    case Op::Ring:
        // The rings are queued up front with growing delays and the command returns without
        // waiting. A count of 3 and a spacing of 500 give delays of 0, 500 and 1000 ms; a count of
        // 0 queues nothing.
        for (int64_t i = 0; i < c.a; ++i)
            if (!need_open(raise(c.handle, PHONIC_UBOX_EV_RING, 0, nullptr, static_cast<int>(i * c.b))))
                return false;
        return true;
    case Op::CallerId:
        return need_open(raise(c.handle, PHONIC_UBOX_EV_CALLER_ID, 0, c.text.c_str()));
    case Op::Dtmf:
        for (char d : c.text) {
            // The character code itself is the argument, so '5' is sent as 53. Going through
            // unsigned char keeps codes above 127 from turning negative. Down is queued before up,
            // and the queue keeps that order.
            const intptr_t digit = static_cast<unsigned char>(d);
            if (!need_open(raise(c.handle, PHONIC_UBOX_EV_KEY_DOWN, digit, nullptr)) ||
                !need_open(raise(c.handle, PHONIC_UBOX_EV_KEY_UP, digit, nullptr)))
                return false;
        }
        return true;
    case Op::VoltageAuto:
        set_voltage(c.handle, static_cast<int32_t>(c.a), static_cast<int32_t>(c.b));
        return true;
    case Op::Result:
        set_result(static_cast<int>(c.a), static_cast<int32_t>(c.b));
        return true;
    case Op::ExpectDialled: {
        ubox_sim_record r;
        // The comparison is with everything dialled since the last reset, as far as it fitted the
        // record. A configured box that was never called compares as an empty string.
        if (get_record(c.handle, &r) != 0) {
            err = "expect-dialled: unknown box " + std::to_string(c.handle);
            return false;
        }
        if (c.text != r.dialled) {
            err = "expect-dialled: box " + std::to_string(c.handle) + " dialled \"" + r.dialled + "\", not \"" +
                  c.text + "\"";
            return false;
        }
        return true;
    }
    case Op::Status:
        output += status(c.has_handle ? std::optional<int32_t>(c.handle) : std::nullopt);
        return true;
    }
    return true;
}

bool Driver::run_line(const std::string &line, std::string &output, std::string &err) {
    Command c;
    // A line that fails to parse is never executed, and err then holds the parser's message.
    return parse_command(line, c, err) && execute(c, output, err);
}

bool Driver::run_file(const std::string &path, std::string &output, std::string &err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = path + ": cannot open";
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counting starts at 1 and the first failing line ends the run, giving an error such as
        // "path:3: driver not open". Output gathered from earlier lines stays in the caller's
        // string.
        ++n;
        std::string line_err;
        if (!run_line(line, output, line_err)) {
            err = path + ":" + std::to_string(n) + ": " + line_err;
            return false;
        }
    }
    return true;
}

void Driver::script_thread(std::string path, uint64_t generation) {
    // The pointer refers to this function's own parameter, which lives as long as the script runs.
    // It must be set before the first command so that pause picks the right generation.
    t_script_generation = &generation;
    std::string output, err;
    // A script cut short by close is no error worth reporting.
    if (!run_file(path, output, err) && !stopping())
        std::fprintf(stderr, "ubox-sim: %s\n", err.c_str());
    // Status text is collected and printed once the script has ended, including when it ended
    // early.
    if (!output.empty())
        std::fputs(output.c_str(), stdout);
}

void Driver::start_control() {
    const std::string address = control_address();
    if (address.empty())
        return;
    std::string err;
    auto server = start_control_server(
        address, [this](const std::string &line, std::string &out, std::string &e) { return run_line(line, out, e); },
        err);
    // Failing to start the channel does not fail the open: the message is printed, control_
    // becomes null and the driver works without it.
    if (!server)
        std::fprintf(stderr, "ubox-sim: no control channel: %s\n", err.c_str());
    control_ = std::move(server);
}

} // namespace ubox
