// The simulated driver: boxes, event queue and driver thread, call records.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "box_config.hpp"
#include "phonic_ubox.h"
#include "script.hpp"
#include "ubox_sim.h"
#include "wav_writer.hpp"

namespace ubox {

class ControlServer;

// A record as it stands before any call: all zero, gain flag -1.
ubox_sim_record empty_record();

class Driver {
public:
    static Driver &get();

    // Entry points.
    int32_t open(phonic_ubox_event_fn callback, int32_t options);
    int32_t close();
    int32_t start_recording(int32_t uh, const char *path, int32_t value);
    int32_t stop_recording(int32_t uh);
    int32_t read_volume(int32_t uh);
    int32_t voltage_reports(int32_t uh, bool on);
    int32_t dial(int32_t uh, const char *digits);
    int32_t gain_control(int32_t uh, int32_t on);
    int32_t read_serial(int32_t uh, int32_t zero, unsigned char *buffer, int32_t size);
    int32_t set_volume(int32_t uh, int32_t volume);

    // Control interface.
    int configure(std::vector<BoxSpec> boxes, std::string &err);
    // text may be null; otherwise arg1 becomes the address of a copy of it.
    int raise(int32_t handle, int32_t event, intptr_t arg1, const char *text, int delay_ms = 0);
    int wait_idle(int timeout_ms);
    bool run_line(const std::string &line, std::string &output, std::string &err);
    bool run_file(const std::string &path, std::string &output, std::string &err);
    bool execute(const Command &c, std::string &output, std::string &err);
    int get_record(int32_t handle, ubox_sim_record *out);
    void set_result(int ordinal, int32_t result);
    void reset();
    bool is_open();
    int set_voltage(int32_t handle, int32_t value, int32_t period_ms);
    std::string status(std::optional<int32_t> handle);

private:
    using Clock = std::chrono::steady_clock;

    struct Event {
        int32_t handle = 0;
        int32_t code = 0;
        intptr_t arg1 = 0;
        bool has_text = false;
        std::string text;
    };
    struct Box {
        BoxSpec setup;
        bool voltage_on = false;
        Clock::time_point next_voltage{};
        WavRecording recording;
    };

    Driver() = default;
    ubox_sim_record &record_locked(int32_t uh);
    Box *box_locked(int32_t uh);
    int32_t answer_locked(int ordinal, int32_t normal) const;
    void queue_locked(Event ev, Clock::time_point due);
    // Plug-in event (and alarm) of one box, its announce delay after now.
    void announce_locked(const BoxSpec &setup, Clock::time_point now);
    void driver_thread();
    void script_thread(std::string path, uint64_t generation);
    void start_control();
    // Waits ms, or less when the current open ends; false if it was cut short.
    bool pause(int64_t ms);
    bool stopping();
    std::string status_line_locked(int32_t handle, const ubox_sim_record &r);

    std::mutex mu_;
    std::condition_variable wake_;  // driver thread: queue changed or stop
    std::condition_variable idle_;  // wait_idle and pauses
    bool open_ = false;
    bool stopping_ = false;
    uint64_t generation_ = 0;       // counts closes; ends pauses of the open that closed
    phonic_ubox_event_fn callback_ = nullptr;
    bool in_callback_ = false;      // a queued event's callback is running
    std::map<std::pair<Clock::time_point, uint64_t>, Event> queue_;
    uint64_t seq_ = 0;
    std::optional<std::vector<BoxSpec>> configured_;
    std::map<int32_t, std::unique_ptr<Box>> boxes_; // boxes of the open driver
    std::vector<int32_t> box_order_;                // their handles in configuration order
    std::map<int32_t, ubox_sim_record> records_;
    std::map<int, int32_t> overrides_;
    std::map<int32_t, std::pair<int32_t, int32_t>> voltage_settings_; // handle -> value, period
    std::thread thread_;
    std::thread::id driver_id_; // id of thread_, readable under mu_
    std::thread script_;
    std::unique_ptr<ControlServer> control_;
    std::mutex lifecycle_mu_; // serialises open and close
};

} // namespace ubox
