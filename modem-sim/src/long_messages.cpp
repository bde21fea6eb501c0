// Long messages: concatenated SUBMITs put together as the recipient's phone
// would show them, concatenated DELIVER sets injected part by part (in any
// order, a part missing or late), and the status reports the network sends
// after a submission that asked for one.
#include <algorithm>

#include "bytes.hpp"
#include "gsm_alphabet.hpp"
#include "modem_internal.hpp"
#include "text_codec.hpp"

namespace modemsim {

namespace {

// The one format for a complete set, shared by note_part and list_sets so that both log the same
// fields. Parts that disagree on their coding show as "mixed".
std::string set_line(const AssembledSet& s) {
  return "SET da=" + escape_text(s.peer) + " ref=" + std::to_string(s.ref) + " ref16=" + (s.ref16 ? "1" : "0") +
         " parts=" + std::to_string(s.received) + "/" + std::to_string(s.count) +
         " coding=" + (s.mixed ? "mixed" : coding_name(s.coding)) + " duplicates=" + std::to_string(s.duplicates) +
         " text=" + escape_text(s.text);
}

// "3,1,2" -> {3,1,2}; "2:500,4:900" with pairs.
bool parse_list(std::string_view s, std::vector<int>& out, int lo, int hi) {
  // Empty input succeeds with nothing added, and a trailing comma is accepted. On a bad number the
  // values before it stay in out, so a caller must not use the list after false.
  while (!s.empty()) {
    size_t comma = s.find(',');
    int v = 0;
    if (!parse_int(s.substr(0, comma), v, lo, hi)) return false;
    out.push_back(v);
    s.remove_prefix(comma == std::string_view::npos ? s.size() : comma + 1);
  }
  return true;
}

// The text of a part for inject's text=, escaped so that unescape gives it back.
std::string hex_upper(const Bytes& b) { return to_hex(b); }

}  // namespace

// Files one submitted part under its recipient and concatenation header, and logs the whole text
// once the last part is in. Messages without such a header are ignored.
void Modem::note_part(const SubmitPdu& s) {
  const ConcatHeader h = find_concat(s.user.udh);
  if (!h.present) return;
  const std::string peer = s.da.display();
  // A part for a set already complete begins a new set with the same key, as
  // a phone that has shown the first one would take it.
  for (const AssembledSet* done : sent_sets_.sets()) {
    // Recipient, reference, reference width and part count together identify a set; an 8-bit
    // reference 5 and a 16-bit reference 5 are different sets.
    if (done->complete() && done->peer == peer && done->ref16 == h.ref16 && done->ref == h.ref &&
        done->count == h.count) {
      // The set is copied to the finished list before it is forgotten, and the loop ends at once
      // because done must not be used afterwards.
      sent_done_.push_back(*done);
      sent_sets_.forget(*done);
      break;
    }
  }
  bool again = false;
  const AssembledSet& set = sent_sets_.add(peer, h, s.udl, s.ud, s.user, &again);
  log("SUBMIT-PART da=" + escape_text(peer) + " ref=" + std::to_string(h.ref) + " ref16=" + (h.ref16 ? "1" : "0") +
      " part=" + std::to_string(h.seq) + "/" + std::to_string(h.count) + (again ? " again" : ""));
  // A repeated part does not log the full set a second time.
  if (!again && set.complete()) log(set_line(set));
}

// Lists the finished sets that a later one with the same key replaced, then the sets still held,
// complete or not.
void Modem::list_sets() {
  for (const AssembledSet& s : sent_done_) log(set_line(s));
  for (const AssembledSet* s : sent_sets_.sets()) {
    if (s->complete()) {
      log(set_line(*s));
    } else {
      log("SET-PARTIAL da=" + escape_text(s->peer) + " ref=" + std::to_string(s->ref) + " ref16=" +
          (s->ref16 ? "1" : "0") + " parts=" + std::to_string(s->received) + "/" + std::to_string(s->count));
    }
  }
}

// Splits the arguments at spaces, skipping runs of them, and changes the settings only once a
// whole form has been accepted. Any other input leaves them as they were and puts the accepted
// forms in result.
bool Modem::set_reports(std::string_view args, std::string& result) {
  std::vector<std::string> words;
  while (!args.empty()) {
    size_t sp = args.find(' ');
    if (sp != 0) words.emplace_back(args.substr(0, sp));
    args.remove_prefix(sp == std::string_view::npos ? args.size() : sp + 1);
  }
  int delay = 0;
  if (words.size() == 1 && words[0] == "off") {
    reports_ = Reports::off;
    return true;
  }
  if (words.size() == 2 && words[0] == "delivered" && parse_int(words[1], delay, 0, kMaxLatencyMs)) {
    reports_ = Reports::delivered;
    reports_status_ = 0;
    reports_delay_ms_ = delay;
    return true;
  }
  // TS 23.040 9.2.3.15: a failed delivery has TP-ST 0x40..0x7F (permanent)
  // or 0x60..0x6F (temporary, given up); anything 0..255 is taken as given.
  if (words.size() == 3 && words[0] == "failed" && parse_int(words[2], delay, 0, kMaxLatencyMs)) {
    Bytes b;
    std::string_view t = words[1];
    // The status is hexadecimal with or without the prefix and must have exactly two digits: "46"
    // and "0x46" both give 70.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    if (t.size() == 2 && from_hex(t, b)) {
      reports_ = Reports::failed;
      reports_status_ = b[0];
      reports_delay_ms_ = delay;
      return true;
    }
  }
  result = "set reports takes off, delivered DELAY_MS or failed TPST(hex) DELAY_MS";
  return false;
}

