// Control commands: injecting messages, scripting faults, raw writes.
#include "bytes.hpp"
#include "gsm_alphabet.hpp"
#include "modem_internal.hpp"
#include "text_codec.hpp"

namespace modemsim {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits at spaces only, so a tab inside a word stays in it. The word and rest are views into the
// caller's buffer; rest comes back trimmed, so an empty rest means no more arguments.
std::string_view next_word(std::string_view& rest) {
  rest = trim(rest);
  size_t end = rest.find(' ');
  std::string_view w = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  rest = trim(rest);
  return w;
}

bool parse_hex_byte(std::string_view s, int& v) {
  // The prefix goes only when something follows it: "0x08" and "08" both give 8. On failure v is
  // left alone.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  Bytes b;
  if (s.size() != 2 || !from_hex(s, b)) return false;
  v = b[0];
  return true;
}

}  // namespace

// Keeps the values as given; inject and deliver_envelope check them later. False means the key is
// not a shared one, and the caller goes on to try its own.
bool DeliverArguments::take(const std::string& key, const std::string& value) {
  if (key == "from") {
    from = value;
  } else if (key == "enc") {
    enc = value;
  } else if (key == "ts") {
    ts = value;
  } else if (key == "smsc") {
    smsc = value;
  } else if (key == "status") {
    status = value;
  } else if (key == "text") {
    text = value;
    // Set even for an empty text=, which the text alone could not tell from no text= at all.
    have_text = true;
  } else {
    return false;
  }
  return true;
}

