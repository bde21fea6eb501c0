// Long messages: the plan as the C interface shows it, the per-destination
// choice of concatenation references, and the sending of the parts on a
// responsive port.
#pragma once

#include <cstdint>

#include "at/session.hpp"
#include "telvane.h"

namespace telvane {

// iPlanLongMsg / iPlanLongMsgEx: the parts count, 0 when refused. flags:
// TELVANE_LONG_REF16 plans for the 16-bit reference's header.
int plan_long_msg(const char *utf8, std::int32_t flags, TelvanePlan &plan);
inline int plan_long_msg(const char *utf8, TelvanePlan &plan) { return plan_long_msg(utf8, 0, plan); }

// A reference for a new set to number that no set in flight to it holds:
// 0..255, or 0..65535 with ref16.
std::uint16_t take_reference(const char *number, bool ref16);
// Marks ref as held for number again (a resumed set), or lets it go.
void hold_reference(const char *number, std::uint16_t ref);
void release_reference(const char *number, std::uint16_t ref);

// iSendLongMsg on a responsive session.
int send_long_msg(at::Session &s, const char *utf8, const char *number, const char *smsc, std::int32_t flags,
                  TelvaneLongSend &state);

}  // namespace telvane
