// Concatenated messages (TS 23.040 9.2.3.24.1 and 9.2.3.24.8) as a phone
// sees them: parts put together by peer, reference and count whatever order
// they come in, and a text cut into the parts a sender would make.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pdu.hpp"

namespace modemsim {

// The concatenation element of a user data header, when there is one.
struct ConcatHeader {
  bool present = false;
  bool ref16 = false;  // element 08
  int ref = 0;
  int count = 0;
  int seq = 0;
};
ConcatHeader find_concat(const Bytes& udh);

// A set put together.
struct AssembledSet {
  std::string peer;
  bool ref16 = false;
  int ref = 0;
  int count = 0;
  int received = 0;   // distinct parts so far
  int duplicates = 0; // parts that came again
  Coding coding = Coding::Gsm7;
  bool mixed = false;  // parts of different codings
  std::string text;    // UTF-8, complete sets only
  bool complete() const { return received == count; }
};

// Parts in, whole sets out. 7-bit parts join as septets, UCS-2 parts as
// code units (so a surrogate pair split by the sender reads whole), 8-bit
// parts as octets; the text is decoded from the joined payload.
class SetAssembler {
 public:
  // Adds one part; user data as decode_user_data gave it plus the raw user
  // data field (for the payload). Returns the set (complete or not).
  const AssembledSet& add(const std::string& peer, const ConcatHeader& h, uint8_t udl, const Bytes& ud,
                          const UserData& user, bool* duplicate = nullptr);
  std::vector<const AssembledSet*> sets() const;
  // Drops the set (a complete one whose key comes again).
  void forget(const AssembledSet& s) { sets_.erase(std::make_tuple(s.peer, s.ref16, s.ref, s.count)); }
  void clear() { sets_.clear(); }

 private:
  struct Entry {
    AssembledSet set;
    std::map<int, Bytes> payload;  // septets, UCS-2 octets or 8-bit octets per part
  };
  std::map<std::tuple<std::string, bool, int, int>, Entry> sets_;
};

// A long text cut as a sender would: GSM 7-bit (an escape stays with its
// code) or UCS-2 (a surrogate pair stays whole unless split_pairs), parts of
// 153/152 septets or 67/66 units after the 8-bit/16-bit reference header.
// Each part's payload: septets (7-bit) or UCS-2 octets. False when the text
// does not fit the coding or 255 parts.
bool cut_long_text(const std::u32string& text, Coding coding, bool ref16, bool split_pairs,
                   std::vector<Bytes>& parts, std::string& error);

}  // namespace modemsim
