// The modem's message storage ("SM"): numbered slots 1..capacity.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdu.hpp"

namespace modemsim {

// TS 27.005 <stat>: 0 "REC UNREAD", 1 "REC READ", 2 "STO UNSENT", 3 "STO SENT".
enum class MsgStatus { RecUnread = 0, RecRead = 1, StoUnsent = 2, StoSent = 3 };
const char* status_text(MsgStatus s);
bool parse_status(std::string_view s, MsgStatus& out);  // text, digit or short name

struct StoredMessage {
  MsgStatus status = MsgStatus::RecUnread;
  DeliverPdu pdu;
  // Set for messages injected as a ready PDU and for messages written with
  // AT+CMGW: listed as given, never re-encoded.
  Bytes raw;
  bool submit = false;  // raw is an SMS-SUBMIT (written by the terminal)
  size_t raw_tpdu_length = 0;
  // <alpha> of the listings: the originator's phone-book name, shown by modems
  // for known numbers (raw bytes of the character set in use).
  std::string alpha;
  // A status report (raw is an SMS-STATUS-REPORT): its text-mode fields,
  // "<fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>".
  std::string report_text;
};

class MessageStore {
 public:
  static constexpr int kMaxCapacity = 10000;
  explicit MessageStore(int capacity) : capacity_(capacity) {}

  int capacity() const { return capacity_; }
  int used() const { return static_cast<int>(slots_.size()); }

  // Stores at `index` (1-based) or, with 0, at the lowest free slot.
  // Returns the index used, or -1 when full, occupied or out of range.
  int add(StoredMessage m, int index = 0);
  StoredMessage* find(int index);
  bool erase(int index);
  int erase_if(const std::function<bool(const StoredMessage&)>& pred);
  void clear() { slots_.clear(); }
  std::vector<int> indexes() const;

 private:
  int capacity_;
  std::map<int, StoredMessage> slots_;
};

// PDU for a stored message with its TPDU length; false when it cannot be encoded.
bool stored_pdu(const StoredMessage& m, Bytes& pdu, size_t& tpdu_length, std::string& error);

}  // namespace modemsim
