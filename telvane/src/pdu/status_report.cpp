#include "pdu/status_report.hpp"

#include <cstring>

#include "pdu/hex.hpp"

namespace telvane::pdu {
namespace {

constexpr std::size_t kMaxSmscOctets = 12;  // type octet and up to 20 semi-octets

// Reads the service-centre field and the first octet of the TPDU.
bool read_head(HexReader &r, std::uint8_t &first, ReportError &error) {
    std::uint8_t smsc_len = 0, v = 0;
    error = ReportError::truncated;
    if (!r.octet(smsc_len)) return false;
    if (smsc_len > kMaxSmscOctets) {
        error = ReportError::smsc;
        return false;
    }
    for (std::uint8_t i = 0; i < smsc_len; ++i)
        if (!r.octet(v)) return false;
    return r.octet(first);
}

// A semi-octet of an address as a character; 0 for the filler F.
char address_char(unsigned nibble) {
    static const char chars[] = "0123456789*#abc";
    return nibble < 15 ? chars[nibble] : '\0';
}

// A septet of the default alphabet as ASCII where both agree.
char septet_char(unsigned s) {
    if (s == 0x00) return '@';
    if (s == 0x02) return '$';
    if (s == 0x11) return '_';
    if ((s >= 0x20 && s <= 0x3F && s != 0x24) || (s >= 0x41 && s <= 0x5A) || (s >= 0x61 && s <= 0x7A))
        return static_cast<char>(s);
    return '?';
}

// TP-RA: length in semi-octets, type of address, the semi-octets.
bool read_address(HexReader &r, StatusReport &out, ReportError &error) {
    std::uint8_t count = 0;
    error = ReportError::truncated;
    if (!r.octet(count) || !r.octet(out.ra_type)) return false;
    if (count > kMaxReportDigits) {
        error = ReportError::address;
        return false;
    }
    std::uint8_t octets[kMaxReportDigits / 2];
    const std::size_t n = (count + 1u) / 2u;
    for (std::size_t i = 0; i < n; ++i)
        if (!r.octet(octets[i])) return false;

    std::size_t k = 0;
    if ((out.ra_type >> 4 & 7) == 5) {
        // Alphanumeric: septets packed LSB first in the semi-octets given.
        const std::size_t septets = count * 4u / 7u;
        for (std::size_t i = 0; i < septets; ++i) {
            const std::size_t bit = i * 7;
            unsigned s = octets[bit / 8] >> (bit % 8);
            if (bit % 8 > 1 && bit / 8 + 1 < n) s |= static_cast<unsigned>(octets[bit / 8 + 1]) << (8 - bit % 8);
            out.recipient[k++] = septet_char(s & 0x7F);
        }
    } else {
        if ((out.ra_type >> 4 & 7) == 1) out.recipient[k++] = '+';
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned nibble = i % 2 == 0 ? octets[i / 2] & 0x0F : octets[i / 2] >> 4;
            const char c = address_char(nibble);
            if (c == '\0') {
                error = ReportError::address;
                return false;
            }
            out.recipient[k++] = c;
        }
    }
    out.recipient[k] = '\0';
    return true;
}

// TP-SCTS / TP-DT: seven octets of swapped semi-octets, the last one the
// zone in quarter hours with its sign in bit 3.
bool read_time(HexReader &r, TelvaneTime &t) {
    std::uint8_t o[7];
    for (std::uint8_t &v : o)
        if (!r.octet(v)) return false;
    std::memset(&t, 0, sizeof t);
    std::uint8_t field[7];
    for (int i = 0; i < 7; ++i) {
        const unsigned first = i == 6 ? o[i] & 0x07 : o[i] & 0x0F;
        const unsigned second = o[i] >> 4;
        if (first > 9 || second > 9) return true;  // kept, marked not valid
        field[i] = static_cast<std::uint8_t>(first * 10 + second);
    }
    t.year = field[0];
    t.month = field[1];
    t.day = field[2];
    t.hour = field[3];
    t.minute = field[4];
    t.second = field[5];
    t.zone = static_cast<std::int8_t>((o[6] & 0x08) != 0 ? -field[6] : field[6]);
    t.valid = 1;
    return true;
}

// TP-PI and the parameters it announces. Leaves pid, dcs and udl at -1
// unless every announced one is there.
void read_tail(HexReader &r, StatusReport &out) {
    std::uint8_t pi = 0, more = 0, pid = 0, dcs = 0, udl = 0, v = 0;
    if (r.remaining() < 2 || !r.octet(pi)) return;
    // Further TP-PI octets (bit 7 set) carry nothing this reader knows.
    more = pi;
    while ((more & 0x80) != 0)
        if (!r.octet(more)) return;
    if ((pi & 0x01) != 0 && !r.octet(pid)) return;
    if ((pi & 0x02) != 0 && !r.octet(dcs)) return;
    if ((pi & 0x04) != 0) {
        if (!r.octet(udl)) return;
        const std::size_t octets = user_data_octets(dcs, udl);
        for (std::size_t i = 0; i < octets; ++i)
            if (!r.octet(v)) return;
    }
    if ((pi & 0x01) != 0) out.pid = pid;
    if ((pi & 0x02) != 0) out.dcs = dcs;
    if ((pi & 0x04) != 0) out.udl = udl;
}

}  // namespace

