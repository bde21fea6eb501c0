#include <cstring>

#include "pdu/pdu.hpp"

namespace telvane::pdu {

bool destination_octets(const char *number, Address &out, std::uint8_t (&octets)[kMaxAddressOctets]) {
    if (number == nullptr) return false;
    // A plus sign is dropped and makes the number international, as does
    // China's country code; short codes and national numbers are of type
    // unknown, ISDN plan, so the network applies its own dialling rules.
    const char *const digits = number[0] == '+' ? number + 1 : number;
    const std::size_t most = kMaxDestination - static_cast<std::size_t>(digits - number);
    int any = 0;  // the values OR-ed together: negative once one is not a digit
    std::size_t count = 0;
    for (;; count += 2) {  // two digits, one octet, at a time
        if (digits[count] == '\0') break;
        if (count >= most) return false;  // too long
        const int low = HexWriter::semi_octet_value(digits[count]);
        const bool odd_end = digits[count + 1] == '\0';
        if (!odd_end && count + 1 >= most) return false;
        const int high = odd_end ? 0xF : HexWriter::semi_octet_value(digits[count + 1]);
        any |= low | high;
        octets[count / 2] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
        if (odd_end) {
            ++count;
            break;
        }
    }
    const bool international = digits != number || (count >= 2 && number[0] == '8' && number[1] == '6');
    out = {static_cast<std::uint8_t>(international ? 0x91 : 0x81), digits, count};
    return count > 0 && any >= 0;
}

bool destination_address(const char *number, Address &out) {
    std::uint8_t octets[kMaxAddressOctets];
    return destination_octets(number, out, octets);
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
