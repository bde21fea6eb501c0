/*
 * Joins the parts of a long message into one set, and cuts a long text into such parts. The header
 * that find_concat reads from a received part gives SetAssembler::add the key under which payloads
 * collect, and the text is decoded once the set holds as many distinct parts as its count. In the
 * other direction cut_long_text yields payloads only, with room already left for the header.
 */
#include "concat.hpp"

#include "gsm_alphabet.hpp"
#include "text_codec.hpp"

namespace modemsim {

ConcatHeader find_concat(const Bytes& udh) {
  ConcatHeader h;
  std::vector<UdhElement> elements;
  if (!parse_udh(udh, elements)) return h;
  for (const auto& e : elements) {
    if (e.iei == 0x00 && e.data.size() == 3) {
      // When the header holds several such elements, the last one replaces those before it.
      h = ConcatHeader{true, false, e.data[0], e.data[1], e.data[2]};
    } else if (e.iei == 0x08 && e.data.size() == 4) {
      h = ConcatHeader{true, true, (e.data[0] << 8) | e.data[1], e.data[2], e.data[3]};
    }
  }
  // TS 23.040: a count of 0, or a sequence number of 0 or past the count,
  // makes the element one to ignore.
  if (h.present && (h.count == 0 || h.seq == 0 || h.seq > h.count)) h.present = false;
  return h;
}

const AssembledSet& SetAssembler::add(const std::string& peer, const ConcatHeader& h, uint8_t udl, const Bytes& ud,
                                      const UserData& user, bool* duplicate) {
  Entry& e = sets_[std::make_tuple(peer, h.ref16, h.ref, h.count)];
  AssembledSet& s = e.set;
  // A count of 0 marks an entry the map has just created, so h must be a header that find_concat
  // left present.
  if (s.count == 0) {
    s.peer = peer;
    s.ref16 = h.ref16;
    s.ref = h.ref;
    s.count = h.count;
    s.coding = user.coding;
  } else if (s.coding != user.coding) {
    s.mixed = true;
  }
  // The payload after the header, as the part's coding counts it.
  const size_t header_octets = user.udh.empty() ? 0 : user.udh.size() + 1;
  Bytes payload;
  if (user.coding == Coding::Gsm7) {
    // The header takes whole septets: 6 octets are 48 bits, (48 + 6) / 7 = 7 septets, which leaves
    // 153 of 160.
    const size_t header_septets = (header_octets * 8 + 6) / 7;
    if (udl >= header_septets) unpack_septets(ud, header_septets, udl - header_septets, payload);
  } else if (header_octets <= udl && udl <= ud.size()) {
    payload.assign(ud.begin() + static_cast<long>(header_octets), ud.begin() + udl);
  }
  const bool again = e.payload.count(h.seq) != 0;
  if (duplicate) *duplicate = again;
  // A repeat leaves the first payload in place, so received counts distinct sequence numbers and
  // can be compared with count.
  if (again) {
    ++s.duplicates;
  } else {
    e.payload[h.seq] = payload;
    ++s.received;
  }
  if (s.complete() && s.text.empty()) {
    Bytes joined;
    // The map is ordered by sequence number, so the parts join in the right order however they
    // arrived.
    for (const auto& [seq, p] : e.payload) joined.insert(joined.end(), p.begin(), p.end());
    if (s.coding == Coding::Gsm7) {
      s.text = u32_to_utf8(gsm7_decode(joined));
    } else if (s.coding == Coding::Ucs2) {
      s.text = u32_to_utf8(utf16_to_u32(utf16_from_be(joined.data(), joined.size())));
    } else {
      s.text.assign(joined.begin(), joined.end());
    }
  }
  return s;
}

std::vector<const AssembledSet*> SetAssembler::sets() const {
  std::vector<const AssembledSet*> out;
  for (const auto& kv : sets_) out.push_back(&kv.second.set);
  return out;
}

bool cut_long_text(const std::u32string& text, Coding coding, bool ref16, bool split_pairs, std::vector<Bytes>& parts,
                   std::string& error) {
  parts.clear();
  if (text.empty()) {
    error = "empty text";
    return false;
  }
  if (coding == Coding::Gsm7) {
    if (!gsm7_can_encode(text)) {
      error = "text has characters outside the GSM alphabet";
      return false;
    }
    const size_t room = ref16 ? 152 : 153;
    Bytes part;
    for (char32_t c : text) {
      // Encoding one character at a time keeps an escape with its code: a euro sign takes 2
      // septets, so at 152 of 153 the part is closed and the sign starts the next.
      const Bytes codes = gsm7_encode(std::u32string(1, c));
      if (part.size() + codes.size() > room) {
        parts.push_back(part);
        part.clear();
      }
      part.insert(part.end(), codes.begin(), codes.end());
    }
    parts.push_back(part);
  } else if (coding == Coding::Ucs2) {
    const std::u16string units = u32_to_utf16(text);
    const size_t room = ref16 ? 66 : 67;
    std::u16string part;
    for (size_t i = 0; i < units.size(); ++i) {
      const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size();
      // At 66 of 67 units a whole pair no longer fits and moves to the next part; with split_pairs
      // each half counts as 1.
      const size_t width = high && !split_pairs ? 2 : 1;
      if (part.size() + width > room) {
        const std::string be = utf16_to_be(part);
        parts.emplace_back(be.begin(), be.end());
        part.clear();
      }
      part += units.substr(i, width);
      i += width - 1;
    }
    const std::string be = utf16_to_be(part);
    parts.emplace_back(be.begin(), be.end());
  } else {
    error = "long texts go as gsm7 or ucs2";
    return false;
  }
  if (parts.size() > 255) {
    error = "more than 255 parts";
    return false;
  }
  return true;
}

}  // namespace modemsim
