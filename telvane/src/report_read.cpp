/*
 * Gathers delivery reports into the caller's buffer and afterwards deletes the stored ones from
 * the modem. read_reports drains the PDUs kept in the session's ledger first, then reads the
 * storage slots that notices named, then lists the storage if asked; hand_over decodes each
 * candidate and has it matched to a sent part. It holds s.io throughout, and once the session is
 * lost it sends no further command. send_long_recorded feeds the other side: it records the parts
 * just sent, so that later reports find them.
 */
#include "report_read.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "io.hpp"
#include "long_send.hpp"
#include "pdu/pdu.hpp"
#include "send.hpp"
#include "pdu/status_report.hpp"

namespace telvane {
namespace {

using at::Expect;
using at::Reply;

constexpr std::size_t kStoredPerCall = 64;  // stored reports handed over (and deleted) per call
constexpr std::size_t kListed = 256;        // listing entries looked at per call

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Cuts the first line off rest and returns it without its line end: "ab\r\ncd" gives "ab" and
// leaves "cd". A last line with no '\n' empties rest, which lets loops over rest end.
std::string_view next_line(std::string_view &rest) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// The reports handed over in this call and what to delete afterwards.
struct Handover {
    Handover(TelvaneReport *reports, std::size_t capacity) : out(reports), cap(capacity) {}
    TelvaneReport *out;
    std::size_t cap;
    std::size_t count = 0;
    int stored[kStoredPerCall] = {};
    std::size_t stored_count = 0;

