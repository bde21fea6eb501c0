// Driver state, entry points and the driver thread.
#include "driver.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control.hpp"

namespace ubox {

// Simulates a telephone box driver: entry points note each call in a per-handle record and act on
// simulated boxes, while a driver thread delivers events to the client's callback. Opening builds
// the boxes and queues their announcements; raise adds further events, and the thread takes them
// in order of due time. The boxes, queue and records are shared under mu_, which callers of the
// methods ending in _locked must already hold. Records and result overrides outlive a close and
// last until reset, so they can be inspected after the driver has stopped.
ubox_sim_record empty_record() {
    ubox_sim_record r;
    std::memset(&r, 0, sizeof r);
    r.agc = -1;
    return r;
}

namespace {

// Appends text to a fixed NUL-terminated field, dropping what does not fit.
void append_field(char *field, size_t size, const char *text) {
    // Room is counted with the terminator. With size 8 and 5 characters in place, appending "1234"
    // copies min(4, 8 - 1 - 5) = 2 characters and puts the NUL at index 7.
    const size_t used = std::strlen(field);
    if (used + 1 >= size)
        return;
    const size_t n = std::min(std::strlen(text), size - 1 - used);
    std::memcpy(field + used, text, n);
    field[used + n] = '\0';
}

void set_field(char *field, size_t size, const char *text) {
    field[0] = '\0';
    append_field(field, size, text);
}

// A variable set to an empty string counts as unset, so callers have one null test for both cases.
const char *env(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

} // namespace

Driver &Driver::get() {
    // Never destroyed: the driver thread may outlive static destruction order
    // if a program exits without closing the driver.
    static Driver *d = new Driver;
    return *d;
}

// Creates the record on first use, even for a handle that has no box, so calls with a wrong handle
// or on a closed driver are counted too. The reference survives later insertions into the map, but
// must not be used after mu_ is released.
ubox_sim_record &Driver::record_locked(int32_t uh) {
    auto it = records_.find(uh);
    if (it == records_.end())
        it = records_.emplace(uh, empty_record()).first;
    return it->second;
}

// Gives null both for an unknown handle and for a closed driver, which lets entry points treat the
// two alike. The pointer is good only while mu_ is held, since close destroys the boxes.
Driver::Box *Driver::box_locked(int32_t uh) {
    if (!open_)
        return nullptr;
    auto it = boxes_.find(uh);
    return it == boxes_.end() ? nullptr : it->second.get();
}

// An override replaces just the returned number; the call's counters and effects have already
// happened. After set_result(8, -5), for example, stop_recording still finishes the recording but
// returns -5.
int32_t Driver::answer_locked(int ordinal, int32_t normal) const {
    auto it = overrides_.find(ordinal);
    return it == overrides_.end() ? normal : it->second;
}

void Driver::queue_locked(Event ev, Clock::time_point due) {
    // The sequence number breaks ties between equal due times, so events due at the same instant
    // come out in the order they were queued. The wake-up lets a sleeping driver thread notice an
    // event earlier than the one it waits for.
    queue_.emplace(std::make_pair(due, seq_++), std::move(ev));
    wake_.notify_all();
}

void Driver::announce_locked(const BoxSpec &setup, Clock::time_point now) {
    const auto due = now + std::chrono::milliseconds(setup.announce_delay_ms);
    // Both events share one due time, so queueing the plug-in first is what makes it arrive before
    // the alarm.
    queue_locked(Event{setup.handle, PHONIC_UBOX_EV_PLUG_IN, 0, false, {}}, due);
    if (setup.alarm)
        queue_locked(Event{setup.handle, PHONIC_UBOX_EV_AUDIO, PHONIC_UBOX_AUDIO_ALARM, false, {}}, due);
}

// ---- entry points -------------------------------------------------------

int32_t Driver::open(phonic_ubox_event_fn callback, int32_t /*options*/) {
    // Taken before mu_ and held to the end, so a close cannot interleave with a half-finished
    // open. The same order, lifecycle_mu_ then mu_, is used in close and must be kept.
    std::lock_guard<std::mutex> life(lifecycle_mu_);
    std::string script_path;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (open_) {
            // Open again without a close (an engine restarting after a failed
            // start): the new callback gets every box announced once more,
            // on the thread that is already running.
            callback_ = callback;
            const auto now = Clock::now();
            for (int32_t handle : box_order_)
                announce_locked(boxes_.at(handle)->setup, now);
            return 0;
        }
        std::vector<BoxSpec> boxes;
        // An explicit configuration wins over the environment, which wins over the defaults. The
        // list is read here, so a configure call made while the driver is open has no effect on
        // its boxes until the next real open.
        if (configured_) {
            boxes = *configured_;
        } else if (const char *text = env("UBOX_SIM_BOXES")) {
            std::string err;
            if (!parse_boxes(text, boxes, err)) {
                std::fprintf(stderr, "ubox-sim: UBOX_SIM_BOXES: %s; using the default boxes\n", err.c_str());
                boxes = default_boxes();
            }
        } else {
            boxes = default_boxes();
        }
        callback_ = callback;
        stopping_ = false;
        open_ = true;
        queue_.clear();
        boxes_.clear();
        box_order_.clear();
        const auto now = Clock::now();
        for (const auto &setup : boxes) {
            auto box = std::make_unique<Box>();
            box->setup = setup;
            // Settings made through set_voltage are kept apart from the box list, so they override
            // its values and also apply when they were made before this open.
            auto vs = voltage_settings_.find(setup.handle);
            if (vs != voltage_settings_.end()) {
                box->setup.voltage = vs->second.first;
                box->setup.voltage_period_ms = vs->second.second;
            }
            // The record may come from an earlier open. Its counters carry on, but the new box
            // starts with reports off, so the flag has to match.
            record_locked(setup.handle).voltage_reports = 0;
            announce_locked(setup, now);
            boxes_.emplace(setup.handle, std::move(box));
            box_order_.push_back(setup.handle);
        }
        // The new thread blocks on mu_ until this scope ends, so it sees the finished boxes and
        // queue, and driver_id_ is set before any callback can run.
        thread_ = std::thread(&Driver::driver_thread, this);
        driver_id_ = thread_.get_id();
        if (const char *s = env("UBOX_SIM_SCRIPT"))
            script_path = s;
        if (!script_path.empty())
            script_ = std::thread(&Driver::script_thread, this, script_path, generation_);
    }
    // Runs after mu_ is released, because commands arriving on the control channel take that mutex
    // themselves.
    start_control();
    return 0;
}

int32_t Driver::close() {
    std::lock_guard<std::mutex> life(lifecycle_mu_);
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (!open_)
            return 0;
        // The flag ends the driver loop and the generation change ends script pauses. Both are set
        // under mu_ before the wake-ups, so a waiter that checks its condition afterwards cannot
        // miss them.
        stopping_ = true;
        ++generation_;
        wake_.notify_all();
        idle_.notify_all();
    }
    // The channel and the threads are ended without holding mu_, since their work needs that mutex
    // to finish. The boxes stay in place until this is done.
    control_.reset();
    if (script_.joinable())
        script_.join();
    if (thread_.joinable()) {
        // A close from inside the callback cannot wait for its own thread.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    std::lock_guard<std::mutex> lk(mu_);
    queue_.clear();
    for (auto &[handle, box] : boxes_) {
        auto &rec = record_locked(handle);
        if (box->recording.active()) {
            // A recording still running is finished here, before its box is destroyed, and the
            // record is corrected to show that nothing is being recorded.
            box->recording.finish();
            rec.recording = 0;
        }
        rec.voltage_reports = 0;
    }
    boxes_.clear();
    box_order_.clear();
    callback_ = nullptr;
    open_ = false;
    in_callback_ = false;
    idle_.notify_all();
    return 0;
}

int32_t Driver::start_recording(int32_t uh, const char *path, int32_t value) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    // The call is counted and its arguments noted before any check, so a refused call leaves a
    // trace as well. A null path is noted as an empty one.
    ++rec.rec_start_count;
    rec.rec_value = value;
    set_field(rec.rec_path, sizeof rec.rec_path, path ? path : "");
    Box *box = box_locked(uh);
    // The normal result is -1 for a missing box or path, -2 when the file could not be started and
    // 0 on success. The recorder gets the caller's full path, even where rec_path had to cut it.
    int32_t result = -1;
    if (box && path && *path) {
        // The path is the caller's file name and nothing else: it is opened, never interpreted.
        if (box->recording.start(path)) {
            rec.recording = 1;
            result = 0;
        } else {
            rec.recording = 0;
            result = -2;
        }
    }
    return answer_locked(6, result);
}