// Takes one key=value off rest for the caller's loop. Success with an empty key marks the end of
// the arguments, so the caller must test the key first.
bool next_argument(std::string_view& rest, std::string& key, std::string& value, std::string& result) {
  rest = trim(rest);
  key.clear();
  value.clear();
  if (rest.empty()) return true;
  size_t eq = rest.find('=');
  size_t sp = rest.find(' ');
  // A space before the first = means a bare word stands in front: in "foo enc=ucs2" the space is
  // at 3 and the = at 7.
  if (eq == std::string_view::npos || (sp != std::string_view::npos && sp < eq)) {
    result = "expected key=value at '" + std::string(rest.substr(0, 20)) + "'";
    return false;
  }
  key = std::string(rest.substr(0, eq));
  rest.remove_prefix(eq + 1);
  // text= takes the rest of the line, spaces and further = signs included, so it has to be the
  // last argument.
  if (key == "text") {
    value = unescape(rest);
    rest = {};
    return true;
  }
  size_t end = rest.find(' ');
  value = std::string(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return true;
}

// Stops at the first bad field, which may leave d half filled; inject then gives the message up.
// An empty smsc leaves d.smsc as it was, and an empty ts means the current local time.
bool deliver_envelope(const std::string& from, const std::string& smsc, const std::string& ts, DeliverPdu& d,
                      std::string& result) {
  if (!Address::parse(from, d.oa)) {
    result = "bad originator '" + from + "'";
    return false;
  }
  if (!smsc.empty() && !Address::parse(smsc, d.smsc)) {
    result = "bad service centre '" + smsc + "'";
    return false;
  }
  if (ts.empty()) {
    d.scts = local_now();
  } else if (!parse_timestamp(ts, d.scts)) {
    result = "time stamp must be yy/MM/dd,hh:mm:ss+zz";
    return false;
  }
  return true;
}

bool parse_seconds(std::string_view s, int& ms) {
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  int w = 0;
  int f = 0;
  if (!parse_int(whole, w, 0, 3600)) return false;
  if (dot != std::string_view::npos) {
    if (frac.empty() || frac.size() > 3 || !parse_int(frac, f, 0, 999)) return false;
    // Scales the fraction by its digit count: in "2.5" the 5 is multiplied by 10 twice, giving
    // 2500 ms; in "2.25" the 25 becomes 250.
    for (size_t k = frac.size(); k < 3; ++k) f *= 10;
  }
  ms = w * 1000 + f;
  // The whole part may be 3600 and still carry a fraction, so 3600.5 is turned down only here. ms
  // has been written by then, so callers must use it only on success.
  return ms <= 3600 * 1000;
}

// Runs one control line: the first word picks the command, whose branch leaves its answer in
// res.message and clears res.ok on failure. out may already hold entries from before the call, so
// first_out marks where this command's own begin and is handed to pace.
ControlResult Modem::control(std::string_view line, std::vector<Output>& out) {
  ControlResult res;
  size_t first_out = out.size();
  line = trim(line);
  if (line.empty() || line.front() == '#') return res;
  log("CTL " + escape_text(line));
  std::string_view rest = line;
  std::string_view word = next_word(rest);
  std::string& msg = res.message;
  if (word == "inject") {
    res.ok = inject(rest, 1, msg, out);
  } else if (word == "fill") {
    std::string_view count_text = next_word(rest);
    int count = 0;
    if (!parse_int(count_text, count, 1, MessageStore::kMaxCapacity)) {
      res.ok = false;
      msg = "fill needs a count";
    } else {
      std::string indexes;
      // k becomes the sequence number, so {n} in the text counts 1, 2, 3 across the batch. The
      // first failure ends the loop and gives the answer; messages injected before it are not
      // taken back.
      for (int k = 1; k <= count && res.ok; ++k) {
        std::string one;
        res.ok = inject(rest, k, one, out);
        if (!res.ok) msg = one;
      }
      if (res.ok) msg = "filled " + std::to_string(count);
    }
  } else if (word == "delete") {
    int index = 0;
    if (rest == "all") {
      msg = "deleted " + std::to_string(store_.used());
      store_.clear();
    } else if (parse_int(rest, index, 1, MessageStore::kMaxCapacity) && store_.erase(index)) {
      msg = "deleted " + std::to_string(index);
    } else {
      res.ok = false;
      msg = "no message at " + std::string(rest);
    }
  } else if (word == "fault") {
    if (rest == "clear") {
      faults_.clear();
      msg = "faults cleared";
    } else if (rest == "list") {
      for (const auto& r : faults_.rules()) log("FAULT-RULE " + r.describe());
      msg = std::to_string(faults_.rules().size()) + " rules";
    } else {
      FaultRule r;
      if (parse_fault(rest, r, msg)) {
        // The description is taken first because add() receives the rule by move.
        msg = "fault " + r.describe();
        faults_.add(std::move(r));
      } else {
        res.ok = false;
      }
    }
  } else if (word == "send" || word == "sendhex") {
    std::string bytes;
    Bytes b;
    if (word == "send") {
      bytes = unescape(rest);
    } else if (from_hex(rest, b)) {
      bytes.assign(b.begin(), b.end());
    }
    // Bad hex leaves bytes empty too, so it gets the same answer as a command without data.
    if (bytes.empty()) {
      res.ok = false;
      msg = "nothing to send";
    } else {
      log("TX-RAW " + escape_bytes(bytes));
      emit_plain(bytes, out);
      msg = "sent " + std::to_string(bytes.size());
    }
  } else if (word == "set") {
    // Most values are parsed in the conditions, so a known key with a bad value falls through to
    // the last branch and is refused like an unknown one. set_reports words its own error, which
    // is kept.
    std::string_view key = next_word(rest);
    int v = 0;
    Timestamp stamp;
    if (key == "reports") {
      if (!set_reports(rest, msg)) res.ok = false;
    } else if (key == "smsc") {
      smsc_ = std::string(rest);
    } else if (key == "echo" && parse_int(rest, v, 0, 1)) {
      echo_ = v == 1;
    } else if (key == "cmgf" && parse_int(rest, v, 0, 1)) {
      cmgf_ = v;
    } else if (key == "cscs" && !rest.empty()) {
      cscs_ = upper_ascii(rest);
    } else if (key == "mr" && parse_int(rest, v, 0, 255)) {
      next_mr_ = v;
    } else if (key == "latency" && parse_int(rest, v, 0, kMaxLatencyMs)) {
      latency_ms_ = v;
    } else if (key == "bytetime" && parse_int(rest, v, 0, kMaxByteTimeUs)) {
      byte_time_us_ = v;
    } else if (key == "reset-busy" && parse_seconds(rest, v)) {
      cfg_.reset_busy_ms = v;
    } else if (key == "clock" && parse_timestamp(rest, stamp)) {
      stamp_ = stamp;
      fixed_stamp_ = true;
    } else {
      res.ok = false;
      msg = "cannot set '" + std::string(key) + "'";
    }
    if (res.ok) msg = "set " + std::string(key);
  } else if (word == "notify") {
    res.ok = notify(rest, msg, out);
  } else if (word == "deliver-report") {
    res.ok = deliver_report(rest, msg, out);
  } else if (word == "inject-long") {
    res.ok = inject_long(rest, msg, out);
  } else if (word == "sets") {
    list_sets();
    msg = std::to_string(sent_done_.size()) + " sets complete";
  } else if (word == "reset") {
    // Without an argument the configured busy time applies, the one "set reset-busy" changes; the
    // local copy keeps a time given here from altering it.
    int busy_ms = cfg_.reset_busy_ms;
    if (!rest.empty() && !parse_seconds(rest, busy_ms)) {
      res.ok = false;
      msg = "reset takes the busy time in seconds (0..3600, e.g. 2 or 0.5)";
    } else {
      restart(busy_ms, out);
      msg = "reset, SIM busy " + std::to_string(busy_ms) + " ms";
    }
  } else if (word == "hangup") {
    Output o;
    o.hangup = true;
    out.push_back(std::move(o));
    hung_up_ = true;
    log("HANGUP");
    msg = "line closed";
  } else if (word == "dump") {
    for (int idx : store_.indexes()) {
      StoredMessage* m = store_.find(idx);
      Bytes pdu;
      size_t tpdu = 0;
      std::string error;
      stored_pdu(*m, pdu, tpdu, error);
      log("STORED index=" + std::to_string(idx) + " status=" + std::to_string(static_cast<int>(m->status)) +
          " pdu=" + to_hex(pdu));
    }
    msg = std::to_string(store_.used()) + " stored";
  } else if (word == "quit") {
    res.quit = true;
    msg = "bye";
  } else {
    res.ok = false;
    msg = "unknown command '" + std::string(word) + "'";
  }
  log(std::string(res.ok ? "CTL-OK " : "CTL-ERR ") + escape_text(msg));
  pace(out, first_out);
  return res;
}

// Builds one received message, either from a raw PDU (pdu=) or from separate fields, then stores
// and announces it. Everything but the storage place is checked before store_.add, so bad
// arguments leave the store untouched.
bool Modem::inject(std::string_view args, int sequence, std::string& result, std::vector<Output>& out) {
  DeliverArguments common(smsc_);
  std::string hex;
  std::string pdu_hex;
  std::string udh_hex;
  std::string alpha;
  int index = 0;
  // -1 stands for no dcs= given, since 0 is a valid value.
  int dcs = -1;
  int pid = 0;
  std::string_view rest = args;
  std::string key, value;
  while (true) {
    if (!next_argument(rest, key, value, result)) return false;
    if (key.empty()) break;
    if (common.take(key, value)) continue;
    bool ok = true;
    if (key == "alpha") {
      alpha = unescape(value);
    } else if (key == "udh") {
      udh_hex = value;
    } else if (key == "hex") {
      hex = value;
    } else if (key == "pdu") {
      pdu_hex = value;
    } else if (key == "index") {
      ok = parse_int(value, index, 1, MessageStore::kMaxCapacity);
    } else if (key == "dcs") {
      ok = parse_hex_byte(value, dcs);
    } else if (key == "pid") {
      ok = parse_hex_byte(value, pid);
    } else {
      result = "unknown key '" + key + "'";
      return false;
    }
    if (!ok) {
      result = "bad value for " + key;
      return false;
    }
  }
  for (size_t p = common.text.find("{n}"); p != std::string::npos; p = common.text.find("{n}", p)) {
    common.text.replace(p, 3, std::to_string(sequence));
  }

  StoredMessage m;
  m.alpha = alpha;
  if (!parse_status(common.status, m.status) || m.status == MsgStatus::StoSent || m.status == MsgStatus::StoUnsent) {
    result = "status must be unread or read";
    return false;
  }
  if (!pdu_hex.empty()) {
    // The first octet is the length of the service-centre field: with 7 there, a 30-octet PDU has
    // 1 + 7 octets in front and a TPDU of 22. Refusing a length that runs past the end also keeps
    // the subtraction below from going under zero.
    if (!from_hex(pdu_hex, m.raw) || m.raw.empty() || 1u + m.raw[0] > m.raw.size()) {
      result = "pdu is not a hex PDU with a service-centre field";
      return false;
    }
    m.raw_tpdu_length = m.raw.size() - 1 - m.raw[0];
  } else {
    DeliverPdu& d = m.pdu;
    if (!deliver_envelope(common.from, common.smsc, common.ts, d, result)) return false;
    Coding coding = Coding::Gsm7;
    std::u32string u = utf8_to_u32(common.text);
    // enc= decides the coding first, then dcs=, then hex= means 8-bit data, and last the text
    // itself: GSM 7-bit if it can be encoded so, otherwise UCS-2. When both enc and dcs are given
    // they must agree.
    if (common.enc == "gsm7" || common.enc == "7bit") {
      coding = Coding::Gsm7;
    } else if (common.enc == "ucs2") {
      coding = Coding::Ucs2;
    } else if (common.enc == "8bit") {
      coding = Coding::Data8;
    } else if (!common.enc.empty()) {
      result = "enc must be gsm7, ucs2 or 8bit";
      return false;
    } else if (dcs >= 0) {
      coding = decode_dcs(static_cast<uint8_t>(dcs)).coding;
    } else if (!hex.empty()) {
      coding = Coding::Data8;
    } else {
      coding = gsm7_can_encode(u) ? Coding::Gsm7 : Coding::Ucs2;
    }
    if (dcs < 0) {
      dcs = coding == Coding::Gsm7 ? 0x00 : coding == Coding::Ucs2 ? 0x08 : 0x04;
    } else if (decode_dcs(static_cast<uint8_t>(dcs)).coding != coding) {
      result = "dcs does not match enc";
      return false;
    }
    d.dcs = static_cast<uint8_t>(dcs);
    d.pid = static_cast<uint8_t>(pid);
    d.user.coding = coding;
    if (!udh_hex.empty() && !from_hex(udh_hex, d.user.udh)) {
      result = "udh is not hex";
      return false;
    }
    if (coding == Coding::Data8) {
      // For 8-bit data hex= wins over text=; without hex= the octets are the bytes of the text,
      // unconverted.
      if (!hex.empty()) {
        if (!from_hex(hex, d.user.data)) {
          result = "hex is not hex";
          return false;
        }
      } else {
        d.user.data.assign(common.text.begin(), common.text.end());
      }
    } else {
      if (!common.have_text && !hex.empty()) {
        result = "hex= is for 8-bit data; use text=";
        return false;
      }
      d.user.text = u;
    }
    // A trial run whose PDU is thrown away: it brings out what the encoder refuses before the
    // message reaches the store.
    Bytes check;
    size_t tpdu = 0;
    std::string error;
    if (!encode_deliver(d, check, tpdu, error)) {
      result = error;
      return false;
    }
  }
  // Index 0 leaves the choice of place to the store, so its failure means full storage; a given
  // index fails when it is taken or beyond the capacity.
  int idx = store_.add(m, index);
  if (idx < 0) {
    if (index == 0) {
      result = "storage full";
    } else if (index > store_.capacity()) {
      result = "index " + std::to_string(index) + " beyond capacity " + std::to_string(store_.capacity());
    } else {
      result = "index " + std::to_string(index) + " in use";
    }
    return false;
  }
  StoredMessage* sm = store_.find(idx);
  Bytes pdu;
  size_t tpdu = 0;
  std::string error;
  stored_pdu(*sm, pdu, tpdu, error);
  log("STORE index=" + std::to_string(idx) + " status=" + std::to_string(static_cast<int>(sm->status)) +
      " len=" + std::to_string(tpdu) + " pdu=" + to_hex(pdu));
  result = "stored " + std::to_string(idx);
  // Comes last because announce may erase the message again, after which sm must not be used.
  announce(idx, out);
  return true;
}

// The message at index must be in the store. With cnmi_[1] at 1 only the index goes out (+CMTI)
// and the message is kept; other nonzero values send the message itself (+CMT), as PDU or text by
// cmgf_, and remove it.
void Modem::announce(int index, std::vector<Output>& out) {
  if (cnmi_[0] == 0 || cnmi_[1] == 0) return;
  StoredMessage* m = store_.find(index);
  std::string urc;
  if (cnmi_[1] == 1) {
    urc = "+CMTI: \"SM\"," + std::to_string(index);
  } else {
    // Routed straight to the terminal and not kept.
    if (cmgf_ == 0) {
      Bytes pdu;
      size_t tpdu = 0;
      std::string error;
      if (!stored_pdu(*m, pdu, tpdu, error)) return;
      urc = "+CMT: ," + std::to_string(tpdu) + "\r\n" + to_hex(pdu);
    } else {
      urc = "+CMT: " + text_header(*m, false) + "\r\n" + text_body(*m);
    }
    // Erased only after urc is built, since m points to the stored message.
    store_.erase(index);
  }
  log("TX " + escape_bytes(urc));
  emit_plain("\r\n" + urc + "\r\n", out);
}

}  // namespace modemsim

