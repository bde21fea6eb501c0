#include <cstring>

#include "pdu/pdu.hpp"

namespace telvane::pdu {

bool destination_address(const char *number, Address &out) {
    if (number == nullptr) return false;
    std::size_t len = std::strlen(number);
    if (len == 0 || len > kMaxDestination) return false;
    if (number[0] == '+') {
        out = {0x91, number + 1, len - 1};  // international, ISDN plan
    } else if (len >= 2 && number[0] == '8' && number[1] == '6') {
        out = {0x91, number, len};  // China's country code: international
    } else {
        // Short codes and national numbers: type unknown, ISDN plan, so the
        // network applies its own dialling rules.
        out = {0x81, number, len};
    }
    return out.count > 0 && all_semi_octets(out.digits, out.count);
}

void write_smsc(HexWriter &w, const char *smsc, std::size_t smsc_len) {
    if (smsc_len == 0) {
        w.octet(0x00);  // SMSC length 0: the modem's stored service centre
    } else {
        w.octet(static_cast<std::uint8_t>((smsc_len + 1) / 2 + 1));  // SMSC length in octets
        w.octet(0x91);                                               // SMSC type of address
        w.semi_octets(smsc, smsc_len);
    }
}

SubmitError build_submit(HexWriter &w, const char *smsc, const char *destination, const char16_t *units,
                         std::size_t count) {
    if (smsc == nullptr) smsc = "";
    if (smsc[0] == '+') ++smsc;
    std::size_t smsc_len = std::strlen(smsc);
    if (smsc_len > kMaxSmscDigits || !all_semi_octets(smsc, smsc_len)) return SubmitError::smsc;
    Address da;
    if (!destination_address(destination, da)) return SubmitError::destination;
    if (count > kMaxUcs2Units || (count > 0 && units == nullptr)) return SubmitError::user_data;

    write_smsc(w, smsc, smsc_len);
    w.octet(0x11);                                   // SMS-SUBMIT, TP-VPF relative
    w.octet(0x00);                                   // TP-MR
    w.octet(static_cast<std::uint8_t>(da.count));   // TP-DA length in digits
    w.octet(da.type);                                // TP-DA type of address
    w.semi_octets(da.digits, da.count);              // TP-DA digits
    w.octet(0x00);                                   // TP-PID
    w.octet(0x08);                                   // TP-DCS: UCS-2
    w.octet(0x00);                                   // TP-VP: 5 minutes
    w.octet(static_cast<std::uint8_t>(2 * count));  // TP-UDL in octets
    for (std::size_t i = 0; i < count; ++i) {        // TP-UD, high octet first
        w.octet(static_cast<std::uint8_t>(units[i] >> 8));
        w.octet(static_cast<std::uint8_t>(units[i] & 0xFF));
    }
    return w.ok() ? SubmitError::none : SubmitError::space;
}

}  // namespace telvane::pdu
