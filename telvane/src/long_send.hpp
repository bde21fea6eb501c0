// Long messages: the plan as the C interface shows it, the per-destination
// choice of concatenation references, and the sending of the parts on a
// responsive port.
#pragma once

#include <cstdint>

#include "at/session.hpp"
#include "telvane.h"

namespace telvane {

// iPlanLongMsg: the parts count, 0 when refused.
int plan_long_msg(const char *utf8, TelvanePlan &plan);

// A reference for a new set to number that no set in flight to it holds.
std::uint8_t take_reference(const char *number);
// Marks ref as held for number again (a resumed set), or lets it go.
void hold_reference(const char *number, std::uint8_t ref);
void release_reference(const char *number, std::uint8_t ref);

// iSendLongMsg on a responsive session.
int send_long_msg(at::Session &s, const char *utf8, const char *number, const char *smsc, std::int32_t flags,
                  TelvaneLongSend &state);

}  // namespace telvane