int32_t Driver::stop_recording(int32_t uh) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.rec_stop_count;
    Box *box = box_locked(uh);
    if (box)
        box->recording.finish();
    rec.recording = 0;
    return answer_locked(8, box ? 0 : -1);
}

int32_t Driver::read_volume(int32_t uh) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.get_vol_count;
    // Reports the last value accepted by set_volume, which is 0 for a fresh record. The value
    // lives in the record, so it survives closing and reopening.
    return answer_locked(13, box_locked(uh) ? rec.hookoff_vol : -1);
}

int32_t Driver::set_volume(int32_t uh, int32_t volume) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.set_vol_count;
    Box *box = box_locked(uh);
    if (box)
        rec.hookoff_vol = volume;
    return answer_locked(27, box ? 0 : -1);
}

int32_t Driver::voltage_reports(int32_t uh, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++(on ? rec.voltage_start_count : rec.voltage_stop_count);
    Box *box = box_locked(uh);
    if (box) {
        rec.voltage_reports = on ? 1 : 0;
        // The first report comes one full period after switching on. Switching on again while
        // already on leaves the schedule alone, so repeated calls cannot postpone the next report.
        if (on && !box->voltage_on)
            box->next_voltage = Clock::now() + std::chrono::milliseconds(box->setup.voltage_period_ms);
        box->voltage_on = on;
        wake_.notify_all();
    }
    return answer_locked(on ? 14 : 15, box ? 0 : -1);
}

