// Delivery reports, apart from the modem dialogue: a port's record of the
// parts it sent with a report asked, the matching of a report to one of
// them, the state of a long message from its parts, and the +CDS reports
// kept for iReadReports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "pdu/status_report.hpp"
#include "telvane.h"

namespace telvane::reports {

// The same number written two ways: digits after a leading '+' or "00"
// equal, or the shorter one (less one trunk '0') has at least 7 digits and
// the longer one is it with 1 to 3 digits (a country code) in front.
bool same_number(const char *a, const char *b);

// A decoded report as the C interface shows it, not yet matched.
void to_report(const pdu::StatusReport &in, TelvaneReport &out);

class Ledger {
public:
    static constexpr std::size_t kParts = TELVANE_REPORT_SENT_RECORD;
    static constexpr std::size_t kKept = 16;
    static constexpr std::size_t kPduChars = 512;  // a status report with 143 octets of data fits

    void clear();

    // A part sent with a report asked. long_ref -1 when not part of a set.
    void sent(std::uint8_t mr, const char *number, int long_ref, int part, int parts, std::uint32_t check);
    // Matches report (TP-MR, recipient, TP-SRQ 0) to a recorded part, fills
    // its matched fields and lets the part take the report's state.
    void apply(TelvaneReport &report);
    // Counts a report that went to the caller (after apply).
    void handed(const TelvaneReport &report);
    // The state of the set state describes, from the parts recorded.
    void delivery(const TelvaneLongSend &state, TelvaneDelivery &out);

    // +CDS PDUs, kept in arrival order; a full keep loses its oldest.
    void keep(std::string_view pdu);
    // Copies the oldest kept PDU into buf (kPduChars + 1); false when none.
    bool front(char *buf, std::size_t &len);
    void pop();
    // A +CDSI notice: storage has a report at index.
    void stored(const char *storage, int index);
    // Takes the noted storage indexes (at most cap); returns how many.
    std::size_t take_stored(int *indexes, std::size_t cap);
    void count_undecodable();
    TelvaneReportCounters counters();

private:
    struct Part {
        std::uint64_t seq = 0;  // 0: free
        char number[32] = {};
        std::uint8_t mr = 0;
        std::int8_t part = 0, parts = 0;
        std::int32_t long_ref = -1;
        std::uint32_t check = 0;
        std::int8_t state = TELVANE_DELIVERY_PENDING;
        std::int16_t status = -1;
        TelvaneTime discharged{};
    };
    Part *match(const TelvaneReport &report);

    std::mutex lock_;
    Part parts_[kParts];
    std::uint64_t seq_ = 0;
    char kept_[kKept][kPduChars + 1];
    std::uint16_t kept_len_[kKept] = {};
    std::size_t kept_head_ = 0, kept_count_ = 0;
    int stored_[kKept] = {};
    std::size_t stored_count_ = 0;
    TelvaneReportCounters counters_{};
};

}  // namespace telvane::reports
