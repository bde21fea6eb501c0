// iReadReports on a responsive session: the kept +CDS reports, the stored
// ones a +CDSI notice pointed to (AT+CMGR), optionally the whole listing
// (AT+CMGL=4); stored reports are deleted only once handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "at/session.hpp"

namespace telvane {

int read_reports(at::Session &s, TelvaneReport *reports, std::int32_t capacity, std::int32_t flags);

// iSendLongMsg: send_long_msg, then each part it sent with a report asked
// goes into the session's record (destination as the send wrote it).
int send_long_recorded(at::Session &s, const char *utf8, const char *number, const char *smsc, std::int32_t flags,
                       TelvaneLongSend &state);

// One entry of a PDU-mode listing or read reply: the +CMGL index (or the
// index that was read) and the PDU line after the header.
struct StoredEntry {
    int index = -1;
    std::string_view pdu;
};
// The entries of transcript in order, at most cap; read_index stands for the
// index of a +CMGR header. A header whose index is unreadable is skipped.
std::size_t stored_entries(std::string_view transcript, int read_index, StoredEntry *out, std::size_t cap);

}  // namespace telvane