int32_t Driver::dial(int32_t uh, const char *digits) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.dial_count;
    // Digits pile up over successive calls: dialling "12" and then "34" leaves "1234". They are
    // noted even when the call returns -1; null digits add nothing.
    append_field(rec.dialled, sizeof rec.dialled, digits ? digits : "");
    return answer_locked(17, box_locked(uh) && digits ? 0 : -1);
}

int32_t Driver::gain_control(int32_t uh, int32_t on) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.agc_count;
    rec.agc = on;
    return answer_locked(21, box_locked(uh) ? 0 : -1);
}

int32_t Driver::read_serial(int32_t uh, int32_t /*zero*/, unsigned char *buffer, int32_t size) {
    std::lock_guard<std::mutex> lk(mu_);
    auto &rec = record_locked(uh);
    ++rec.serial_reads;
    Box *box = box_locked(uh);
    int32_t result = -1;
    if (box && !box->setup.serial_fails && buffer && size >= 0) {
        // Copies no more than the smaller of the two sizes and adds no terminator. A 4-byte buffer
        // with a 10-byte serial gets the first 4 bytes and the result is still 0; buffer bytes
        // past a shorter serial stay untouched.
        std::memcpy(buffer, box->setup.serial.data(), std::min<size_t>(static_cast<size_t>(size), box->setup.serial.size()));
        result = 0;
    }
    return answer_locked(24, result);
}

// ---- driver thread ------------------------------------------------------

void Driver::driver_thread() {
    std::unique_lock<std::mutex> lk(mu_);
    // A thread left behind by a close from inside the callback must not run
    // on into the next open.
    const uint64_t gen = generation_;
    while (!stopping_ && generation_ == gen) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        if (!queue_.empty())
            next = queue_.begin()->first.first;
        Box *voltage_box = nullptr;
        for (auto &[handle, box] : boxes_) {
            // The comparison is strict, so a queued event goes ahead of a report due at the same
            // instant. A period of 0 disables reports, even when they are switched on.
            if (box->voltage_on && box->setup.voltage_period_ms > 0 && box->next_voltage < next) {
                next = box->next_voltage;
                voltage_box = box.get();
            }
        }
        if (next > now) {
            if (next == Clock::time_point::max())
                wake_.wait(lk);
            else
                wake_.wait_until(lk, next);
            // After waking, everything is worked out afresh, because the queue, the boxes or the
            // stop flag may have changed while the mutex was released.
            continue;
        }
        Event ev;
        if (voltage_box) {
            ev = Event{voltage_box->setup.handle, PHONIC_UBOX_EV_VOLTAGE, voltage_box->setup.voltage, false, {}};
            const auto period = std::chrono::milliseconds(voltage_box->setup.voltage_period_ms);
            // Reports missed during a slow callback are not all made up. With a period of 100, a
            // report due at 1000 but sent at 1350 is next due at max(1100, 1350) = 1350, not at
            // each skipped step.
            voltage_box->next_voltage = std::max(voltage_box->next_voltage + period, now);
        } else {
            auto it = queue_.begin();
            ev = std::move(it->second);
            queue_.erase(it);
        }
        // The address is taken after the move into ev, since moving a short string can change
        // where its characters live. It stays valid during the callback and no longer, as ev ends
        // with this pass.
        if (ev.has_text)
            ev.arg1 = reinterpret_cast<intptr_t>(ev.text.c_str());
        const auto cb = callback_;
        // Periodic reports do not count as queued work: a waiter for idle
        // must not starve behind a fast report period.
        in_callback_ = voltage_box == nullptr;
        // The callback runs without mu_, so it may call entry points, which lock it. The callback
        // pointer was copied beforehand because a reopen or close may change it meanwhile.
        lk.unlock();
        if (cb)
            cb(ev.handle, ev.code, ev.arg1, 0, 0);
        lk.lock();
        in_callback_ = false;
        idle_.notify_all();
    }
}