// Returns -1 when nothing is waiting and 0 when an event is overdue. The main loop relies on that
// difference to choose between no timeout and an immediate wake-up.
long long Modem::ms_until_due() const {
  if (timed_.empty()) return -1;
  long long first = timed_.front().due_ms;
  for (const Timed& t : timed_) first = std::min(first, t.due_ms);
  return std::max(0LL, first - now_ms());
}

// Runs the timed events that have come due and appends their output to out. The time is read once,
// so slow handlers do not make further events due during the pass.
void Modem::tick(std::vector<Output>& out) {
  if (timed_.empty()) return;
  const size_t first_out = out.size();
  const long long now = now_ms();
  // Due events in the order they were made, each taken out before it runs.
  for (size_t i = 0; i < timed_.size();) {
    if (timed_[i].due_ms > now) {
      ++i;
      continue;
    }
    // The event is copied and erased before its handler runs, so no reference into timed_ is held
    // meanwhile. The index stays put because the next event slides into the freed slot.
    Timed t = timed_[i];
    timed_.erase(timed_.begin() + static_cast<long>(i));
    std::string result;
    // A message reference of 0 or more marks a status report; otherwise the event carries a stored
    // inject line.
    if (t.mr >= 0) {
      log("REPORT mr=" + std::to_string(t.mr) + " st=" + std::to_string(t.status));
      if (!route_report(t.mr, t.status, false, result, out)) log("REPORT-ERR " + result);
    } else {
      log("INJECT-LATE " + t.inject.substr(0, t.inject.find(' ')));
      if (!inject(t.inject, 1, result, out)) log("INJECT-LATE-ERR " + result);
    }
  }
  pace(out, first_out);
}

