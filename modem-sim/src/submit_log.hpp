// Log lines that describe a submitted message field by field, including the
// WAP push (WSP header and Service Indication) carried by an 8-bit message.
#pragma once

#include <string>
#include <vector>

#include "pdu.hpp"

namespace modemsim {

std::vector<std::string> describe_submit(const SubmitPdu& s, int mr, const Bytes& raw);

// A short description of a WBXML Service Indication ("action=... href=... text=..."),
// or empty when the bytes are not one.
std::string describe_si(const Bytes& wbxml);

}  // namespace modemsim
