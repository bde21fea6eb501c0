// SMS-STATUS-REPORT (3GPP TS 23.040 9.2.2.3) as a modem hands it over in PDU
// mode: the service-centre field, then the TPDU. A checked reader; a
// malformed PDU yields an error and leaves the output untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "telvane.h"

namespace telvane::pdu {

constexpr std::size_t kMaxReportDigits = 20;  // TP-RA: at most 12 octets, 20 semi-octets

struct StatusReport {
    std::uint8_t first = 0;    // TP-MTI (10), TP-MMS, TP-LP, TP-SRQ, TP-UDHI
    std::uint8_t mr = 0;       // TP-MR
    std::uint8_t ra_type = 0;  // TP-RA type of address
    char recipient[24] = {};   // TP-RA as text: '+' for an international type, digits or characters
    TelvaneTime scts{};        // TP-SCTS
    TelvaneTime dt{};          // TP-DT
    std::uint8_t st = 0;       // TP-ST
    // What TP-PI announces and the PDU holds; -1 absent (or not all there:
    // a tail that does not hold what TP-PI announces is dropped whole).
    int pid = -1;  // TP-PID
    int dcs = -1;  // TP-DCS
    int udl = -1;  // TP-UDL (the user data were present in full)
    bool srq() const { return (first & 0x20) != 0; }  // TP-SRQ: reports on an SMS-COMMAND
};

enum class ReportError {
    none,
    truncated,      // the text ends (or stops being hex) before TP-ST
    smsc,           // service-centre field longer than 12 octets
    not_a_report,   // TP-MTI is not 10
    address,        // TP-RA longer than 20 semi-octets, or an F inside its digits
};

// hex: the PDU as hex text of len characters, with the service-centre field
// in front. Octets after what the report holds are ignored.
ReportError decode_status_report(const char *hex, std::size_t len, StatusReport &out);

// TP-MTI of the PDU (service-centre field in front): 0 DELIVER, 1 SUBMIT
// report, 2 STATUS-REPORT, 3 reserved; -1 when unreadable.
int message_type(const char *hex, std::size_t len);

// The octets of TP-UD that udl stands for under dcs (septets packed for the
// default alphabet, which reserved codings are read as).
std::size_t user_data_octets(std::uint8_t dcs, std::uint8_t udl);

// TELVANE_ST_* class and kind of a TP-ST value.
int status_class(std::uint8_t st);
int status_kind(std::uint8_t st);

}  // namespace telvane::pdu
