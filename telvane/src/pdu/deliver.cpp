#include <cstring>

#include "codepage/codepage.hpp"
#include "pdu/pdu.hpp"

namespace telvane::pdu {
namespace {

// Semi-octet digits as text: each pair of hex characters swapped; in an
// address a final F is filler and dropped (a time stamp has none: it keeps
// all 14). Keeps at most cap - 1 characters, terminated.
void swapped_digits(const char *hex, std::size_t n, char *out, std::size_t cap, bool filler = true) {
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < n && k + 1 < cap; i += 2) {
        out[k++] = hex[i + 1];
        if (k + 1 < cap) out[k++] = hex[i];
    }
    if (filler && k > 0 && n > 0 && k == n && (out[k - 1] == 'F' || out[k - 1] == 'f')) --k;
    out[k] = '\0';
}

void copy_field(char *field, std::size_t size, const char *src) {
    std::memset(field, 0, size);
    std::size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(field, src, n);
}

}  // namespace

bool decode_deliver(const char *hex, std::size_t len, MessageRecord &rec) {
    HexReader r(hex, len);
    MessageRecord out;
    std::memset(&out, 0, sizeof out);
    std::uint8_t v = 0;
    const char *p = nullptr;
    char digits[2 * 255 + 1];

    // Service-centre address: length in octets, type, digits.
    std::uint8_t smsc_len = 0;
    if (!r.octet(smsc_len)) return false;
    if (smsc_len > 0) {
        if (!r.octet(v)) return false;  // type of address, not kept
        if (!r.chars(2u * (smsc_len - 1), p)) return false;
        swapped_digits(p, 2u * (smsc_len - 1), digits, sizeof digits);
        copy_field(out.smscNumber, sizeof out.smscNumber, digits);
    }
    if (!r.octet(v)) return false;  // first octet: type and UDHI not examined

    // TP-OA: length in digits, type, digits.
    std::uint8_t oa_digits = 0;
    if (!r.octet(oa_digits) || !r.octet(v)) return false;
    std::size_t oa_chars = (oa_digits + 1u) / 2u * 2u;
    if (!r.chars(oa_chars, p)) return false;
    swapped_digits(p, oa_chars, digits, sizeof digits);
    const char *peer = digits;
    if (peer[0] == '8' && peer[1] == '6') peer += 2;
    copy_field(out.peerNumber, sizeof out.peerNumber, peer);

    if (!r.octet(out.protocolId) || !r.octet(out.codingScheme)) return false;  // TP-PID, TP-DCS
    if (!r.chars(14, p)) return false;                                         // TP-SCTS
    swapped_digits(p, 14, digits, sizeof digits, false);
    copy_field(out.timestamp, sizeof out.timestamp, digits);

    std::uint8_t udl = 0;
    if (!r.octet(udl)) return false;  // TP-UDL
    constexpr std::size_t kTextMax = sizeof out.text - 1;

    if (out.codingScheme == 0x00) {
        // GSM 7-bit default alphabet, septets packed LSB first. Septets are
        // kept as bytes of their own value (no alphabet translation).
        std::size_t octets = (7u * udl + 7u) / 8u;
        std::size_t n = 0;
        unsigned carry = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            if (!r.octet(v)) return false;
            unsigned s = static_cast<unsigned>(i % 7);
            unsigned septet = ((static_cast<unsigned>(v) << s) | carry) & 0x7F;
            carry = static_cast<unsigned>(v) >> (7 - s);
            if (n < udl && n < kTextMax) out.text[n++] = static_cast<char>(septet);
            if (s == 6) {
                if (n < udl && n < kTextMax) out.text[n++] = static_cast<char>(carry & 0x7F);
                carry = 0;
            }
        }
        out.text[n] = '\0';
    } else if (out.codingScheme == 0x08) {
        // UCS-2, high octet first.
        char16_t units[128];
        std::size_t count = udl / 2u;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t hi = 0, lo = 0;
            if (!r.octet(hi) || !r.octet(lo)) return false;
            units[i] = static_cast<char16_t>(hi << 8 | lo);
        }
        if (udl % 2u != 0 && !r.octet(v)) return false;
        std::size_t n = codepage::utf16_to_ansi(units, count, out.text, 160);
        out.text[n] = '\0';
    } else {
        // 8-bit data and every other coding: the octets unchanged.
        std::size_t n = 0;
        for (std::size_t i = 0; i < udl; ++i) {
            if (!r.octet(v)) return false;
            if (n < kTextMax) out.text[n++] = static_cast<char>(v);
        }
        out.text[n] = '\0';
    }
    out.storageIndex = rec.storageIndex;
    rec = out;
    return true;
}

}  // namespace telvane::pdu