// Cuts one text into concatenated DELIVER parts and sends each through inject, now or later. All
// arguments are checked and all PDUs built before the first part goes in, so errors up to that
// point inject nothing.
bool Modem::inject_long(std::string_view args, std::string& result, std::vector<Output>& out) {
  DeliverArguments common(smsc_);
  int ref = -1;
  bool ref16 = false;
  bool split_pairs = false;
  std::vector<int> order, drop, late;
  std::string key, value;
  while (true) {
    if (!next_argument(args, key, value, result)) return false;
    if (key.empty()) break;
    if (common.take(key, value)) continue;
    int v = 0;
    bool ok = true;
    if (key == "ref") {
      ok = parse_int(value, ref, 0, 65535);
    } else if (key == "ref16" || key == "split-pairs") {
      ok = parse_int(value, v, 0, 1);
      (key == "ref16" ? ref16 : split_pairs) = v == 1;
    } else if (key == "order") {
      ok = parse_list(value, order, 1, 255);
    } else if (key == "drop") {
      ok = parse_list(value, drop, 1, 255);
    } else if (key == "late") {
      // PART:MS pairs, comma separated.
      std::string flat = value;
      // Pairs are flattened: "2:500,4:900" becomes 2,500,4,900. The length must therefore be even,
      // and every first value is checked again as a part number, since the list as a whole allows
      // the wider range of delays.
      std::replace(flat.begin(), flat.end(), ':', ',');
      ok = parse_list(flat, late, 0, kMaxLatencyMs) && late.size() % 2 == 0;
      for (size_t k = 0; ok && k < late.size(); k += 2) ok = late[k] >= 1 && late[k] <= 255;
    } else {
      result = "unknown key '" + key + "'";
      return false;
    }
    if (!ok) {
      result = "bad value for " + key;
      return false;
    }
  }
  if (!common.have_text || common.text.empty()) {
    result = "inject-long needs text=";
    return false;
  }
  if (ref < 0) {
    ref = next_long_ref_;
    // Automatic references run up to 255 and then return to 1 (255 % 255 + 1), so they fit the
    // 8-bit header too.
    next_long_ref_ = next_long_ref_ % 255 + 1;
  }
  if (!ref16 && ref > 255) {
    result = "an 8-bit reference is 0..255 (ref16=1 for more)";
    return false;
  }
  const std::u32string u = utf8_to_u32(common.text);
  Coding coding = gsm7_can_encode(u) ? Coding::Gsm7 : Coding::Ucs2;
  if (common.enc == "ucs2") {
    coding = Coding::Ucs2;
  } else if (common.enc == "gsm7" || common.enc == "7bit") {
    coding = Coding::Gsm7;
  } else if (!common.enc.empty()) {
    result = "enc must be gsm7 or ucs2";
    return false;
  }
  std::vector<Bytes> payloads;
  if (!cut_long_text(u, coding, ref16, split_pairs, payloads, result)) return false;
  const int count = static_cast<int>(payloads.size());
  // Only order= is checked against the real number of parts; numbers in drop= or late= beyond it
  // match nothing and have no effect.
  for (int n : order) {
    if (n > count) {
      result = "order names part " + std::to_string(n) + " of " + std::to_string(count);
      return false;
    }
  }
  // Injection order: the parts order= names, then the others ascending.
  std::vector<int> sequence;
  // With four parts, order=3,1 gives 3,1,2,4. A number named twice is used once.
  for (int n : order)
    if (std::find(sequence.begin(), sequence.end(), n) == sequence.end()) sequence.push_back(n);
  for (int n = 1; n <= count; ++n)
    if (std::find(sequence.begin(), sequence.end(), n) == sequence.end()) sequence.push_back(n);

  // Every part's PDU first: a bad originator or service centre injects nothing.
  std::vector<std::string> pdus(static_cast<size_t>(count) + 1);
  for (int n = 1; n <= count; ++n) {
    DeliverPdu d;
    if (!deliver_envelope(common.from, common.smsc, common.ts, d, result)) return false;
    // Element 0x08 carries a two-octet reference and element 0x00 a single octet, each followed by
    // the part count and part number. Reference 300 is written as 0x01, 0x2C.
    d.user.udh = ref16 ? Bytes{0x08, 0x04, static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref & 0xFF),
                               static_cast<uint8_t>(count), static_cast<uint8_t>(n)}
                       : Bytes{0x00, 0x03, static_cast<uint8_t>(ref), static_cast<uint8_t>(count),
                               static_cast<uint8_t>(n)};
    const Bytes& payload = payloads[static_cast<size_t>(n - 1)];
    if (coding == Coding::Gsm7) {
      d.dcs = 0x00;
      d.user.coding = Coding::Gsm7;
      d.user.text = gsm7_decode(payload);
    } else {
      // UCS-2 octets as they are (a split surrogate pair included): built as
      // 8-bit data, whose length counts the same way, then marked UCS-2.
      d.dcs = 0x04;
      d.user.coding = Coding::Data8;
      d.user.data = payload;
    }
    Bytes pdu;
    size_t tpdu = 0;
    if (!encode_deliver(d, pdu, tpdu, result)) return false;
    if (coding == Coding::Ucs2) {
      // Service-centre field, TP-MTI octet, TP-OA (length in digits, type,
      // digits), TP-PID, then TP-DCS.
      const size_t oa = 1u + pdu[0] + 1;
      // Example: with pdu[0] = 8, oa is 10; a 13-digit originator takes 7 octets, so TP-DCS is at
      // 10 + 2 + 7 + 1 = 20.
      const size_t dcs_at = oa + 2 + (pdu[oa] + 1u) / 2 + 1;
      if (dcs_at >= pdu.size() || pdu[dcs_at] != 0x04) {
        result = "internal: TP-DCS not found";
        return false;
      }
      pdu[dcs_at] = 0x08;
    }
    pdus[static_cast<size_t>(n)] = hex_upper(pdu);
  }

  log("INJECT-LONG from=" + escape_text(common.from) + " ref=" + std::to_string(ref) + " ref16=" + (ref16 ? "1" : "0") +
      " parts=" + std::to_string(count) + " coding=" + coding_name(coding));
  int injected = 0;
  for (int n : sequence) {
    // Dropping is tested first, so a part named in both drop= and late= never arrives.
    if (std::find(drop.begin(), drop.end(), n) != drop.end()) {
      log("INJECT-LONG-DROP part=" + std::to_string(n));
      continue;
    }
    const std::string one = "pdu=" + pdus[static_cast<size_t>(n)] + " status=" + common.status;
    bool later = false;
    for (size_t k = 0; k < late.size(); k += 2) {
      // The first pair for a part wins; later pairs for the same part are not reached.
      if (late[k] != n) continue;
      Timed t;
      t.due_ms = now_ms() + late[k + 1];
      t.inject = one;
      timed_.push_back(t);
      log("INJECT-LONG-LATE part=" + std::to_string(n) + " ms=" + std::to_string(late[k + 1]));
      later = true;
      break;
    }
    if (later) continue;
    std::string r;
    // A failure here stops the run, but parts already injected or queued for later stay.
    if (!inject(one, 1, r, out)) {
      result = "part " + std::to_string(n) + ": " + r;
      return false;
    }
    ++injected;
  }
  // The injected count leaves out dropped parts and those still waiting in timed_.
  result = "set ref=" + std::to_string(ref) + " of " + std::to_string(count) + ", " + std::to_string(injected) +
           " injected";
  return true;
}

}  // namespace modemsim