// ---- control interface --------------------------------------------------

int Driver::configure(std::vector<BoxSpec> boxes, std::string &err) {
    // A rejected list leaves the previous configuration in force.
    if (!valid_boxes(boxes, err))
        return -1;
    std::lock_guard<std::mutex> lk(mu_);
    configured_ = std::move(boxes);
    return 0;
}

int Driver::raise(int32_t handle, int32_t event, intptr_t arg1, const char *text, int delay_ms) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!open_ || stopping_)
        return -1;
    // The text is copied into the event, so the caller's buffer need not outlive this call. The
    // handle is not checked against the boxes.
    Event ev{handle, event, arg1, text != nullptr, text ? std::string(text) : std::string()};
    queue_locked(std::move(ev), Clock::now() + std::chrono::milliseconds(std::max(delay_ms, 0)));
    return 0;
}

int Driver::wait_idle(int timeout_ms) {
    std::unique_lock<std::mutex> lk(mu_);
    if (open_ && driver_id_ == std::this_thread::get_id())
        return -1; // the callback itself would wait for its own return
    // Events with a future due time count as pending, so a ring delayed by 500 ms makes a wait of
    // 100 ms fail. A closed or stopping driver counts as idle.
    const bool idle = idle_.wait_for(lk, std::chrono::milliseconds(std::max(timeout_ms, 0)), [this] {
        return !open_ || stopping_ || (queue_.empty() && !in_callback_);
    });
    return idle ? 0 : -1;
}

int Driver::get_record(int32_t handle, ubox_sim_record *out) {
    if (!out)
        return -1;
    std::lock_guard<std::mutex> lk(mu_);
    auto it = records_.find(handle);
    if (it != records_.end()) {
        *out = it->second;
        return 0;
    }
    // A box that no call has touched has no record yet, so a known handle gets a blank one; the
    // result -1 is left for handles in neither place.
    const auto &boxes = configured_ ? *configured_ : default_boxes();
    for (const auto &b : boxes) {
        if (b.handle == handle) {
            *out = empty_record();
            return 0;
        }
    }
    return -1;
}

void Driver::set_result(int ordinal, int32_t result) {
    std::lock_guard<std::mutex> lk(mu_);
    overrides_[ordinal] = result;
}

void Driver::reset() {
    std::lock_guard<std::mutex> lk(mu_);
    if (open_) {
        std::fprintf(stderr, "ubox-sim: reset ignored while the driver is open\n");
        return;
    }
    records_.clear();
    overrides_.clear();
    voltage_settings_.clear();
    configured_.reset();
}

bool Driver::stopping() {
    std::lock_guard<std::mutex> lk(mu_);
    return stopping_ || !open_;
}

bool Driver::is_open() {
    std::lock_guard<std::mutex> lk(mu_);
    return open_;
}

int Driver::set_voltage(int32_t handle, int32_t value, int32_t period_ms) {
    if (period_ms < 0)
        return -1;
    std::lock_guard<std::mutex> lk(mu_);
    // Stored whether or not the box exists now, so that open can apply it later. For a present box
    // the next report moves to one new period from now.
    voltage_settings_[handle] = {value, period_ms};
    if (Box *box = box_locked(handle)) {
        box->setup.voltage = value;
        box->setup.voltage_period_ms = period_ms;
        box->next_voltage = Clock::now() + std::chrono::milliseconds(period_ms);
        wake_.notify_all();
    }
    return 0;
}


} // namespace ubox
