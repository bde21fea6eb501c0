// The AT commands: parsing a command line and answering each command.
#include <cctype>

#include "bytes.hpp"
#include "gsm_alphabet.hpp"
#include "modem_internal.hpp"
#include "submit_log.hpp"
#include "text_codec.hpp"

namespace modemsim {

namespace {

// Splits Set arguments at commas outside double quotes.
std::vector<std::string> split_args(std::string_view s) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

bool valid_number(std::string_view n) {
  if (n.empty() || n.size() > 21) return false;
  for (size_t i = 0; i < n.size(); ++i) {
    char c = n[i];
    bool ok = std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#' || (c == '+' && i == 0);
    if (!ok) return false;
  }
  return n != "+";
}

const char* const kCharsets[] = {"GSM", "IRA", "UCS2", "8859-1", "GBK"};

}  // namespace

void Modem::execute(const std::string& at_line, Reply& reply) {
  std::string s = at_line.substr(2);
  size_t i = 0;
  while (i < s.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (c == ' ' || c == ';') {
      ++i;
      continue;
    }
    Cmd cmd;
    size_t j = i + 1;
    if (c == '+' || c == '^' || c == '$' || c == '%') {
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      cmd.name = upper_ascii(s.substr(i, j - i));
      if (j + 1 < s.size() && s[j] == '=' && s[j + 1] == '?') {
        cmd.kind = Cmd::Test;
        j += 2;
      } else if (j < s.size() && s[j] == '?') {
        cmd.kind = Cmd::Read;
        ++j;
      } else if (j < s.size() && s[j] == '=') {
        cmd.kind = Cmd::Set;
        size_t k = ++j;
        bool quoted = false;
        while (k < s.size() && (quoted || s[k] != ';')) {
          if (s[k] == '"') quoted = !quoted;
          ++k;
        }
        cmd.args = split_args(std::string_view(s).substr(j, k - j));
        j = k;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '&') {
      if (c == '&') {
        if (j >= s.size()) {
          reply.error = true;
          return;
        }
        cmd.name = std::string("&") + static_cast<char>(std::toupper(static_cast<unsigned char>(s[j])));
        ++j;
      } else {
        cmd.name = std::string(1, c);
      }
      size_t k = j;
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
      if (k > j && !parse_int(s.substr(j, k - j), cmd.number, 0, 255)) {
        reply.error = true;
        return;
      }
      j = k;
      if (c == 'S') {
        // S-registers: Sn? or Sn=v
        if (j < s.size() && s[j] == '?') {
          cmd.kind = Cmd::Read;
          ++j;
        } else if (j < s.size() && s[j] == '=') {
          cmd.kind = Cmd::Set;
          size_t k2 = ++j;
          while (k2 < s.size() && std::isdigit(static_cast<unsigned char>(s[k2]))) ++k2;
          cmd.args.push_back(s.substr(j, k2 - j));
          j = k2;
        }
      }
    } else {
      reply.error = true;
      return;
    }
    i = j;
    if (!run_one(cmd, reply)) {
      reply.error = true;
      return;
    }
    if (reply.prompt) return;  // the rest of the line is not looked at
  }
}

bool Modem::run_one(const Cmd& c, Reply& reply) {
  const std::string& n = c.name;
  auto one_int = [&](int lo, int hi, int& target) {
    int v = 0;
    if (c.args.size() != 1 || !parse_int(c.args[0], v, lo, hi)) return false;
    target = v;
    return true;
  };
  auto say = [&](const std::string& text) { reply.info.push_back(text); };

  // Basic commands.
  if (n == "E" || n == "V" || n == "Q") {
    if (c.number > 1) return false;
    (n == "E" ? echo_ : n == "V" ? verbose_ : quiet_) = c.number == 1;
    return true;
  }
  if (n == "Z" || n == "&F") {
    reset_settings();
    return true;
  }
  if (n == "H" || n == "&C" || n == "&D" || n == "&W" || n == "&K") return true;
  if (n == "I") {
    say("modem-sim GSM modem simulator");
    return true;
  }
  if (n == "S") {
    if (c.kind == Cmd::Read) say(c.number == 3 ? "013" : c.number == 4 ? "010" : "000");
    return true;
  }
  // Identification and network state.
  if (n == "+CGMI" || n == "+GMI") {
    say("MODEM-SIM");
    return c.kind == Cmd::Exec || c.kind == Cmd::Test;
  }
  if (n == "+CGMM" || n == "+GMM") {
    say("GSM900/1800 SIMULATOR");
    return c.kind == Cmd::Exec || c.kind == Cmd::Test;
  }
  if (n == "+CGMR" || n == "+GMR") {
    say("1.0");
    return c.kind == Cmd::Exec || c.kind == Cmd::Test;
  }
  if (n == "+CGSN" || n == "+GSN") {
    say("356938035643809");
    return c.kind == Cmd::Exec || c.kind == Cmd::Test;
  }
  if (n == "+CIMI") {
    say("460001234567890");
    return c.kind == Cmd::Exec || c.kind == Cmd::Test;
  }
  if (n == "+CPIN") {
    if (c.kind != Cmd::Read) return c.kind == Cmd::Test;
    say("+CPIN: READY");
    return true;
  }
  if (n == "+CSQ") {
    say(c.kind == Cmd::Test ? "+CSQ: (0-31,99),(0-7,99)" : "+CSQ: 24,99");
    return true;
  }
  if (n == "+CREG") {
    if (c.kind == Cmd::Read) say("+CREG: 0,1");
    if (c.kind == Cmd::Test) say("+CREG: (0-2)");
    int v = 0;
    return c.kind != Cmd::Set || one_int(0, 2, v);
  }
  if (n == "+CMEE") {
    if (c.kind == Cmd::Read) say("+CMEE: " + std::to_string(cmee_));
    if (c.kind == Cmd::Test) say("+CMEE: (0-2)");
    if (c.kind == Cmd::Set) return one_int(0, 2, cmee_);
    return true;
  }
  // Message service (TS 27.005).
  if (n == "+CMGF") {
    if (c.kind == Cmd::Read) say("+CMGF: " + std::to_string(cmgf_));
    if (c.kind == Cmd::Test) say("+CMGF: (0,1)");
    if (c.kind == Cmd::Set) return one_int(0, 1, cmgf_);
    return c.kind != Cmd::Exec;
  }
  if (n == "+CSCA") {
    if (c.kind == Cmd::Read) {
      Address a;
      bool ok = Address::parse(smsc_, a);
      say("+CSCA: \"" + smsc_ + "\"," + std::to_string(ok ? a.toa : 129));
      return true;
    }
    if (c.kind == Cmd::Set) {
      if (c.args.empty() || c.args.size() > 2) return false;
      std::string number = unquote(c.args[0]);
      int toa = 0;
      if (c.args.size() == 2 && !parse_int(c.args[1], toa, 128, 255)) return false;
      if (!number.empty() && !valid_number(number)) return false;
      if (toa == 145 && !number.empty() && number[0] != '+') number = "+" + number;
      smsc_ = number;
      return true;
    }
    return c.kind == Cmd::Test;
  }
  if (n == "+CSCS") {
    if (c.kind == Cmd::Read) say("+CSCS: \"" + cscs_ + "\"");
    if (c.kind == Cmd::Test) say("+CSCS: (\"GSM\",\"IRA\",\"UCS2\",\"8859-1\",\"GBK\")");
    if (c.kind == Cmd::Set) {
      if (c.args.size() != 1) return false;
      std::string cs = upper_ascii(unquote(c.args[0]));
      for (const char* k : kCharsets) {
        if (cs == k) {
          cscs_ = cs;
          return true;
        }
      }
      return false;
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CNMI") {
    if (c.kind == Cmd::Read) {
      std::string v = "+CNMI: ";
      for (int k = 0; k < 5; ++k) v += (k ? "," : "") + std::to_string(cnmi_[k]);
      say(v);
    }
    if (c.kind == Cmd::Test) say("+CNMI: (0-2),(0-2),(0,2),(0-2),(0,1)");
    if (c.kind == Cmd::Set) {
      static const int kMax[5] = {2, 2, 2, 2, 1};
      if (c.args.size() > 5) return false;
      int values[5];
      std::copy(std::begin(cnmi_), std::end(cnmi_), values);
      for (size_t k = 0; k < c.args.size(); ++k) {
        if (unquote(c.args[k]).empty()) continue;
        if (!parse_int(c.args[k], values[k], 0, kMax[k])) return false;
      }
      std::copy(std::begin(values), std::end(values), cnmi_);
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CPMS") {
    std::string u = std::to_string(store_.used());
    std::string cap = std::to_string(store_.capacity());
    if (c.kind == Cmd::Read) say("+CPMS: \"SM\"," + u + "," + cap + ",\"SM\"," + u + "," + cap + ",\"SM\"," + u + "," + cap);
    if (c.kind == Cmd::Test) say("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")");
    if (c.kind == Cmd::Set) {
      if (c.args.empty() || c.args.size() > 3) return false;
      for (const auto& a : c.args) {
        if (upper_ascii(unquote(a)) != "SM") {
          reply.cms = kCmsNotSupported;
          return false;
        }
      }
      say("+CPMS: " + u + "," + cap + "," + u + "," + cap + "," + u + "," + cap);
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CSMP") {
    if (c.kind == Cmd::Read) {
      say("+CSMP: " + std::to_string(csmp_[0]) + "," + std::to_string(csmp_[1]) + "," + std::to_string(csmp_[2]) + "," +
          std::to_string(csmp_[3]));
    }
    if (c.kind == Cmd::Set) {
      if (c.args.size() > 4) return false;
      for (size_t k = 0; k < c.args.size(); ++k) {
        if (unquote(c.args[k]).empty()) continue;
        if (!parse_int(c.args[k], csmp_[k], 0, 255)) return false;
      }
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CSDH") {
    if (c.kind == Cmd::Read) say("+CSDH: " + std::to_string(csdh_));
    if (c.kind == Cmd::Test) say("+CSDH: (0,1)");
    if (c.kind == Cmd::Set) return one_int(0, 1, csdh_);
    return c.kind != Cmd::Exec;
  }
  if (n == "+CSMS") {
    if (c.kind == Cmd::Read) say("+CSMS: 0,1,1,1");
    if (c.kind == Cmd::Test) say("+CSMS: (0,1)");
    if (c.kind == Cmd::Set) {
      int v = 0;
      if (!one_int(0, 1, v)) return false;
      say("+CSMS: 1,1,1");
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CMGS") {
    if (c.kind == Cmd::Test) return true;
    if (c.kind != Cmd::Set) {
      reply.cms = cmgf_ == 0 ? kCmsInvalidPduParam : kCmsInvalidTextParam;
      return false;
    }
    return cmd_cmgs(c, reply);
  }
  if (n == "+CMGL") {
    if (c.kind == Cmd::Test) {
      say(cmgf_ == 0 ? "+CMGL: (0-4)" : "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")");
      return true;
    }
    if (c.kind == Cmd::Read) return false;
    return cmd_cmgl(c, reply);
  }
  if (n == "+CMGR") {
    if (c.kind == Cmd::Test) return true;
    if (c.kind != Cmd::Set) return false;
    return cmd_cmgr(c, reply);
  }
  if (n == "+CMGD") {
    if (c.kind == Cmd::Test) {
      std::string used;
      for (int idx : store_.indexes()) used += (used.empty() ? "" : ",") + std::to_string(idx);
      say("+CMGD: (" + used + "),(0-4)");
      return true;
    }
    if (c.kind != Cmd::Set) return false;
    return cmd_cmgd(c, reply);
  }
  return false;
}

bool Modem::cmd_cmgs(const Cmd& c, Reply& reply) {
  if (cmgf_ == 0) {
    int len = 0;
    if (c.args.size() != 1 || !parse_int(c.args[0], len, 1, 164)) {
      reply.cms = kCmsInvalidPduParam;
      return false;
    }
    told_length_ = len;
    mode_ = Mode::PduBody;
  } else {
    if (c.args.empty() || c.args.size() > 2) {
      reply.cms = kCmsInvalidTextParam;
      return false;
    }
    std::string da = unquote(c.args[0]);
    int toda = (!da.empty() && da[0] == '+') ? 145 : 129;
    if (!valid_number(da) || (c.args.size() == 2 && !parse_int(c.args[1], toda, 128, 255))) {
      reply.cms = kCmsInvalidTextParam;
      return false;
    }
    text_da_ = da;
    text_toda_ = toda;
    mode_ = Mode::TextBody;
  }
  body_.clear();
  body_overflow_ = false;
  reply.prompt = true;
  return true;
}

std::string Modem::submit_pdu(Reply& reply) {
  auto reject = [&](const std::string& why) {
    log("SUBMIT-REJECT " + why);
    reply.error = true;
    reply.cms = kCmsInvalidPduParam;
    return std::string();
  };
  if (body_overflow_) return reject("reason=overlong");
  std::string hex;
  for (char c : body_) {
    if (c != '\r' && c != '\n' && c != ' ') hex += c;
  }
  Bytes pdu;
  if (hex.empty() || !from_hex(hex, pdu)) return reject("reason=not-hex body=" + escape_bytes(hex));
  size_t smsc_field = 1u + pdu[0];
  if (smsc_field > pdu.size()) return reject("reason=smsc-length pdu=" + to_hex(pdu));
  size_t tpdu = pdu.size() - smsc_field;
  if (tpdu != static_cast<size_t>(told_length_)) {
    return reject("reason=length told=" + std::to_string(told_length_) + " actual=" + std::to_string(tpdu) +
                  " pdu=" + to_hex(pdu));
  }
  SubmitPdu s;
  std::string error;
  if (!decode_submit(pdu, s, error)) return reject("reason=decode error=\"" + error + "\" pdu=" + to_hex(pdu));
  if (!s.smsc_present && smsc_.empty()) {
    log("SUBMIT-REJECT reason=no-smsc pdu=" + to_hex(pdu));
    reply.error = true;
    reply.cms = kCmsSmscUnknown;
    return "";
  }
  int mr = next_mr_;
  next_mr_ = (next_mr_ + 1) & 0xFF;
  for (const auto& l : describe_submit(s, mr, pdu)) log(l);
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
  if (smsc_.empty()) {
    log("SUBMIT-REJECT reason=no-smsc");
    reply.error = true;
    reply.cms = kCmsSmscUnknown;
    return "";
  }
  std::string text_utf8;
  size_t units = body_.size();
  size_t limit = 160;
  if (cscs_ == "UCS2") {
    Bytes be;
    if (!from_hex(body_, be) || be.size() % 2 != 0) return reject("reason=not-hex body=" + escape_bytes(body_));
    text_utf8 = u32_to_utf8(utf16_to_u32(utf16_from_be(be.data(), be.size())));
    units = be.size() / 2;
    limit = 70;
  } else if (cscs_ == "IRA" || cscs_ == "8859-1") {
    std::u32string u;
    for (char c : body_) u += static_cast<unsigned char>(c);
    text_utf8 = u32_to_utf8(u);
  } else {
    // "GSM" (as terminals send it: their own single-byte text) and "GBK".
    text_utf8 = gbk_to_utf8(body_);
  }
  if (units > limit) return reject("reason=too-long units=" + std::to_string(units));
  int mr = next_mr_;
  next_mr_ = (next_mr_ + 1) & 0xFF;
  log("SUBMIT mode=text mr=" + std::to_string(mr) + " da=" + escape_text(text_da_) +
      " toda=" + std::to_string(text_toda_) + " charset=" + cscs_ + " len=" + std::to_string(body_.size()) +
      " hex=" + to_hex(reinterpret_cast<const uint8_t*>(body_.data()), body_.size()) +
      " text=" + escape_text(text_utf8));
  return std::to_string(mr);
}

namespace {

std::string quoted_alpha(const StoredMessage& m) { return m.alpha.empty() ? "" : "\"" + m.alpha + "\""; }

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
  if (a.size() < 2 || a.front() != '"' || a.back() != '"') return false;
  std::string name = upper_ascii(unquote(a));
  if (name == "ALL") {
    filter = 4;
    return true;
  }
  MsgStatus s;
  if (name.find(' ') == std::string::npos || !parse_status(name, s)) return false;
  filter = static_cast<int>(s);
  return true;
}

}  // namespace

std::string Modem::text_header(const StoredMessage& m, bool with_status) const {
  std::string status = with_status ? "\"" + std::string(status_text(m.status)) + "\"," : std::string();
  DeliverPdu d = m.pdu;
  if (!m.raw.empty()) {
    std::string error;
    if (!decode_deliver(m.raw, d, error)) return status + "\"\",,\"\"";
  }
  std::string h = status + "\"" + d.oa.display() + "\"," + quoted_alpha(m) + ",\"" + format_timestamp(d.scts) + "\"";
  if (csdh_) {
    size_t length = 0;
    if (decode_dcs(d.dcs).coding == Coding::Gsm7) {
      length = gsm7_encode(d.user.text).size();
    } else if (decode_dcs(d.dcs).coding == Coding::Ucs2) {
      length = u32_to_utf16(d.user.text).size() * 2;
    } else {
      length = d.user.data.size();
    }
    h += "," + std::to_string(d.oa.toa) + "," + std::to_string(length);
  }
  return h;
}

std::string Modem::text_body(const StoredMessage& m) const {
  DeliverPdu d = m.pdu;
  if (!m.raw.empty()) {
    std::string error;
    if (!decode_deliver(m.raw, d, error)) return to_hex(m.raw);
  }
  Coding coding = decode_dcs(d.dcs).coding;
  if (coding == Coding::Data8) return to_hex(d.user.data);
  if (cscs_ == "UCS2" || (coding == Coding::Ucs2 && cscs_ != "GBK")) {
    std::string be = utf16_to_be(u32_to_utf16(d.user.text));
    return to_hex(reinterpret_cast<const uint8_t*>(be.data()), be.size());
  }
  if (cscs_ == "GBK") return utf8_to_gbk(u32_to_utf8(d.user.text));
  if (cscs_ == "GSM") {
    Bytes septets = gsm7_encode(d.user.text);
    return std::string(septets.begin(), septets.end());
  }
  // IRA and 8859-1: one byte per character, '?' where the set has none.
  char32_t top = cscs_ == "IRA" ? 0x7F : 0xFF;
  std::string out;
  for (char32_t ch : d.user.text) out += ch <= top ? static_cast<char>(ch) : '?';
  return out;
}

void Modem::list_entry(int index, StoredMessage& m, const char* tag, std::vector<std::string>& lines) {
  if (cmgf_ == 0) {
    Bytes pdu;
    size_t tpdu = 0;
    std::string error;
    if (!stored_pdu(m, pdu, tpdu, error)) {
      log("STORE-ERROR index=" + std::to_string(index) + " " + error);
      return;
    }
    lines.push_back(std::string(tag) + std::to_string(index) + "," + std::to_string(static_cast<int>(m.status)) +
                    "," + quoted_alpha(m) + "," + std::to_string(tpdu));
    lines.push_back(to_hex(pdu));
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
    if (m->status == MsgStatus::RecUnread) m->status = MsgStatus::RecRead;
    ++listed;
  }
  log("LIST filter=" + std::to_string(filter) + " count=" + std::to_string(listed));
  if (!lines.empty()) {
    std::string block;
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
    if (!stored_pdu(*m, pdu, tpdu, error)) {
      reply.cms = kCmsUnknown;
      return false;
    }
    lines.push_back("+CMGR: " + std::to_string(static_cast<int>(m->status)) + "," + quoted_alpha(*m) + "," +
                    std::to_string(tpdu));
    lines.push_back(to_hex(pdu));
  } else {
    lines.push_back("+CMGR: " + text_header(*m, true));
    lines.push_back(text_body(*m));
  }
  if (m->status == MsgStatus::RecUnread) m->status = MsgStatus::RecRead;
  reply.info.push_back(lines[0] + "\r\n" + lines[1]);
  return true;
}

bool Modem::cmd_cmgd(const Cmd& c, Reply& reply) {
  int index = 0;
  int flag = 0;
  if (c.args.empty() || c.args.size() > 2 || (c.args.size() == 2 && !parse_int(c.args[1], flag, 0, 4))) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
  bool have_index = parse_int(c.args[0], index, 0, MessageStore::kMaxCapacity);
  if (flag == 0) {
    if (!have_index || index < 1 || index > store_.capacity()) {
      reply.cms = kCmsInvalidIndex;
      return false;
    }
    bool existed = store_.erase(index);
    log("DELETE index=" + std::to_string(index) + (existed ? "" : " empty"));
    return true;
  }
  if (!have_index && !unquote(c.args[0]).empty()) {
    reply.cms = kCmsInvalidIndex;
    return false;
  }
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
