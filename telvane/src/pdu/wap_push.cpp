#include <initializer_list>

#include "pdu/pdu.hpp"

namespace telvane::pdu {
namespace {

void octets(HexWriter &w, std::initializer_list<std::uint8_t> list) {
    for (std::uint8_t v : list) w.octet(v);
}

void inline_string(HexWriter &w, const char *s, std::size_t len) {
    w.octet(0x03);  // STR_I
    for (std::size_t i = 0; i < len; ++i) w.octet(static_cast<std::uint8_t>(s[i]));
    w.octet(0x00);
}

}  // namespace

bool build_wap_push(HexWriter &w, const char *number, const char *url, std::size_t url_len, const char *title,
                    std::size_t title_len) {
    if (number == nullptr || url == nullptr || title == nullptr) return false;
    for (int i = 0; i < 11; ++i)
        if (number[i] == '\0') return false;
    if (url_len + title_len > kMaxPushTexts) return false;

    octets(w, {0x00,         // SMSC length 0: the modem's stored service centre
               0x51,         // SMS-SUBMIT, TP-VPF relative, TP-UDHI
               0x00,         // TP-MR
               0x0B,         // TP-DA length: 11 digits
               0xA1});       // TP-DA type: national number, ISDN plan
    // TP-DA semi-octets; only the low four bits of each character count.
    for (int i = 0; i < 5; ++i)
        w.octet(static_cast<std::uint8_t>((number[2 * i + 1] & 0x0F) << 4 | (number[2 * i] & 0x0F)));
    w.octet(static_cast<std::uint8_t>(0xF0 | (number[10] & 0x0F)));
    octets(w, {0x00,         // TP-PID
               0xF5,         // TP-DCS: 8-bit data, class 1
               0xA7,         // TP-VP: 24 hours
               0x00});       // TP-UDL, filled in below
    octets(w, {0x0B,                                // UDH length
               0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0,  // ports 2948 <- 9200
               0x00, 0x03, 0x03, 0x01, 0x01});      // concatenation: ref 3, part 1 of 1
    octets(w, {0x29,                                // WSP transaction id
               0x06,                                // WSP Push
               0x06,                                // headers length
               0x03, 0xAE, 0x81, 0xEA,              // application/vnd.wap.sic; charset=utf-8
               0x8D, 0xCA});                        // Content-Length: 74
    octets(w, {0x02, 0x05, 0x6A, 0x00,              // WBXML 1.2, SI 1.0, UTF-8, no string table
               0x45,                                // <si>
               0xC6,                                // <indication ...>
               0x08,                                // action="signal-high"
               0x0C});                              // href="http://
    inline_string(w, url, url_len);
    w.octet(0x01);  // end of attributes
    inline_string(w, title, title_len);
    octets(w, {0x01,    // </indication>
               0x01});  // </si>
    w.patch(kPushUdlOctet, static_cast<std::uint8_t>(36 + url_len + title_len));
    return w.ok();
}

}  // namespace telvane::pdu