    bool full() const { return count == cap; }
    // Also true when the delete list is full: a stored report handed over without a place there
    // would not be deleted.
    bool stored_full() const { return full() || stored_count == kStoredPerCall; }
    bool has_stored(int index) const {
        for (std::size_t i = 0; i < stored_count; ++i)
            if (stored[i] == index) return true;
        return false;
    }
};

// Decodes pdu and hands it over; false when it is no report that decodes.
bool hand_over(at::Session &s, Handover &h, std::string_view pdu, int source, int index) {
    pdu::StatusReport decoded;
    if (pdu::decode_status_report(pdu.data(), pdu.size(), decoded) != pdu::ReportError::none) {
        s.reports.count_undecodable();
        return false;
    }
    // Takes the next slot unchecked, so callers test full() or stored_full() first. A PDU that
    // fails to decode has returned above and uses no slot.
    TelvaneReport &r = h.out[h.count++];
    reports::to_report(decoded, r);
    r.source = source;
    r.storageIndex = index;
    // apply sets matched, which handed then counts, so their order matters; both must follow
    // to_report, which wipes the whole record.
    s.reports.apply(r);
    s.reports.handed(r);
    if (source == TELVANE_REPORT_STORED) h.stored[h.stored_count++] = index;
    return true;
}

// Keeps the first failure of the call as its result.
void note(at::Session &s, const Reply &r, const char *command, bool &failed) {
    if (failed || r.ok()) return;
    failed = true;
    s.set_result(at::code_of(r), r.code, command);
}

}  // namespace

std::size_t stored_entries(std::string_view transcript, int read_index, StoredEntry *out, std::size_t cap) {
    std::size_t n = 0;
    std::string_view rest = transcript;
    while (!rest.empty() && n < cap) {
        const std::string_view line = next_line(rest);
        int index;
        if (starts_with(line, "+CMGL:")) index = at::leading_number(line.substr(6));
        else if (starts_with(line, "+CMGR:")) index = read_index;
        else continue;
        const std::string_view pdu = next_line(rest);
        if (index < 0) continue;
        out[n].index = index;
        out[n].pdu = pdu;
        ++n;
    }
    return n;
}

int read_reports(at::Session &s, TelvaneReport *reports, std::int32_t capacity, std::int32_t flags) {
    std::lock_guard<std::mutex> lock(s.io);
    s.begin_call();
    Handover h(reports, static_cast<std::size_t>(capacity));

    // Reports the modem announced whole, oldest first.
    char pdu[reports::Ledger::kPduChars + 1];
    std::size_t len = 0;
    // pop comes before the decoding, so a PDU that does not decode is counted and dropped rather
    // than met again on the next round.
    while (!h.full() && s.reports.front(pdu, len)) {
        s.reports.pop();
        hand_over(s, h, std::string_view(pdu, len), TELVANE_REPORT_ANNOUNCED, -1);
    }

    int noted[reports::Ledger::kKept];
    std::size_t noted_count = h.stored_full() ? 0 : s.reports.take_stored(noted, reports::Ledger::kKept);
    const bool list = (flags & TELVANE_REPORTS_LIST_STORAGE) != 0 && !h.stored_full();
    bool failed = false, lost = false;
    const bool switch_format = (noted_count > 0 || list) && !bSMSFormatPDU;
    if (switch_format) {
        const Reply r = s.command("AT+CMGF=0\r", Expect::final);
        note(s, r, "AT+CMGF=0", failed);
        lost = r.lost;
    }

    // Reports a +CDSI notice pointed to.
    std::size_t next = 0;
    for (; next < noted_count && !lost && !h.stored_full(); ++next) {
        char command[32];
        std::snprintf(command, sizeof command, "AT+CMGR=%d\r", noted[next]);
        const Reply r = s.command(command, Expect::listing);
        if (r.lost || r.timed_out) {
            note(s, r, command, failed);
            lost = r.lost;
            break;  // asked again next call
        }
        StoredEntry entry;
        if (!r.ok() || stored_entries(s.transcript(), noted[next], &entry, 1) == 0) continue;  // gone
        // Ordinary messages are left alone: neither handed over, counted as undecodable nor
        // deleted.
        if (pdu::message_type(entry.pdu.data(), entry.pdu.size()) == 2)
            hand_over(s, h, entry.pdu, TELVANE_REPORT_STORED, entry.index);
    }
    // Gives back the indexes not dealt with. If the second of four times out, next is still 1 and
    // entries 1 to 3 return; after a lost format switch all of them do.
    for (std::size_t i = next; i < noted_count; ++i) s.reports.stored("", noted[i]);

    // Every report in storage.
    if (list && !lost && !h.stored_full()) {
        const Reply r = s.command("AT+CMGL=4\r", Expect::listing);
        note(s, r, "AT+CMGL=4", failed);
        lost = r.lost;
        // Whole entries count even when the listing broke off.
        StoredEntry entries[kListed];
        const std::size_t n = stored_entries(s.transcript(), -1, entries, kListed);
        for (std::size_t i = 0; i < n && !h.stored_full(); ++i) {
            const StoredEntry &e = entries[i];
            // Slots already read through AT+CMGR can show up again in the listing and must not be
            // reported twice.
            if (h.has_stored(e.index) || pdu::message_type(e.pdu.data(), e.pdu.size()) != 2) continue;
            hand_over(s, h, e.pdu, TELVANE_REPORT_STORED, e.index);
        }
    }

    // Only now, with every report in the caller's buffer, storage lets go.
    for (std::size_t i = 0; i < h.stored_count && !lost; ++i) {
        char command[32];
        std::snprintf(command, sizeof command, "AT+CMGD=%d\r", h.stored[i]);
        const Reply r = s.command(command, Expect::final);
        note(s, r, command, failed);
        lost = r.lost;
    }
    if (switch_format && !lost) {
        // Saved and put back so that the outcome of AT+CMGF=1 does not replace a failure noted
        // above.
        const TelvaneResult kept = s.result();
        s.command("AT+CMGF=1\r", Expect::final);
        s.set_result(kept.code, kept.error, kept.command);
    }
    // A lost session shows as -2 only when there is nothing to hand over; otherwise the count is
    // returned, so the caller learns of the reports already in the buffer.
    if (lost && h.count == 0) return -2;
    return static_cast<int>(h.count);
}

int send_long_recorded(at::Session &s, const char *utf8, const char *number, const char *smsc, std::int32_t flags,
                       TelvaneLongSend &state) {
    std::int32_t before[TELVANE_LONG_MAX_PARTS];
    // Remembers the references from before the send. With 7, 8 and -1 before and 7, 8 and 9 after,
    // only part 3 is recorded below; a fresh state has nothing to compare with, so -1 stands in.
    for (int i = 0; i < TELVANE_LONG_MAX_PARTS; ++i) before[i] = state.parts == 0 ? -1 : state.messageRef[i];
    const int sent = send_long_msg(s, utf8, number, smsc, flags, state);
    if ((flags & TELVANE_LONG_STATUS_REPORT) == 0 || number == nullptr) return sent;
    char destination[pdu::kMaxDestination + 4];
    std::snprintf(destination, sizeof destination, "%s", number);
    apply_number_rules(destination, true);
    const int parts = state.parts < TELVANE_LONG_MAX_PARTS ? state.parts : TELVANE_LONG_MAX_PARTS;
    for (int i = 0; i < parts; ++i) {
        const std::int32_t mr = state.messageRef[i];
        if (mr < 0 || mr > 255 || mr == before[i]) continue;  // TP-MR is one octet
        s.reports.sent(static_cast<std::uint8_t>(mr), destination, state.reference, i + 1, state.parts, state.check);
    }
    return sent;
}

}  // namespace telvane
