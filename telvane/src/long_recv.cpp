// Long messages received as one: AT+CMGL=4 read line by line into the port's
// reassembler, then AT+CMGD=<index> for each entry handed over.
#include "long_recv.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "io.hpp"
#include "pdu/concat_reassemble.hpp"

namespace telvane {
namespace {

using at::Expect;
using at::Reply;
using at::code_of;

constexpr char kList[] = "AT+CMGL=4\r";

// The reassembler of each responsive session, beside the session table: a
// slot is claimed by a session and made fresh when the session was reset for
// another port since (its epoch changed).
struct Slot {
    const at::Session *session = nullptr;
    std::uint32_t epoch = 0;
    pdu::Reassembler state;
};
constexpr std::size_t kSlots = 16;  // as many as responsive sessions
std::mutex g_slots;
Slot g_slot[kSlots];

// Called with s.io held: the slot's state is only touched under it.
pdu::Reassembler &state_of(const at::Session &s) {
    std::lock_guard<std::mutex> lock(g_slots);
    Slot *free = nullptr;
    for (Slot &slot : g_slot) {
        if (slot.session == &s) {
            if (slot.epoch != s.epoch()) {
                slot.epoch = s.epoch();
                slot.state.set_timeout(TELVANE_RECV_DEFAULT_TIMEOUT_MS);
                slot.state.reset();
            }
            return slot.state;
        }
        if (slot.session == nullptr && free == nullptr) free = &slot;
    }
    // Sessions are a fixed table of kSlots, so a slot is always there.
    free->session = &s;
    free->epoch = s.epoch();
    free->state.set_timeout(TELVANE_RECV_DEFAULT_TIMEOUT_MS);
    free->state.reset();
    return free->state;
}

// +CMGL: <index>,<stat>,[<alpha>],<length> then the PDU line.
class ListingReader : public at::LineSink {
public:
    explicit ListingReader(pdu::Reassembler &r) : r_(r) {}
    void line(std::string_view line) override {
        // A header where the PDU should be: the entry before it had none
        // (not handed over, not deleted).
        if (index_ >= 0 && !line.empty() && line.substr(0, 6) != "+CMGL:") {
            r_.listed(index_, line.data(), line.size());
            index_ = -1;
            return;
        }
        index_ = line.substr(0, 6) == "+CMGL:" ? at::leading_number(line.substr(6)) : -1;
    }

private:
    pdu::Reassembler &r_;
    int index_ = -1;
};

class ModemDeleter : public pdu::Reassembler::Deleter {
public:
    explicit ModemDeleter(at::Session &s) : s_(s) {}
    bool remove(int index) override {
        if (lost_) return false;
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "AT+CMGD=%d\r", index);
        const Reply r = s_.command(cmd, Expect::final);
        lost_ = r.lost;
        if (!r.ok() && !failed_) {
            failed_ = true;
            s_.set_result(code_of(r), r.code, cmd);
        }
        return r.ok();
    }
    bool lost() const { return lost_; }

private:
    at::Session &s_;
    bool lost_ = false;
    bool failed_ = false;
};

}  // namespace

int recv_long_msg(at::Session &s, TelvaneLongMsg *messages, std::size_t capacity) {
    std::lock_guard<std::mutex> lock(s.io);
    s.begin_call();
    pdu::Reassembler &state = state_of(s);
    const bool switch_format = !bSMSFormatPDU;
    if (switch_format) s.command("AT+CMGF=0\r", Expect::final);

    state.begin(messages, capacity, serial::monotonic_ms());
    ListingReader reader(state);
    s.set_sink(&reader);
    const Reply listing = s.command(kList, Expect::listing);
    s.set_sink(nullptr);
    s.set_result(code_of(listing), listing.code, kList);

    ModemDeleter deleter(s);
    // Also after a broken listing: what was handed over is handed over, and
    // what could not be deleted is remembered.
    const std::size_t n = state.finish(listing.ok(), deleter);
    if (switch_format && !listing.lost && !deleter.lost()) {
        const TelvaneResult kept = s.result();
        s.command("AT+CMGF=1\r", Expect::final);
        s.set_result(kept.code, kept.error, kept.command);
    }
    return static_cast<int>(n);
}

void set_long_recv_timeout(at::Session &s, std::uint64_t ms) {
    std::lock_guard<std::mutex> lock(s.io);
    state_of(s).set_timeout(ms);
}

}  // namespace telvane