namespace modemsim {

// Sends an unsolicited notice on demand. Nothing here consults cnmi_ or the store, so a notice can
// name a place that holds no message.
bool Modem::notify(std::string_view args, std::string& result, std::vector<Output>& out) {
  std::string_view rest = args;
  std::string_view kind = next_word(rest);
  int index = 1;
  if (kind == "cmti" || kind == "cdsi") {
    if (!rest.empty() && !parse_int(rest, index, 0, MessageStore::kMaxCapacity)) {
      result = "notify " + std::string(kind) + " takes a storage index";
      return false;
    }
    notice(std::string(kind == "cmti" ? "+CMTI" : "+CDSI") + ": \"SM\"," + std::to_string(index), out);
  } else if (kind == "cds") {
    int mr = last_mr_;
    if (!rest.empty() && !parse_int(rest, mr, 0, 255)) {
      result = "notify cds takes a message reference";
      return false;
    }
    std::string urc;
    if (!status_report_urc(mr, urc, nullptr, result)) return false;
    notice(urc, out);
  } else if (kind == "ring" && rest.empty()) {
    notice("RING", out);
  } else if (kind == "boot" && rest.empty()) {
    notice(kBootNotice, out);
  } else if (kind == "text" && !rest.empty()) {
    notice(unescape(rest), out);
  } else {
    result = "notify takes cmti [INDEX], cdsi [INDEX], cds [MR], ring, boot or text TEXT";
    return false;
  }
  result = "notified " + std::string(kind);
  return true;
}

// Remembers a submitted message under its reference, so that a later report can quote its address
// and time; a reference used again overwrites the older entry. If a report was asked for and
// reports are on, a timed entry is queued with the status set at this moment.
void Modem::record_submit(int mr, const Address& da, bool srr) {
  Submitted s;
  s.da = da;
  s.srr = srr;
  s.scts = now_stamp();
  submitted_[mr] = s;
  last_mr_ = mr;
  if (srr && reports_ != Reports::off) {
    Timed t;
    t.due_ms = now_ms() + reports_delay_ms_;
    t.mr = mr;
    t.status = reports_status_;
    timed_.push_back(t);
  }
}

// Builds the report for a submitted message and puts the line for the terminal in urc, as PDU or
// text by cmgf_. When stored is given, it receives both forms whatever cmgf_ is. An unknown
// reference gives false, with the reason in error.
bool Modem::status_report_urc(int mr, std::string& urc, StoredMessage* stored, std::string& error, int status) {
  auto it = submitted_.find(mr);
  if (mr < 0 || it == submitted_.end()) {
    error = mr < 0 ? "no message submitted yet" : "no message submitted with reference " + std::to_string(mr);
    return false;
  }
  StatusReportPdu r;
  // The modem's service centre; none (length 0) when it has no usable number.
  if (smsc_.empty() || !Address::parse(smsc_, r.smsc) || r.smsc.alphanumeric()) r.smsc = Address{};
  r.mr = static_cast<uint8_t>(mr);
  r.ra = it->second.da;
  r.scts = it->second.scts;
  r.dt = now_stamp();
  r.status = static_cast<uint8_t>(status);
  Bytes pdu;
  size_t tpdu = 0;
  encode_status_report(r, pdu, tpdu);
  std::string fields = "6," + std::to_string(mr) + ",\"" + r.ra.display() + "\"," + std::to_string(r.ra.toa) + ",\"" +
                       format_timestamp(r.scts) + "\",\"" + format_timestamp(r.dt) + "\"," + std::to_string(status);
  if (stored) {
    stored->raw = pdu;
    stored->raw_tpdu_length = tpdu;
    stored->report_text = fields;
  }
  urc = cmgf_ == 0 ? "+CDS: " + std::to_string(tpdu) + "\r\n" + to_hex(pdu) : "+CDS: " + fields;
  return true;
}

bool Modem::deliver_report(std::string_view args, std::string& result, std::vector<Output>& out) {
  int mr = last_mr_;
  if (!args.empty() && !parse_int(args, mr, 0, 255)) {
    result = "deliver-report takes a message reference";
    return false;
  }
  auto it = submitted_.find(mr);
  // Only a known message is turned away here; an unknown reference goes on to route_report, where
  // status_report_urc words the error.
  if (it != submitted_.end() && !it->second.srr) {
    result = "message " + std::to_string(mr) + " did not ask for a status report";
    return false;
  }
  return route_report(mr, 0, true, result, out);
}

// Routes a report by cnmi_: 1 writes it out, 2 stores it and writes only its index, and other
// values write nothing yet count as success. The report is built before that choice, so an unknown
// reference fails under each setting.
bool Modem::route_report(int mr, int status, bool at_once, std::string& result, std::vector<Output>& out) {
  std::string urc;
  StoredMessage m;
  if (!status_report_urc(mr, urc, &m, result, status)) return false;
  auto write = [&](const std::string& u) {
    if (at_once) {
      notice(u, out);
    } else {
      log("TX " + escape_bytes(u));
      emit_plain("\r\n" + u + "\r\n", out);
    }
  };
  int ds = cnmi_[0] == 0 ? 0 : cnmi_[3];
  if (ds == 1) {
    write(urc);
    result = "reported " + std::to_string(mr);
  } else if (ds == 2) {
    // Taken before the move below, which may leave m.raw empty.
    std::string hex = to_hex(m.raw);
    int index = store_.add(std::move(m));
    if (index < 0) {
      result = "storage full";
      return false;
    }
    log("STORE-REPORT index=" + std::to_string(index) + " mr=" + std::to_string(mr) + " pdu=" + hex);
    write("+CDSI: \"SM\"," + std::to_string(index));
    result = "report stored " + std::to_string(index);
  } else {
    result = "not routed to the terminal (+CNMI ds=0)";
  }
  return true;
}

// Drops a half-entered line or message body and returns to command mode with echo on.
// busy_until_ms_ is an end time on the now_ms() clock: 2000 ms from 5000 gives 7000, and a busy
// time of 0 stores -1 instead.
void Modem::restart(int busy_ms, std::vector<Output>& out) {
  reset_settings();
  echo_ = true;
  mode_ = Mode::Command;
  line_.clear();
  body_.clear();
  line_overflow_ = false;
  body_overflow_ = false;
  writing_ = false;
  busy_until_ms_ = busy_ms > 0 ? now_ms() + busy_ms : -1;
  log("RESET busy_ms=" + std::to_string(busy_ms));
  notice(kBootNotice, out, true);
}

}  // namespace modemsim
