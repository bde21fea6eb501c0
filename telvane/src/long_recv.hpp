// Long messages received as one: the listing of a responsive port's storage
// in PDU format fed to the port's reassembler, and the deletions it asks for.
#pragma once

#include <cstdint>

#include "at/session.hpp"
#include "telvane.h"

namespace telvane {

// iRecvLongMsg on a responsive session: the number of messages handed over.
int recv_long_msg(at::Session &s, TelvaneLongMsg *messages, std::size_t capacity);

// bSetLongRecvTimeout: ms > 0 sets the port's time-out for incomplete sets.
void set_long_recv_timeout(at::Session &s, std::uint64_t ms);

}  // namespace telvane