std::size_t user_data_octets(std::uint8_t dcs, std::uint8_t udl) {
    bool septets = true;
    const unsigned group = dcs >> 4;
    if (group <= 0x7) {
        // General data coding (and its automatic-deletion half): compressed
        // text counts octets; bits 3-2 name the alphabet.
        const unsigned alphabet = dcs >> 2 & 3;
        septets = (dcs & 0x20) == 0 && (alphabet == 0 || alphabet == 3);
    } else if (group == 0xE) {
        septets = false;  // UCS-2 message waiting
    } else if (group == 0xF) {
        septets = (dcs & 0x04) == 0;
    }
    return septets ? (udl * 7u + 7u) / 8u : udl;
}

int message_type(const char *hex, std::size_t len) {
    HexReader r(hex, len);
    std::uint8_t first = 0;
    ReportError error;
    if (!read_head(r, first, error)) return -1;
    return first & 0x03;
}

ReportError decode_status_report(const char *hex, std::size_t len, StatusReport &result) {
    HexReader r(hex, len);
    StatusReport out;
    ReportError error = ReportError::truncated;
    if (!read_head(r, out.first, error)) return error;
    if ((out.first & 0x03) != 2) return ReportError::not_a_report;
    if (!r.octet(out.mr)) return ReportError::truncated;  // TP-MR
    if (!read_address(r, out, error)) return error;       // TP-RA
    if (!read_time(r, out.scts) || !read_time(r, out.dt)) return ReportError::truncated;
    if (!r.octet(out.st)) return ReportError::truncated;  // TP-ST
    read_tail(r, out);
    result = out;
    return ReportError::none;
}

int status_class(std::uint8_t st) {
    if (st >= 0x80) return TELVANE_ST_GAVE_UP;  // reserved: read as 0x63, service rejected
    switch (st >> 5) {
    case 0: return TELVANE_ST_DELIVERED;
    case 1: return TELVANE_ST_TRYING;
    case 2: return TELVANE_ST_FAILED;
    default: return TELVANE_ST_GAVE_UP;
    }
}

int status_kind(std::uint8_t st) {
    if (st >= 0x80) return TELVANE_ST_RESERVED;
    const unsigned in_range = st & 0x1F;
    if (in_range >= 0x10) return TELVANE_ST_SC_SPECIFIC;
    static const unsigned defined_up_to[4] = {0x02, 0x05, 0x09, 0x05};
    return in_range <= defined_up_to[st >> 5] ? TELVANE_ST_DEFINED : TELVANE_ST_RESERVED;
}

}  // namespace telvane::pdu
