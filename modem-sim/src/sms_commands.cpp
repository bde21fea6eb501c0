// The message commands: sending, listing, reading and deleting.
#include <cctype>

#include "bytes.hpp"
#include "gsm_alphabet.hpp"
#include "modem_internal.hpp"
#include "submit_log.hpp"
#include "text_codec.hpp"

namespace modemsim {

// Handles the message commands of the simulated modem over one message store and one reference
// counter. Sending and writing take two steps: the command checks its arguments, saves them in
// members, picks a body mode and asks for a prompt, then submit_pdu or submit_text works on the
// collected body_. The writing_ flag tells those two whether to store the result through
// store_written or to submit it. Commands that name a stored index act on the store at once.
// Listing and reading share the text rendering helpers and turn unread messages into read ones.
bool valid_number(std::string_view n) {
  // An empty number fails here; callers that allow a missing destination must test for it before
  // calling.
  if (n.empty() || n.size() > 21) return false;
  for (size_t i = 0; i < n.size(); ++i) {
    char c = n[i];
    // The cast keeps isdigit defined for bytes above 0x7F. A plus counts only in first place, so
    // "+49" passes and "4+9" does not.
    bool ok = std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#' || (c == '+' && i == 0);
    if (!ok) return false;
  }
  // The loop accepts a lone plus sign, so it is turned down here.
  return n != "+";
}

bool Modem::cmd_cmgs(const Cmd& c, Reply& reply) {
  // AT+CMGW sets this flag and uses the same body handlers, so it must be cleared or the next body
  // would be stored instead of sent.
  writing_ = false;
  if (cmgf_ == 0) {
    int len = 0;
    if (c.args.size() != 1 || !parse_int(c.args[0], len, 1, 164)) {
      reply.cms = kCmsInvalidPduParam;
      return false;
    }
    // The announced length is only remembered here; submit_pdu compares it with the real one once
    // the body has arrived.
    told_length_ = len;
    mode_ = Mode::PduBody;
  } else {
    if (c.args.empty() || c.args.size() > 2) {
      reply.cms = kCmsInvalidTextParam;
      return false;
    }
    std::string da = unquote(c.args[0]);
    // 145 is 0x91, international, and 129 is 0x81, unknown type. This is only the default: a
    // second argument replaces it.
    int toda = (!da.empty() && da[0] == '+') ? 145 : 129;
    if (!valid_number(da) || (c.args.size() == 2 && !parse_int(c.args[1], toda, 128, 255))) {
      reply.cms = kCmsInvalidTextParam;
      return false;
    }
    text_da_ = da;
    text_toda_ = toda;
    mode_ = Mode::TextBody;
  }
  // Leftovers of an earlier body, including its overflow mark, must go before the prompt is given.
  body_.clear();
  body_overflow_ = false;
  reply.prompt = true;
  return true;
}

// Returns the message reference as text, or the storage index when writing. An empty string means
// failure, with reply.error and reply.cms already set.
std::string Modem::submit_pdu(Reply& reply) {
  auto reject = [&](const std::string& why) {
    log("SUBMIT-REJECT " + why);
    reply.error = true;
    reply.cms = kCmsInvalidPduParam;
    return std::string();
  };
  if (body_overflow_) return reject("reason=overlong");
  std::string hex;
  // Line breaks and spaces are dropped, so a PDU may be typed in over several lines.
  for (char c : body_) {
    if (c != '\r' && c != '\n' && c != ' ') hex += c;
  }
  Bytes pdu;
  if (hex.empty() || !from_hex(hex, pdu)) return reject("reason=not-hex body=" + escape_bytes(hex));
  // The first octet counts the service-centre octets after it. With 07 the field is 8 octets long,
  // with 00 just 1.
  size_t smsc_field = 1u + pdu[0];
  if (smsc_field > pdu.size()) return reject("reason=smsc-length pdu=" + to_hex(pdu));
  size_t tpdu = pdu.size() - smsc_field;
  // The announced length leaves out the service-centre field: 22 octets starting with 07 must have
  // been announced as 14.
  if (tpdu != static_cast<size_t>(told_length_)) {
    return reject("reason=length told=" + std::to_string(told_length_) + " actual=" + std::to_string(tpdu) +
                  " pdu=" + to_hex(pdu));
  }
  SubmitPdu s;
  std::string error;
  if (!decode_submit(pdu, s, error)) return reject("reason=decode error=\"" + error + "\" pdu=" + to_hex(pdu));
  // This branch comes before the service-centre check and the reference counter, so storing needs
  // no centre and uses up no reference.
  if (writing_) {
    StoredMessage m;
    m.submit = true;
    m.raw = pdu;
    m.raw_tpdu_length = tpdu;
    return store_written(std::move(m), reply);
  }
  // A centre is needed from one side: either the PDU carries its own or the modem has one set.
  if (!s.smsc_present && smsc_.empty()) {
    log("SUBMIT-REJECT reason=no-smsc pdu=" + to_hex(pdu));
    reply.error = true;
    reply.cms = kCmsSmscUnknown;
    return "";
  }
  int mr = next_mr_;
  // The reference is a single octet, so 255 is followed by 0. All sending paths draw from this one
  // counter.
  next_mr_ = (next_mr_ + 1) & 0xFF;
  for (const auto& l : describe_submit(s, mr, pdu)) log(l);
  record_submit(mr, s.da, s.status_report);
  note_part(s);
  return std::to_string(mr);
}

std::string Modem::submit_text(Reply& reply) {
  auto reject = [&](const std::string& why) {
    log("SUBMIT-REJECT " + why);
    reply.error = true;
    reply.cms = kCmsInvalidTextParam;
    return std::string();
  };
  if (body_overflow_) return reject("reason=overlong");
  // Nothing is sent when writing, so a missing centre matters only for a real submission.
  if (smsc_.empty() && !writing_) {
    log("SUBMIT-REJECT reason=no-smsc");
    reply.error = true;
    reply.cms = kCmsSmscUnknown;
    return "";
  }
  std::string text_utf8;
  // Units are body bytes unless the character set is UCS2, where they are recounted as 16-bit
  // units.
  size_t units = body_.size();
  size_t limit = 160;
  if (cscs_ == "UCS2") {
    Bytes be;
    // The body is hex here, four digits per UTF-16 unit, so 280 digits give 140 octets and 70
    // units, just within the limit.
    if (!from_hex(body_, be) || be.size() % 2 != 0) return reject("reason=not-hex body=" + escape_bytes(body_));
    text_utf8 = u32_to_utf8(utf16_to_u32(utf16_from_be(be.data(), be.size())));
    units = be.size() / 2;
    limit = 70;
  } else if (cscs_ == "IRA" || cscs_ == "8859-1") {
    std::u32string u;
    // Each byte becomes the code point of the same value. Without the unsigned cast a byte such as
    // 0xE9 could be sign-extended to a huge value.
    for (char c : body_) u += static_cast<unsigned char>(c);
    text_utf8 = u32_to_utf8(u);
  } else {
    // "GSM" (as terminals send it: their own single-byte text) and "GBK".
    text_utf8 = gbk_to_utf8(body_);
  }
  if (units > limit) return reject("reason=too-long units=" + std::to_string(units));
  if (writing_) {
    // Stored as the SMS-SUBMIT the modem would send, with the AT+CSMP parameters.
    SubmitPdu s;
    s.reject_duplicates = (csmp_[0] & 0x04) != 0;
    // Bits 3 and 4 of the first octet hold the validity format. For 49 (0x31), 49 >> 3 is 6 and 6
    // & 3 is 2, relative, and bit 0x20 also asks for a status report.
    s.vp_format = (csmp_[0] >> 3) & 3;
    s.status_report = (csmp_[0] & 0x20) != 0;
    s.reply_path = (csmp_[0] & 0x80) != 0;
    // AT+CMGW may leave the number out, so an empty one skips parsing and keeps no digits.
    if (!text_da_.empty() && !Address::parse(text_da_, s.da)) return reject("reason=number");
    if (text_da_.empty()) s.da.toa = 0x81;
    // The type given with the command replaces the parsed one, except for an alphanumeric address,
    // whose type decides how its content is read.
    if (!s.da.alphanumeric()) s.da.toa = static_cast<uint8_t>(text_toda_);
    s.pid = static_cast<uint8_t>(csmp_[2]);
    s.dcs = static_cast<uint8_t>(csmp_[3]);
    if (s.vp_format == 2) s.vp.push_back(static_cast<uint8_t>(csmp_[1]));
    if (s.vp_format == 1 || s.vp_format == 3) s.vp.assign(7, 0);
    // The data coding scheme chooses the payload: 8-bit coding takes the body bytes untouched, the
    // others take the converted text.
    s.user.coding = decode_dcs(s.dcs).coding;
    if (s.user.coding == Coding::Data8) {
      s.user.data.assign(body_.begin(), body_.end());
    } else {
      s.user.text = utf8_to_u32(text_utf8);
    }
    StoredMessage m;
    m.submit = true;
    std::string error;
    if (!encode_submit(s, m.raw, m.raw_tpdu_length, error)) return reject("reason=encode error=\"" + error + "\"");
    return store_written(std::move(m), reply);
  }
  int mr = next_mr_;
  next_mr_ = (next_mr_ + 1) & 0xFF;
  // The log line carries both the raw body in hex and its converted text, since no PDU is built on
  // this path.
  log("SUBMIT mode=text mr=" + std::to_string(mr) + " da=" + escape_text(text_da_) +
      " toda=" + std::to_string(text_toda_) + " charset=" + cscs_ + " len=" + std::to_string(body_.size()) +
      " hex=" + to_hex(reinterpret_cast<const uint8_t*>(body_.data()), body_.size()) +
      " text=" + escape_text(text_utf8));
  Address da;
  if (Address::parse(text_da_, da) && !da.alphanumeric()) da.toa = static_cast<uint8_t>(text_toda_);
  record_submit(mr, da, (csmp_[0] & 0x20) != 0);
  return std::to_string(mr);
}

std::string Modem::store_written(StoredMessage m, Reply& reply) {
  m.status = write_stat_;
  // The hex for the log has to be taken before the message is moved into the store.
  std::string hex = to_hex(m.raw);
  int index = store_.add(std::move(m));
  if (index < 0) {
    log("WRITE-REJECT reason=full");
    reply.error = true;
    reply.cms = kCmsMemoryFull;
    return "";
  }
  log("WRITE index=" + std::to_string(index) + " status=" + std::to_string(static_cast<int>(write_stat_)) +
      " pdu=" + hex);
  return std::to_string(index);
}

bool Modem::cmd_cmgw(const Cmd& c, Reply& reply) {
  // PDU mode defaults to 2, stored unsent in the TS 27.005 numbering; text mode starts from the
  // same status by name.
  int stat = 2;
  if (cmgf_ == 0) {
    int len = 0;
    if (c.args.empty() || c.args.size() > 2 || !parse_int(c.args[0], len, 1, 164) ||
        (c.args.size() == 2 && !parse_int(c.args[1], stat, 0, 3))) {
      reply.cms = kCmsInvalidPduParam;
      return false;
    }
    told_length_ = len;
    mode_ = Mode::PduBody;
  } else {
    // All arguments are optional in text mode. An empty second one keeps the type derived from the
    // number, so a status can follow without a type.
    std::string da = c.args.empty() ? "" : unquote(c.args[0]);
    int toda = (!da.empty() && da[0] == '+') ? 145 : 129;
    MsgStatus st = MsgStatus::StoUnsent;
    if (c.args.size() > 3 || (!da.empty() && !valid_number(da)) ||
        (c.args.size() >= 2 && !unquote(c.args[1]).empty() && !parse_int(c.args[1], toda, 128, 255)) ||
        (c.args.size() == 3 && !parse_status(unquote(c.args[2]), st))) {
      reply.cms = kCmsInvalidTextParam;
      return false;
    }
    stat = static_cast<int>(st);
    text_da_ = da;
    text_toda_ = toda;
    mode_ = Mode::TextBody;
  }
  // The flag and status are set only after the arguments have passed; store_written later reads
  // write_stat_.
  writing_ = true;
  write_stat_ = static_cast<MsgStatus>(stat);
  body_.clear();
  body_overflow_ = false;
  reply.prompt = true;
  return true;
}

bool Modem::cmd_cmss(const Cmd& c, Reply& reply) {
  int index = 0;
  StoredMessage* m = nullptr;
  // The index must parse before the lookup runs, and m is set in the last test, so past this block
  // it is not null.
  if (c.args.empty() || c.args.size() > 3 || !parse_int(c.args[0], index, 0, MessageStore::kMaxCapacity) ||
      (m = store_.find(index)) == nullptr) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
  SubmitPdu s;
  std::string error;
  if (!m->submit || !decode_submit(m->raw, s, error)) {
    reply.cms = kCmsNotAllowed;  // a received message cannot be sent on
    return false;
  }
  // A copy, because another destination applies to this one sending; the stored octets stay as
  // they were.
  Bytes pdu = m->raw;
  if (c.args.size() >= 2) {
    int param = cmgf_ == 0 ? kCmsInvalidPduParam : kCmsInvalidTextParam;
    std::string da = unquote(c.args[1]);
    int toda = (!da.empty() && da[0] == '+') ? 145 : 129;
    if (!valid_number(da) || !Address::parse(da, s.da) ||
        (c.args.size() == 3 && !parse_int(c.args[2], toda, 128, 255))) {
      reply.cms = param;
      return false;
    }
    // Must follow Address::parse, which sets a type of its own in s.da.
    s.da.toa = static_cast<uint8_t>(toda);
    size_t tpdu = 0;
    // The address has a variable length, so the whole PDU is rebuilt from the decoded fields and
    // its length taken anew.
    if (!encode_submit(s, pdu, tpdu, error)) {
      reply.cms = param;
      return false;
    }
    s.tpdu_length = tpdu;
  }
  if (!s.smsc_present && smsc_.empty()) {
    reply.cms = kCmsSmscUnknown;
    return false;
  }
  int mr = next_mr_;
  next_mr_ = (next_mr_ + 1) & 0xFF;
  log("SEND-STORED index=" + std::to_string(index));
  for (const auto& l : describe_submit(s, mr, pdu)) log(l);
  record_submit(mr, s.da, s.status_report);
  note_part(s);
  // Reached only after every check, so a refused sending leaves the stored status alone.
  m->status = MsgStatus::StoSent;
  reply.info.push_back("+CMSS: " + std::to_string(mr));
  return true;
}

namespace {

// The name is kept as UTF-8 and shown in the terminal's character set.
std::string quoted_alpha(const StoredMessage& m, const std::string& cscs) {
  // Without a name the field stays empty between its commas, with no quotes.
  if (m.alpha.empty()) return "";
  std::string shown = m.alpha;
  if (cscs == "GBK") {
    shown = utf8_to_gbk(m.alpha);
  } else if (cscs == "UCS2") {
    // Shown as hex of big-endian UTF-16, so "A" becomes 0041.
    std::string be = utf16_to_be(u32_to_utf16(utf8_to_u32(m.alpha)));
    shown = to_hex(reinterpret_cast<const uint8_t*>(be.data()), be.size());
  }
  return "\"" + shown + "\"";
}

// Filter 4 matches every message; smaller values are compared with the numeric value of the
// status.
bool status_matches(int filter, MsgStatus s) { return filter == 4 || filter == static_cast<int>(s); }

// <stat> of AT+CMGL: a number in PDU mode, a quoted name in text mode.
bool parse_list_filter(const std::vector<std::string>& args, int cmgf, int& filter) {
  if (args.empty()) {
    filter = 0;
    return true;
  }
  if (args.size() != 1) return false;
  if (cmgf == 0) return parse_int(args[0], filter, 0, 4);
  std::string a = args[0];
  while (!a.empty() && a.front() == ' ') a.erase(0, 1);
  while (!a.empty() && a.back() == ' ') a.pop_back();
  // The length test stops a single quote character from counting as both the opening and the
  // closing one.
  if (a.size() < 2 || a.front() != '"' || a.back() != '"') return false;
  std::string name = upper_ascii(unquote(a));
  if (name == "ALL") {
    filter = 4;
    return true;
  }
  MsgStatus s;
  // A name without a space is refused before parse_status is asked, whatever that function would
  // accept.
  if (name.find(' ') == std::string::npos || !parse_status(name, s)) return false;
  filter = static_cast<int>(s);
  return true;
}

}  // namespace

std::string Modem::text_header(const StoredMessage& m, bool with_status) const {
  std::string status = with_status ? "\"" + std::string(status_text(m.status)) + "\"," : std::string();
  std::string error;
  Address number;
  std::string scts;
  uint8_t dcs = 0;
  UserData user;
  if (m.submit) {
    SubmitPdu s;
    // Octets that cannot be decoded still give a header with empty fields; text_body then shows
    // them as hex.
    if (!decode_submit(m.raw, s, error)) return status + "\"\",,";
    number = s.da;
    dcs = s.dcs;
    user = s.user;
  } else {
    DeliverPdu d = m.pdu;
    // Raw octets take precedence when there are any; otherwise the fields kept in m.pdu are used.
    if (!m.raw.empty() && !decode_deliver(m.raw, d, error)) return status + "\"\",,\"\"";
    number = d.oa;
    dcs = d.dcs;
    user = d.user;
    scts = "\"" + format_timestamp(d.scts) + "\"";  // a stored submission has none
  }
  std::string h = status + "\"" + number.display() + "\"," + quoted_alpha(m, cscs_) + "," + scts;
  if (csdh_) {
    size_t length = 0;
    Coding coding = decode_dcs(dcs).coding;
    if (coding == Coding::Gsm7) {
      // The length counts septets for 7-bit text and octets otherwise, so three UCS-2 characters
      // count as 6. The user data header is not included.
      length = gsm7_encode(user.text).size();
    } else if (coding == Coding::Ucs2) {
      length = u32_to_utf16(user.text).size() * 2;
    } else {
      length = user.data.size();
    }
    h += "," + std::to_string(number.toa) + "," + std::to_string(length);
  }
  return h;
}

std::string Modem::text_body(const StoredMessage& m) const {
  std::string error;
  if (m.submit) {
    SubmitPdu s;
    if (!decode_submit(m.raw, s, error)) return to_hex(m.raw);
    return render_text(s.dcs, s.user);
  }
  DeliverPdu d = m.pdu;
  if (!m.raw.empty() && !decode_deliver(m.raw, d, error)) return to_hex(m.raw);
  return render_text(d.dcs, d.user);
}

std::string Modem::render_text(uint8_t dcs, const UserData& user) const {
  Coding coding = decode_dcs(dcs).coding;
  // Binary data is shown as hex whatever the character set, so this test has to come first.
  if (coding == Coding::Data8) return to_hex(user.data);
  // A UCS-2 message is also shown as hex when the terminal set is GSM, IRA or 8859-1; GBK gets
  // converted text below.
  if (cscs_ == "UCS2" || (coding == Coding::Ucs2 && cscs_ != "GBK")) {
    std::string be = utf16_to_be(u32_to_utf16(user.text));
    return to_hex(reinterpret_cast<const uint8_t*>(be.data()), be.size());
  }
  if (cscs_ == "GBK") return utf8_to_gbk(u32_to_utf8(user.text));
  if (cscs_ == "GSM") {
    Bytes septets = gsm7_encode(user.text);
    return std::string(septets.begin(), septets.end());
  }
  // IRA and 8859-1: one byte per character, '?' where the set has none.
  char32_t top = cscs_ == "IRA" ? 0x7F : 0xFF;
  std::string out;
  // U+00E9 comes out as '?' in IRA, where the top is 0x7F, and as byte 0xE9 in 8859-1.
  for (char32_t ch : user.text) out += ch <= top ? static_cast<char>(ch) : '?';
  return out;
}

void Modem::list_entry(int index, StoredMessage& m, const char* tag, std::vector<std::string>& lines) {
  if (cmgf_ == 0) {
    Bytes pdu;
    size_t tpdu = 0;
    std::string error;
    // An entry that cannot be turned into a PDU is logged and adds no lines, so the rest of the
    // listing still goes out.
    if (!stored_pdu(m, pdu, tpdu, error)) {
      log("STORE-ERROR index=" + std::to_string(index) + " " + error);
      return;
    }
    lines.push_back(std::string(tag) + std::to_string(index) + "," + std::to_string(static_cast<int>(m.status)) +
                    "," + quoted_alpha(m, cscs_) + "," + std::to_string(tpdu));
    lines.push_back(to_hex(pdu));
  } else if (!m.report_text.empty()) {
    // TS 27.005 3.4.2: a status report is one line, <fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>.
    lines.push_back(std::string(tag) + std::to_string(index) + ",\"" + status_text(m.status) + "\"," + m.report_text);
  } else {
    lines.push_back(std::string(tag) + std::to_string(index) + "," + text_header(m, true));
    lines.push_back(text_body(m));
  }
}

bool Modem::cmd_cmgl(const Cmd& c, Reply& reply) {
  int filter = 0;
  if (!parse_list_filter(c.args, cmgf_, filter)) {
    reply.cms = cmgf_ == 0 ? kCmsInvalidPduParam : kCmsInvalidTextParam;
    return false;
  }
  std::vector<std::string> lines;
  int listed = 0;
  for (int idx : store_.indexes()) {
    StoredMessage* m = store_.find(idx);
    if (!status_matches(filter, m->status)) continue;
    list_entry(idx, *m, "+CMGL: ", lines);
    // Changed after the entry is built, so this listing still shows the message as unread and the
    // next one as read.
    if (m->status == MsgStatus::RecUnread) m->status = MsgStatus::RecRead;
    ++listed;
  }
  log("LIST filter=" + std::to_string(filter) + " count=" + std::to_string(listed));
  if (!lines.empty()) {
    std::string block;
    // All entries form one information block with line breaks only between lines: two messages of
    // two lines each give three breaks.
    for (size_t k = 0; k < lines.size(); ++k) block += (k ? "\r\n" : "") + lines[k];
    reply.info.push_back(block);
  }
  return true;
}

bool Modem::cmd_cmgr(const Cmd& c, Reply& reply) {
  int index = 0;
  StoredMessage* m = nullptr;
  if (c.args.size() != 1 || !parse_int(c.args[0], index, 0, MessageStore::kMaxCapacity) ||
      (m = store_.find(index)) == nullptr) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
  std::vector<std::string> lines;
  if (cmgf_ == 0) {
    Bytes pdu;
    size_t tpdu = 0;
    std::string error;
    // Unlike a listing, a single read fails as a whole here, and the message keeps its status.
    if (!stored_pdu(*m, pdu, tpdu, error)) {
      reply.cms = kCmsUnknown;
      return false;
    }
    lines.push_back("+CMGR: " + std::to_string(static_cast<int>(m->status)) + "," + quoted_alpha(*m, cscs_) + "," +
                    std::to_string(tpdu));
    lines.push_back(to_hex(pdu));
  } else if (!m->report_text.empty()) {
    lines.push_back("+CMGR: \"" + std::string(status_text(m->status)) + "\"," + m->report_text);
  } else {
    lines.push_back("+CMGR: " + text_header(*m, true));
    lines.push_back(text_body(*m));
  }
  if (m->status == MsgStatus::RecUnread) m->status = MsgStatus::RecRead;
  // A status report in text mode has one line; the other forms have a header and a body.
  reply.info.push_back(lines.size() == 1 ? lines[0] : lines[0] + "\r\n" + lines[1]);
  return true;
}

bool Modem::cmd_cmgd(const Cmd& c, Reply& reply) {
  int index = 0;
  int flag = 0;
  if (c.args.empty() || c.args.size() > 2 || (c.args.size() == 2 && !parse_int(c.args[1], flag, 0, 4))) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
  // A bad index is not an error yet, because a nonzero flag may come with an empty one.
  bool have_index = parse_int(c.args[0], index, 0, MessageStore::kMaxCapacity);
  if (flag == 0) {
    if (!have_index || index < 1 || index > store_.capacity()) {
      reply.cms = kCmsInvalidIndex;
      return false;
    }
    // Deleting an empty slot succeeds too; only the log tells the difference.
    bool existed = store_.erase(index);
    log("DELETE index=" + std::to_string(index) + (existed ? "" : " empty"));
    return true;
  }
  // With a nonzero flag the index is checked for form but not used: the flag alone selects what
  // goes.
  if (!have_index && !unquote(c.args[0]).empty()) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
  // The flags build on each other: 1 removes read messages, 2 also sent ones, 3 also unsent ones,
  // and 4 unread ones as well.
  int n = store_.erase_if([flag](const StoredMessage& m) {
    switch (m.status) {
      case MsgStatus::RecRead: return true;
      case MsgStatus::StoSent: return flag >= 2;
      case MsgStatus::StoUnsent: return flag >= 3;
      case MsgStatus::RecUnread: return flag >= 4;
    }
    return false;
  });
  log("DELETE flag=" + std::to_string(flag) + " count=" + std::to_string(n));
  return true;
}

}  // namespace modemsim
