/*
 * Keeps messages in numbered slots and turns a stored message back into PDU bytes. A slot number
 * from add is the key that find and erase take, and it stays with its message until that message
 * is erased. The status helpers map between the enum and its text forms.
 */
#include "store.hpp"

#include <cctype>

namespace modemsim {

const char* status_text(MsgStatus s) {
  switch (s) {
    case MsgStatus::RecUnread: return "REC UNREAD";
    case MsgStatus::RecRead: return "REC READ";
    case MsgStatus::StoUnsent: return "STO UNSENT";
    case MsgStatus::StoSent: return "STO SENT";
  }
  return "";
}

// Ignores case, so "rec read" matches; out keeps its old value when false is returned.
bool parse_status(std::string_view s, MsgStatus& out) {
  std::string u;
  for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u == "0" || u == "UNREAD" || u == "REC UNREAD") {
    out = MsgStatus::RecUnread;
  } else if (u == "1" || u == "READ" || u == "REC READ") {
    out = MsgStatus::RecRead;
  } else if (u == "2" || u == "UNSENT" || u == "STO UNSENT") {
    out = MsgStatus::StoUnsent;
  } else if (u == "3" || u == "SENT" || u == "STO SENT") {
    out = MsgStatus::StoSent;
  } else {
    return false;
  }
  return true;
}

int MessageStore::add(StoredMessage m, int index) {
  if (index == 0) {
    // With slots 1 and 3 taken, index 0 becomes 2; if no slot is free it stays 0 and the call
    // fails.
    for (int i = 1; i <= capacity_; ++i) {
      if (slots_.count(i) == 0) {
        index = i;
        break;
      }
    }
    if (index == 0) return -1;
  }
  if (index < 1 || index > capacity_ || slots_.count(index) != 0) return -1;
  slots_.emplace(index, std::move(m));
  return index;
}

StoredMessage* MessageStore::find(int index) {
  auto it = slots_.find(index);
  return it == slots_.end() ? nullptr : &it->second;
}

bool MessageStore::erase(int index) { return slots_.erase(index) != 0; }

int MessageStore::erase_if(const std::function<bool(const StoredMessage&)>& pred) {
  int n = 0;
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (pred(it->second)) {
      // erase returns the next iterator, so only the other branch steps forward.
      it = slots_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

std::vector<int> MessageStore::indexes() const {
  std::vector<int> out;
  for (const auto& kv : slots_) out.push_back(kv.first);
  return out;
}

bool stored_pdu(const StoredMessage& m, Bytes& pdu, size_t& tpdu_length, std::string& error) {
  // Ready bytes win over the pdu fields, and error is then left untouched.
  if (!m.raw.empty()) {
    pdu = m.raw;
    tpdu_length = m.raw_tpdu_length;
    return true;
  }
  return encode_deliver(m.pdu, pdu, tpdu_length, error);
}

}  // namespace modemsim
