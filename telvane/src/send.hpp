// Pieces of SMS submission that need no modem.
#pragma once

#include <cstddef>

#include "io.hpp"

namespace telvane {

constexpr std::size_t kPartUnits = 138;

// A text with a byte of 0xA1 or above goes out as UCS-2.
bool is_wide(const char *text, std::size_t len);

// Length in bytes of the first part of text: at most 138 units, where in a
// wide text every character counts 2 units.
std::size_t first_part(const char *text, std::size_t len);

// A number goes into an AT command: only dialling characters, at most
// pdu::kMaxDestination of them.
bool plain_number(const char *number);

enum class NumberRule { unchanged, prefixed, refused };

// Puts 86 (wide text) or +86 in front of a mobile number beginning with 13;
// refuses 8613... numbers that are not 13 characters long.
NumberRule apply_number_rules(char *number, bool wide);

// What one bSendMsg call sends, worked out before any byte goes out.
struct Outgoing {
    bool wide = false;     // PDU format, UCS-2
    char command[200];     // AT+CMGS=... with its CR
    char body[512];        // hex PDU or text, ended by Ctrl-Z
    std::size_t body_len = 0;
};

// The checks and the cutting of bSendMsg: fills rest and out; false (with
// the status text bSendMsg gives) when nothing may be sent.
bool prepare_send(const char *text, char *number, const char *smsc, char *rest, Status &st, Outgoing &out);

// The checks and the PDU of bSendWapPush; false (with its status text) when
// nothing may be sent.
bool prepare_wap_push(const char *number, const char *title, const char *url, Status &st, Outgoing &out);

}  // namespace telvane
