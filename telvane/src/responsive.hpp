// The dialogues of a port in responsive mode: the same commands in the same
// order as the fixed dialogues, paced by the modem's answers.
#pragma once

#include "at/session.hpp"
#include "io.hpp"

namespace telvane::responsive {

bool auto_init(at::Session &s, ModemInfo *info, int text_mode, char *status);
bool clr_sim(at::Session &s);
bool send_msg(at::Session &s, const char *text, char *number, const char *smsc, char *rest, char *status);
int recv_msg(at::Session &s, MessageList *result, int text_mode);
bool send_wap_push(at::Session &s, const char *number, const char *title, const char *url, char *status);

}  // namespace telvane::responsive
