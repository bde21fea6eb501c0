// The SMS-STATUS-REPORT decoder. The first input byte picks the form of the
// rest: odd, the rest is taken as octets and handed to the decoder as
// hexadecimal text, and the result is compared with a plain reading of the
// field table on octets; even, the rest is handed over as it is (any text),
// where only the bounds and the all-or-nothing output are checked.
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "pdu/status_report.hpp"

namespace {

using telvane::pdu::ReportError;
using telvane::pdu::StatusReport;

// The default alphabet where it agrees with ASCII; '?' elsewhere.
const char kAlphabet[] =
    "@?$?????????????"
    "?_??????????????"
    " !\"#?%&'()*+,-./"
    "0123456789:;<=>?"
    "?ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ?????"
    "?abcdefghijklmno"
    "pqrstuvwxyz?????";
static_assert(sizeof kAlphabet == 129, "128 septets");

struct Time {
    int f[6] = {};
    int zone = 0;
    bool valid = false;
};

struct Expected {
    ReportError error = ReportError::truncated;
    int first = 0, mr = 0, type = 0, st = 0, pid = -1, dcs = -1, udl = -1;
    std::string recipient;
    Time scts, dt;
};

Time time_of(const std::uint8_t *o) {
    Time t;
    int digits[14];
    for (int i = 0; i < 7; ++i) {
        digits[2 * i] = o[i] & 15;
        digits[2 * i + 1] = o[i] >> 4;
    }
    const bool negative = (digits[12] & 8) != 0;
    digits[12] &= 7;
    for (int d : digits)
        if (d > 9) return t;
    for (int i = 0; i < 6; ++i) t.f[i] = digits[2 * i] * 10 + digits[2 * i + 1];
    t.zone = (negative ? -1 : 1) * (digits[12] * 10 + digits[13]);
    t.valid = true;
    return t;
}

// Bits of the octets from position `from`, least significant first.
unsigned bits(const std::uint8_t *o, std::size_t from, unsigned count) {
    unsigned v = 0;
    for (unsigned b = 0; b < count; ++b) v |= ((o[(from + b) / 8] >> ((from + b) % 8)) & 1u) << b;
    return v;
}

std::size_t ud_octets(int dcs, int udl) {
    // Text in octets: 8-bit data and UCS-2, in every group that names them,
    // and compressed text; the rest are septets.
    bool octets = false;
    if (dcs < 0x80) octets = (dcs & 0x20) != 0 || (dcs & 0x0C) == 0x04 || (dcs & 0x0C) == 0x08;
    else if ((dcs & 0xF0) == 0xE0) octets = true;
    else if ((dcs & 0xF0) == 0xF0) octets = (dcs & 0x04) != 0;
    return octets ? static_cast<std::size_t>(udl) : (static_cast<std::size_t>(udl) * 7 + 7) / 8;
}

Expected reference(const std::uint8_t *o, std::size_t n) {
    Expected e;
    std::size_t k = 0;
    auto have = [&](std::size_t m) { return k + m <= n; };
    if (!have(1)) return e;
    const std::size_t sca = o[k++];
    if (sca > 12) {
        e.error = ReportError::smsc;
        return e;
    }
    if (!have(sca + 1)) return e;
    k += sca;
    e.first = o[k++];
    if ((e.first & 3) != 2) {
        e.error = ReportError::not_a_report;
        return e;
    }
    if (!have(3)) return e;
    e.mr = o[k++];
    const std::size_t count = o[k++];
    e.type = o[k++];
    if (count > 20) {
        e.error = ReportError::address;
        return e;
    }
    const std::size_t ra_octets = (count + 1) / 2;
    if (!have(ra_octets)) return e;
    if ((e.type & 0x70) == 0x50) {
        for (std::size_t s = 0; s < count * 4 / 7; ++s) e.recipient += kAlphabet[bits(o + k, 7 * s, 7)];
    } else {
        if ((e.type & 0x70) == 0x10) e.recipient = "+";
        for (std::size_t d = 0; d < count; ++d) {
            const unsigned nibble = (o[k + d / 2] >> (d % 2 * 4)) & 15;
            if (nibble == 15) {
                e.error = ReportError::address;
                return e;
            }
            e.recipient += "0123456789*#abc"[nibble];
        }
    }
    k += ra_octets;
    if (!have(15)) return e;
    e.scts = time_of(o + k);
    e.dt = time_of(o + k + 7);
    e.st = o[k + 14];
    k += 15;
    e.error = ReportError::none;
    // TP-PI, its extensions, then what it announces; all or none.
    if (!have(1)) return e;
    const int pi = o[k++];
    int ext = pi;
    while (ext & 0x80) {
        if (!have(1)) return e;
        ext = o[k++];
    }
    int pid = -1, dcs = -1, udl = -1;
    if (pi & 1) {
        if (!have(1)) return e;
        pid = o[k++];
    }
    if (pi & 2) {
        if (!have(1)) return e;
        dcs = o[k++];
    }
    if (pi & 4) {
        if (!have(1)) return e;
        udl = o[k++];
        if (!have(ud_octets(dcs < 0 ? 0 : dcs, udl))) return e;
    }
    e.pid = pid;
    e.dcs = dcs;
    e.udl = udl;
    return e;
}

// TP-ST ranges: class from bits 6-5, reserved from bit 7 or the gap after
// each range's named values, service-centre specific in each range's top half.
void check_status(std::uint8_t st) {
    const int cls = telvane::pdu::status_class(st), kind = telvane::pdu::status_kind(st);
    if (st >= 128) {
        FUZZ_CHECK(cls == TELVANE_ST_GAVE_UP && kind == TELVANE_ST_RESERVED);
        return;
    }
    const int expected_class[4] = {TELVANE_ST_DELIVERED, TELVANE_ST_TRYING, TELVANE_ST_FAILED, TELVANE_ST_GAVE_UP};
    FUZZ_CHECK(cls == expected_class[st / 32]);
    const int last_named[4] = {2, 5, 9, 5};
    const int within = st % 32;
    const int expected_kind = within >= 16                   ? TELVANE_ST_SC_SPECIFIC
                              : within <= last_named[st / 32] ? TELVANE_ST_DEFINED
                                                              : TELVANE_ST_RESERVED;
    FUZZ_CHECK(kind == expected_kind);
}

bool same_time(const TelvaneTime &t, const Time &e) {
    if (!e.valid) {
        static const TelvaneTime zero{};
        return std::memcmp(&t, &zero, sizeof t) == 0;
    }
    return t.valid == 1 && t.year == e.f[0] && t.month == e.f[1] && t.day == e.f[2] && t.hour == e.f[3] &&
           t.minute == e.f[4] && t.second == e.f[5] && t.zone == e.zone;
}

void check(const std::string &hex, const Expected *expected) {
    StatusReport r;
    std::memset(r.recipient, 'Z', sizeof r.recipient);
    r.mr = 0xA5;
    const ReportError error = telvane::pdu::decode_status_report(hex.data(), hex.size(), r);
    if (error != ReportError::none) {
        FUZZ_CHECK(r.mr == 0xA5 && r.recipient[sizeof r.recipient - 1] == 'Z');  // untouched
    } else {
        FUZZ_CHECK(std::memchr(r.recipient, '\0', sizeof r.recipient) != nullptr);
        FUZZ_CHECK((r.first & 3) == 2);
        FUZZ_CHECK(telvane::pdu::message_type(hex.data(), hex.size()) == 2);
        check_status(r.st);
    }
    if (expected == nullptr) return;
    FUZZ_CHECK(error == expected->error);
    if (error != ReportError::none) return;
    FUZZ_CHECK(r.first == expected->first && r.mr == expected->mr && r.ra_type == expected->type);
    FUZZ_CHECK(expected->recipient == r.recipient);
    FUZZ_CHECK(same_time(r.scts, expected->scts) && same_time(r.dt, expected->dt));
    FUZZ_CHECK(r.st == expected->st);
    FUZZ_CHECK(r.pid == expected->pid && r.dcs == expected->dcs && r.udl == expected->udl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        const Expected e = reference(data + 1, size - 1);
        check(fuzz::hex_text(data + 1, size - 1), &e);
    } else {
        check(std::string(reinterpret_cast<const char *>(data + 1), size - 1), nullptr);
    }
    return 0;
}
