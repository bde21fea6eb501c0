// The AT commands: parsing a command line and answering the general commands.
#include <cctype>

#include "modem_internal.hpp"

namespace modemsim {

namespace {

// Splits Set arguments at commas outside double quotes.
std::vector<std::string> split_args(std::string_view s) {
  // Starts with one empty argument, so an empty string yields one argument and 1,,2 yields three.
  // Quotes are kept in the pieces; the commands strip them with unquote.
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

const char* const kCharsets[] = {"GSM", "IRA", "UCS2", "8859-1", "GBK"};

}  // namespace

// Walks the line after its two-character prefix, which must be present because substr(2) throws on
// a shorter string. Each command is run as soon as it is parsed, so when a later one fails, the
// earlier ones have already taken effect. For example ATE0V1+CMEE=1;+CSQ runs E with 0, V with 1,
// +CMEE as a Set with argument 1, then +CSQ.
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
      // Tested before the plain = below, which would otherwise take the ? as an argument.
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
        // Arguments run to the next semicolon outside quotes, so one inside a quoted string
        // doesn't end the command.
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
      // Digits right after the letter are its number, and 256 or more ends the line with an error.
      // Without digits cmd.number keeps its default.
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

// Refuses commands that need the SIM while it is busy. Message commands get a CMS error, the
// others a CME error with cme_always set. A command in neither list, such as +CSQ, returns false
// here and runs as usual.
bool Modem::busy_refusal(const Cmd& c, Reply& reply) {
  static const char* const kSms[] = {"+CMGS", "+CMGL", "+CMGD", "+CMGR", "+CMGW", "+CMSS"};
  static const char* const kSim[] = {"+CMGF", "+CSCA", "+CPMS", "+CNMI", "+CSMP", "+CSDH", "+CSMS", "+CPIN", "+CIMI"};
  for (const char* k : kSms) {
    if (c.name == k) {
      reply.cms = kCmsSimBusy;
      return true;
    }
  }
  for (const char* k : kSim) {
    if (c.name == k) {
      reply.cme = kCmeSimBusy;
      reply.cme_always = true;
      return true;
    }
  }
  return false;
}

// Runs one parsed command; false makes execute set reply.error and drop the rest of the line. A
// branch that wants a particular error code puts it into reply before returning false.
bool Modem::run_one(const Cmd& c, Reply& reply) {
  const std::string& n = c.name;
  // A negative busy_until_ms_ means no busy period is set. No timer clears it: the first command
  // after the period has ended does so here.
  if (busy_until_ms_ >= 0) {
    if (!sim_busy()) {
      busy_until_ms_ = -1;
    } else if (busy_refusal(c, reply)) {
      log("BUSY " + n);
      return false;
    }
  }
  // Takes exactly one integer within lo and hi. The target is written only after the check, so a
  // refused Set leaves the setting as it was.
  auto one_int = [&](int lo, int hi, int& target) {
    int v = 0;
    if (c.args.size() != 1 || !parse_int(c.args[0], v, lo, hi)) return false;
    target = v;
    return true;
  };
  auto say = [&](const std::string& text) { reply.info.push_back(text); };

  // Basic commands.
  if (n == "E" || n == "V" || n == "Q") {
    // Only 0 and 1 are switches, so ATE2 is an error.
    if (c.number > 1) return false;
    (n == "E" ? echo_ : n == "V" ? verbose_ : quiet_) = c.number == 1;
    return true;
  }
  if (n == "Z" || n == "&F") {
    reset_settings();
    return true;
  }
  // Accepted for the caller's sake only: nothing changes, and the number is not looked at.
  if (n == "H" || n == "&C" || n == "&D" || n == "&W" || n == "&K") return true;
  if (n == "I") {
    say("modem-sim GSM modem simulator");
    return true;
  }
  if (n == "S") {
    // S3 and S4 read as 013 and 010, the codes of CR and LF. A Set succeeds but is not stored, so
    // reads keep giving these fixed values.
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
    // The SIM always reads as READY, so an attempt to enter a PIN is an error, while the Test form
    // succeeds without text.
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
    // The value is range-checked into a local and dropped, which is why a read keeps answering
    // 0,1.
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
      // The address type is worked out from the stored number, not remembered from the Set; a
      // number that doesn't parse is shown with 129.
      say("+CSCA: \"" + smsc_ + "\"," + std::to_string(ok ? a.toa : 129));
      return true;
    }
    if (c.kind == Cmd::Set) {
      if (c.args.empty() || c.args.size() > 2) return false;
      std::string number = unquote(c.args[0]);
      int toa = 0;
      if (c.args.size() == 2 && !parse_int(c.args[1], toa, 128, 255)) return false;
      // An empty number is allowed and clears the stored centre.
      if (!number.empty() && !valid_number(number)) return false;
      // Type 145 marks an international number, so "86123",145 is stored as +86123. The plus sign
      // then carries the type, as toa itself is not kept.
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
      // The name was upper-cased first, so gsm matches and is stored as GSM; a name outside the
      // list leaves cscs_ alone.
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
      // Parsed into a copy, so that a bad later value leaves all five settings unchanged. An empty
      // position keeps its current value: 2,,2 changes the first and third only.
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
    // SM is the only store, so the same used and total figures are repeated for all three memory
    // roles.
    std::string u = std::to_string(store_.used());
    std::string cap = std::to_string(store_.capacity());
    if (c.kind == Cmd::Read) say("+CPMS: \"SM\"," + u + "," + cap + ",\"SM\"," + u + "," + cap + ",\"SM\"," + u + "," + cap);
    if (c.kind == Cmd::Test) say("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")");
    if (c.kind == Cmd::Set) {
      if (c.args.empty() || c.args.size() > 3) return false;
      for (const auto& a : c.args) {
        // Any memory other than SM is refused with its own CMS code, even if the others are fine.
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
      // Checked but not stored; the read answer above is fixed.
      if (!one_int(0, 1, v)) return false;
      say("+CSMS: 1,1,1");
    }
    return c.kind != Cmd::Exec;
  }
  if (n == "+CMGS") {
    if (c.kind == Cmd::Test) return true;
    if (c.kind != Cmd::Set) {
      // The current message format decides which parameter error is given: PDU when cmgf_ is 0,
      // text otherwise.
      reply.cms = cmgf_ == 0 ? kCmsInvalidPduParam : kCmsInvalidTextParam;
      return false;
    }
    return cmd_cmgs(c, reply);
  }
  if (n == "+CMGW") {
    if (c.kind == Cmd::Test) return true;
    // Unlike +CMSS below, the bare command is let through to cmd_cmgw.
    if (c.kind == Cmd::Read) return false;
    return cmd_cmgw(c, reply);
  }
  if (n == "+CMSS") {
    if (c.kind == Cmd::Test) return true;
    if (c.kind != Cmd::Set) return false;
    return cmd_cmss(c, reply);
  }
  if (n == "+CMGL") {
    if (c.kind == Cmd::Test) {
      // Message states are numbers in PDU mode and quoted names in text mode, so the answer
      // follows cmgf_.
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
      // Lists the occupied places: with messages at 1 and 3 the answer is (1,3),(0-4), and an
      // empty store gives ().
      for (int idx : store_.indexes()) used += (used.empty() ? "" : ",") + std::to_string(idx);
      say("+CMGD: (" + used + "),(0-4)");
      return true;
    }
    if (c.kind != Cmd::Set) return false;
    return cmd_cmgd(c, reply);
  }
  // An unknown name ends the line with an error, so a new command needs its own branch above, and
  // an entry in busy_refusal if it must wait for the SIM.
  return false;
}

}  // namespace modemsim
