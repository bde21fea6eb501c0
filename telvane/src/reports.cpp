/*
 * Keeps a record of sent message parts and matches arriving delivery reports to them. sent stores
 * a part, apply finds the part a report belongs to, copies its place in the long message into the
 * report and updates its state, and delivery sums those states up for one long message. Beside
 * this the ledger queues announced PDUs (keep, front, pop) and storage indexes still to be read
 * (stored, take_stored). One mutex guards all of it, and the part table and both queues give up
 * their oldest entry when full.
 */
#include "reports.hpp"

#include <cstdio>
#include <cstring>

namespace telvane::reports {
namespace {

constexpr std::size_t kMinSuffix = 7;

// The digits that identify the number: without a leading '+' or "00".
std::string_view core_of(const char *number) {
    std::string_view s = number == nullptr ? "" : number;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    else if (s.substr(0, 2) == "00") s.remove_prefix(2);
    return s;
}

bool final_state(int state) { return state == TELVANE_DELIVERY_DELIVERED || state == TELVANE_DELIVERY_FAILED; }

int state_of(int status_class) {
    switch (status_class) {
    case TELVANE_ST_DELIVERED: return TELVANE_DELIVERY_DELIVERED;
    case TELVANE_ST_TRYING: return TELVANE_DELIVERY_PENDING;
    default: return TELVANE_DELIVERY_FAILED;
    }
}

}  // namespace

// True when the numbers are equal or differ only by a short prefix. For "02012345678" and
// "+862012345678" the shorter loses its 0 and has ten digits, the longer has twelve and ends
// alike, so they match. An empty or null number matches nothing.
bool same_number(const char *a, const char *b) {
    std::string_view x = core_of(a), y = core_of(b);
    if (x.empty() || y.empty()) return false;
    if (x == y) return true;
    if (x.size() > y.size()) std::swap(x, y);
    if (x.front() == '0') x.remove_prefix(1);  // national trunk prefix
    // At least seven digits must be shared and at most three may stand in front, the length of the
    // longest country codes. So "12345" does not match "8612345".
    if (x.size() < kMinSuffix || y.size() <= x.size() || y.size() - x.size() > 3) return false;
    if (y.substr(y.size() - x.size()) != x) return false;
    for (char c : y)  // the part in front and the shared end alike
        if (c < '0' || c > '9') return false;
    return true;
}

void to_report(const pdu::StatusReport &in, TelvaneReport &out) {
    std::memset(&out, 0, sizeof out);
    out.messageRef = in.mr;
    out.status = in.st;
    out.statusClass = pdu::status_class(in.st);
    out.statusKind = pdu::status_kind(in.st);
    out.qualifier = in.srq() ? 1 : 0;
    out.longReference = -1;
    out.storageIndex = -1;
    out.recipientType = in.ra_type;
    out.protocolId = in.pid;
    out.codingScheme = in.dcs;
    out.userDataLength = in.udl;
    std::snprintf(out.recipient, sizeof out.recipient, "%s", in.recipient);
    out.submitted = in.scts;
    out.discharged = in.dt;
}

void Ledger::clear() {
    std::lock_guard<std::mutex> lock(lock_);
    for (Part &p : parts_) p = Part{};
    seq_ = 0;
    kept_head_ = kept_count_ = 0;
    stored_count_ = 0;
    counters_ = TelvaneReportCounters{};
}

void Ledger::sent(std::uint8_t mr, const char *number, int long_ref, int part, int parts, std::uint32_t check) {
    std::lock_guard<std::mutex> lock(lock_);
    // Takes the first free slot (seq 0), else the one with the lowest seq, which is the oldest.
    // With 5, 3 and 4 in a full table, 3 is overwritten.
    Part *slot = &parts_[0];
    for (Part &p : parts_) {
        if (p.seq == 0) {
            slot = &p;
            break;
        }
        if (p.seq < slot->seq) slot = &p;
    }
    if (slot->seq != 0) ++counters_.partsDropped;
    *slot = Part{};
    slot->seq = ++seq_;
    std::snprintf(slot->number, sizeof slot->number, "%s", number == nullptr ? "" : number);
    slot->mr = mr;
    slot->long_ref = long_ref;
    slot->part = static_cast<std::int8_t>(part);
    slot->parts = static_cast<std::int8_t>(parts);
    slot->check = check;
    ++counters_.partsRecorded;
}

// The most recent recorded part of the report's TP-MR and recipient; one
// not yet decided goes before one that is.
Ledger::Part *Ledger::match(const TelvaneReport &report) {
    // Runs under the lock_ that apply holds. A report on an SMS-COMMAND carries that command's
    // reference, not one of a sent part.
    if (report.qualifier != 0) return nullptr;
    Part *open = nullptr, *decided = nullptr;
    for (Part &p : parts_) {
        if (p.seq == 0 || p.mr != report.messageRef || !same_number(p.number, report.recipient)) continue;
        // TP-MR is one octet and comes round again, so several parts can fit. With undecided parts
        // of seq 3 and 7 and a decided one of seq 9, open ends at 7 and decided at 9, and 7 is
        // returned.
        Part *&best = final_state(p.state) ? decided : open;
        if (best == nullptr || p.seq > best->seq) best = &p;
    }
    return open != nullptr ? open : decided;
}

void Ledger::apply(TelvaneReport &report) {
    std::lock_guard<std::mutex> lock(lock_);
    Part *p = match(report);
    report.matched = p != nullptr ? 1 : 0;
    if (p == nullptr) return;
    report.longReference = p->long_ref;
    report.part = p->part;
    report.parts = p->parts;
    report.longCheck = p->check;
    // A decided part keeps its outcome; a late "still trying" changes nothing.
    if (final_state(p->state)) return;
    p->state = static_cast<std::int8_t>(state_of(report.statusClass));
    p->status = static_cast<std::int16_t>(report.status);
    p->discharged = report.discharged;
}

void Ledger::handed(const TelvaneReport &report) {
    std::lock_guard<std::mutex> lock(lock_);
    ++counters_.reportsHanded;
    if (report.matched == 0) ++counters_.reportsUnmatched;
}

void Ledger::delivery(const TelvaneLongSend &state, TelvaneDelivery &out) {
    std::memset(&out, 0, sizeof out);
    // 0 is a valid TP-ST value, so a part without a record shows -1 instead.
    for (std::int16_t &s : out.status) s = -1;
    const int parts = state.parts < 0 ? 0 : state.parts > TELVANE_LONG_MAX_PARTS ? TELVANE_LONG_MAX_PARTS : state.parts;
    out.parts = parts;
    std::lock_guard<std::mutex> lock(lock_);
    bool any_unknown = false, any_failed = false;
    for (int i = 0; i < parts; ++i) {
        const std::int32_t mr = state.messageRef[i];
        const Part *found = nullptr;
        for (const Part &p : parts_) {
            // The message reference alone can recur in another message, so the long reference,
            // part count, position and check must agree too. A negative mr finds nothing.
            if (p.seq == 0 || mr < 0 || p.mr != mr || p.long_ref != state.reference || p.parts != parts ||
                p.part != i + 1 || p.check != state.check)
                continue;
            if (found == nullptr || p.seq > found->seq) found = &p;
        }
        if (found == nullptr) {
            out.state[i] = TELVANE_DELIVERY_UNKNOWN;
            any_unknown = true;
            continue;
        }
        out.state[i] = found->state;
        out.status[i] = found->status;
        out.discharged[i] = found->discharged;
        if (found->state == TELVANE_DELIVERY_DELIVERED) ++out.delivered;
        if (found->state == TELVANE_DELIVERY_FAILED) any_failed = true, ++out.failed;
    }
    // One failure outweighs everything else. Delivered, failed, unknown gives FAILED; delivered,
    // delivered, unknown gives UNKNOWN; delivered, pending, delivered gives PENDING. Zero parts
    // must not pass as all delivered, hence the test of parts > 0.
    if (any_failed) out.overall = TELVANE_DELIVERY_FAILED;
    else if (parts > 0 && out.delivered == parts) out.overall = TELVANE_DELIVERY_DELIVERED;
    else if (any_unknown || parts == 0) out.overall = TELVANE_DELIVERY_UNKNOWN;
    else out.overall = TELVANE_DELIVERY_PENDING;
}

void Ledger::keep(std::string_view pdu) {
    std::lock_guard<std::mutex> lock(lock_);
    if (kept_count_ == kKept) {
        kept_head_ = (kept_head_ + 1) % kKept;
        --kept_count_;
        ++counters_.reportsDropped;
    }
    // The slot behind the newest entry. With four slots, head 3 and count 4, the drop above moves
    // head to 0 and count to 3, so at is 3, the slot just freed.
    const std::size_t at = (kept_head_ + kept_count_) % kKept;
    // A PDU longer than any status report is kept cut; it will not decode.
    const std::size_t n = pdu.size() < kPduChars ? pdu.size() : kPduChars;
    std::memcpy(kept_[at], pdu.data(), n);
    kept_[at][n] = '\0';
    kept_len_[at] = static_cast<std::uint16_t>(n);
    ++kept_count_;
    ++counters_.reportsKept;
}

bool Ledger::front(char *buf, std::size_t &len) {
    std::lock_guard<std::mutex> lock(lock_);
    if (kept_count_ == 0) return false;
    len = kept_len_[kept_head_];
    // Copies the terminator too, so buf needs kPduChars + 1 bytes. The entry stays queued until
    // pop.
    std::memcpy(buf, kept_[kept_head_], len + 1);
    return true;
}

void Ledger::pop() {
    std::lock_guard<std::mutex> lock(lock_);
    if (kept_count_ == 0) return;
    kept_head_ = (kept_head_ + 1) % kKept;
    --kept_count_;
}

void Ledger::stored(const char *, int index) {
    std::lock_guard<std::mutex> lock(lock_);
    if (index < 0) return;
    for (std::size_t i = 0; i < stored_count_; ++i)
        if (stored_[i] == index) return;
    if (stored_count_ == kKept) {
        // The oldest is forgotten; a listing (TELVANE_REPORTS_LIST_STORAGE) still finds it.
        std::memmove(stored_, stored_ + 1, (kKept - 1) * sizeof stored_[0]);
        --stored_count_;
    }
    stored_[stored_count_++] = index;
}

std::size_t Ledger::take_stored(int *indexes, std::size_t cap) {
    std::lock_guard<std::mutex> lock(lock_);
    // Takes the oldest indexes first. They leave the ledger here, so the caller has to give back
    // through stored those it did not read.
    const std::size_t n = stored_count_ < cap ? stored_count_ : cap;
    std::memcpy(indexes, stored_, n * sizeof stored_[0]);
    std::memmove(stored_, stored_ + n, (stored_count_ - n) * sizeof stored_[0]);
    stored_count_ -= n;
    return n;
}

void Ledger::count_undecodable() {
    std::lock_guard<std::mutex> lock(lock_);
    ++counters_.undecodable;
}

TelvaneReportCounters Ledger::counters() {
    std::lock_guard<std::mutex> lock(lock_);
    return counters_;
}

}  // namespace telvane::reports
