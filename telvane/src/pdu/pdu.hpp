// SMS PDUs (TS 23.040): the SMS-SUBMIT of a UCS-2 message, the SMS-DELIVER
// decoder for received messages, and the WAP push Service Indication.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdu/hex.hpp"
#include "telvane.h"

namespace telvane::pdu {

constexpr std::size_t kMaxSmscDigits = 15;
constexpr std::size_t kMaxDestination = 29;  // characters, a leading '+' included
constexpr std::size_t kMaxUcs2Units = 70;    // 140 octets of user data
constexpr std::size_t kMaxPushTexts = 104;   // URL and title octets in one push

// TP-DA of a destination: type of address and the digits after it.
struct Address {
    std::uint8_t type = 0;
    const char *digits = nullptr;
    std::size_t count = 0;
};
// False when the number is empty, too long or holds a character that has no
// semi-octet.
bool destination_address(const char *number, Address &out);

// The service-centre field of a SUBMIT: international digits, or length 0
// for the modem's own service centre. The digits were checked by the caller.
void write_smsc(HexWriter &w, const char *smsc, std::size_t smsc_len);

enum class SubmitError { none, smsc, destination, user_data, space };

// SMS-SUBMIT with the service-centre field, UCS-2 user data, 5 minutes of
// validity. An empty smsc gives a zero-length service-centre field (the
// modem's own setting).
SubmitError build_submit(HexWriter &w, const char *smsc, const char *destination, const char16_t *units,
                         std::size_t count);

// Decodes one SMS-DELIVER PDU (hex text, ends at len) into rec: smscNumber,
// peerNumber (digits, leading 86 removed), protocolId, codingScheme,
// timestamp, text. rec is written only when the whole PDU decoded.
bool decode_deliver(const char *hex, std::size_t len, MessageRecord &rec);

// Position of TP-UDL in the WAP push PDU, in octets.
constexpr std::size_t kPushUdlOctet = 14;

// The WAP push PDU for an 11-character number and the UTF-8 texts.
bool build_wap_push(HexWriter &w, const char *number, const char *url, std::size_t url_len, const char *title,
                    std::size_t title_len);

}  // namespace telvane::pdu
