/*
 * Turns a submitted message into log lines, in a fixed order: the decoded fields, the whole PDU in
 * hex, one line for each user data header element, then the WAP push if there is one. The header
 * elements decide whether the push is looked for: a destination port of 2948 together with 8-bit
 * coding sends the user data to the WSP reader. The body that reader splits off goes on to the
 * Service Indication reader. Both return an empty string for input they do not recognise, and the
 * caller picks the line to write from that.
 */
#include "submit_log.hpp"

#include "bytes.hpp"
#include "text_codec.hpp"

namespace modemsim {

namespace {

// Prints the low eight bits only, always as two digits: 5 gives "05".
std::string hex2(unsigned v) {
  const char* h = "0123456789ABCDEF";
  return std::string{h[(v >> 4) & 15], h[v & 15]};
}

const char* vpf_name(int vpf) {
  switch (vpf) {
    case 1: return "enhanced";
    case 2: return "relative";
    case 3: return "absolute";
    default: return "none";
  }
}

// TS 23.040 9.1.2.5 type of number and numbering plan of an address type.
const char* ton_name(uint8_t toa) {
  static const char* const kNames[] = {"unknown",    "international", "national",     "network",
                                       "subscriber", "alphanumeric",  "abbreviated", "reserved"};
  // The mask drops the top bit of the octet, so the index stays within the eight names: 0x91 >> 4
  // is 9, and 9 & 7 is 1, "international".
  return kNames[(toa >> 4) & 7];
}

const char* npi_name(uint8_t toa) {
  switch (toa & 0x0F) {
    case 0x0: return "unknown";
    case 0x1: return "isdn";
    case 0x3: return "data";
    case 0x4: return "telex";
    case 0x8: return "national";
    case 0x9: return "private";
    case 0xA: return "ermes";
    default: return "reserved";
  }
}

// WSP uintvar: seven bits per octet, high bit set on all but the last.
bool read_uintvar(ByteReader& r, uint32_t& v) {
  v = 0;
  // Five octets are enough for a 32-bit value, so a longer run counts as malformed. The octets 81
  // 00 give 1, then (1 << 7) | 0 = 128.
  for (int i = 0; i < 5; ++i) {
    uint8_t b = 0;
    if (!r.u8(b)) return false;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Reads up to a zero octet, which is consumed but not returned. If the data ends first, ok becomes
// false and the characters read so far are still returned. ok is never set to true here, so the
// caller must do that beforehand.
std::string read_inline_string(ByteReader& r, bool& ok) {
  std::string s;
  uint8_t b = 0;
  while (r.u8(b)) {
    if (b == 0) return s;
    s += static_cast<char>(b);
  }
  ok = false;
  return s;
}

// WSP push: transaction id, PDU type, headers length, content type and headers, body.
std::string describe_wsp(const Bytes& data, Bytes& body) {
  ByteReader r(data);
  uint8_t tid = 0;
  uint8_t type = 0;
  uint32_t hlen = 0;
  // Only PDU type 0x06, a push, is described; anything else gives an empty string, which the
  // caller logs as malformed.
  if (!r.u8(tid) || !r.u8(type) || type != 0x06 || !read_uintvar(r, hlen)) return "";
  Bytes headers;
  if (!r.take(hlen, headers)) return "";
  // The body is whatever follows the headers, so hlen must have been taken off first.
  r.take(r.remaining(), body);
  std::string line = "SUBMIT-WSP tid=" + hex2(tid) + " type=" + hex2(type) + " headers=" + to_hex(headers);
  // Content type: a short integer, or a value length followed by one.
  if (!headers.empty()) {
    // A first octet below 0x1F is a length, so the type is in the next one: headers starting 03 AE
    // give ct = 0xAE, printed without its high bit as content_type=2E.
    uint8_t ct = headers[0];
    if (ct < 0x1F && headers.size() > 1) ct = headers[1];
    if (ct & 0x80) line += " content_type=" + hex2(ct & 0x7F);
    if ((ct & 0x7F) == 0x2E) line += "(application/vnd.wap.sic)";
  }
  line += " body=" + to_hex(body);
  return line;
}

}  // namespace

std::string describe_si(const Bytes& wbxml) {
  ByteReader r(wbxml);
  uint8_t version = 0;
  uint32_t publicid = 0;
  uint32_t charset = 0;
  uint32_t strtbl = 0;
  Bytes table;
  // The order is that of the WBXML header: version, public id, charset, string table length,
  // table. The table is read to bring the reader to the first token.
  if (!r.u8(version) || !read_uintvar(r, publicid) || !read_uintvar(r, charset) ||
      !read_uintvar(r, strtbl) || !r.take(strtbl, table)) {
    return "";
  }
  if (publicid != 0x05) return "";  // SI 1.0
  std::string out = "version=" + hex2(version) + " charset=" + std::to_string(charset);
  bool ok = true;
  uint8_t tok = 0;
  // Attribute starts of the SI token table.
  static const char* const kAttr[] = {
      "action=signal-none", "action=signal-low", "action=signal-medium", "action=signal-high",
      "action=delete",      "created=",          "href=",                "href=http://",
      "href=http://www.",   "href=https://",     "href=https://www.",    "si-expires=",
      "si-id=",             "class="};
  static const char* const kValue[] = {".com/", ".edu/", ".net/", ".org/"};
  int depth = 0;
  bool in_attrs = false;
  // Two token spaces share the same numbers, and in_attrs says which applies: 0x05 is the "si" tag
  // among the elements but "action=signal-none" among the attributes.
  while (ok && r.u8(tok)) {
    if (in_attrs) {
      // This END closes the attribute list only. The element's own END comes later, so depth must
      // not change here.
      if (tok == 0x01) {
        in_attrs = false;
      } else if (tok >= 0x05 && tok <= 0x12) {
        out += std::string(" ") + kAttr[tok - 0x05];
      } else if (tok == 0x03) {
        out += escape_text(read_inline_string(r, ok));
      } else if (tok >= 0x85 && tok <= 0x88) {
        out += kValue[tok - 0x85];
      } else {
        out += " attr?" + hex2(tok);
      }
      continue;
    }
    if (tok == 0x01) {
      --depth;
      continue;
    }
    if (tok == 0x03) {
      out += " text=" + escape_text(read_inline_string(r, ok));
      continue;
    }
    // The low six bits name the tag, 0x40 announces content and 0x80 attributes. 0xC6 is therefore
    // "indication" with both.
    uint8_t tag = tok & 0x3F;
    const char* name = tag == 0x05 ? "si" : tag == 0x06 ? "indication" : tag == 0x07 ? "info" : tag == 0x08 ? "item" : nullptr;
    if (name == nullptr) {
      out += " token?" + hex2(tok);
      // Without a known tag the following tokens cannot be placed, so the reading stops.
      ok = false;
      break;
    }
    out += std::string(" <") + name + ">";
    // Only an element with content has an END of its own to bring depth down again.
    if (tok & 0x40) ++depth;
    if (tok & 0x80) in_attrs = true;
  }
  if (!ok) out += " (truncated)";
  // Missing ENDs leave depth above zero and surplus ones below it; both are reported.
  if (depth != 0) out += " (unbalanced)";
  return out;
}

std::vector<std::string> describe_submit(const SubmitPdu& s, int mr, const Bytes& raw) {
  std::vector<std::string> lines;
  DcsInfo dcs = decode_dcs(s.dcs);
  std::string line = "SUBMIT mode=pdu mr=" + std::to_string(mr) + " len=" + std::to_string(s.tpdu_length);
  // Absent fields are written as "-", so every key still has a value in the line.
  line += " smsc=" + (s.smsc_present ? s.smsc.display() : std::string("-"));
  if (s.smsc_present) line += " smsc_toa=" + hex2(s.smsc.toa);
  line += " fo=" + hex2(s.first_octet) + " vpf=" + vpf_name(s.vp_format) +
          " srr=" + std::to_string(s.status_report) + " udhi=" + std::to_string(s.udhi) +
          " rp=" + std::to_string(s.reply_path) + " rd=" + std::to_string(s.reject_duplicates) +
          " tp_mr=" + hex2(s.mr);
  line += " da=" + escape_text(s.da.digits) + " da_toa=" + hex2(s.da.toa) + " da_ton=" + ton_name(s.da.toa) +
          " da_npi=" + npi_name(s.da.toa);
  line += " pid=" + hex2(s.pid) + " dcs=" + hex2(s.dcs) + " coding=" + coding_name(dcs.coding);
  line += " class=" + (dcs.message_class < 0 ? std::string("-") : std::to_string(dcs.message_class));
  line += " vp=" + (s.vp.empty() ? std::string("-") : to_hex(s.vp));
  line += " udl=" + std::to_string(s.udl);
  line += " udh=" + (s.user.udh.empty() ? std::string("-") : to_hex(s.user.udh));
  line += " ud=" + to_hex(s.ud);
  // 8-bit data has no character set to decode by, so its bytes are escaped; the other codings
  // print the decoded text.
  if (dcs.coding == Coding::Data8) {
    line += " text=" + escape_bytes(std::string(s.user.data.begin(), s.user.data.end()));
  } else {
    line += " text=" + escape_text(u32_to_utf8(s.user.text));
  }
  lines.push_back(line);
  lines.push_back("SUBMIT-PDU " + to_hex(raw));

  std::vector<UdhElement> elements;
  bool wap = false;
  if (parse_udh(s.user.udh, elements)) {
    for (const auto& e : elements) {
      std::string u = "SUBMIT-UDH iei=" + hex2(e.iei) + " data=" + to_hex(e.data);
      if (e.iei == 0x05 && e.data.size() == 4) {
        // Ports are big-endian: 0B 84 is 11 * 256 + 132 = 2948, the WAP push port.
        int dst = (e.data[0] << 8) | e.data[1];
        int src = (e.data[2] << 8) | e.data[3];
        u += " dst_port=" + std::to_string(dst) + " src_port=" + std::to_string(src);
        if (dst == 2948) wap = true;
      } else if (e.iei == 0x04 && e.data.size() == 2) {
        u += " dst_port=" + std::to_string(e.data[0]) + " src_port=" + std::to_string(e.data[1]);
      } else if (e.iei == 0x00 && e.data.size() == 3) {
        u += " ref=" + std::to_string(e.data[0]) + " parts=" + std::to_string(e.data[1]) +
             " part=" + std::to_string(e.data[2]);
      } else if (e.iei == 0x08 && e.data.size() == 4) {
        u += " ref=" + std::to_string((e.data[0] << 8) | e.data[1]) + " parts=" + std::to_string(e.data[2]) +
             " part=" + std::to_string(e.data[3]);
      }
      lines.push_back(u);
    }
  } else if (!s.user.udh.empty()) {
    lines.push_back("SUBMIT-UDH malformed=" + to_hex(s.user.udh));
  }
  if (wap && dcs.coding == Coding::Data8) {
    Bytes body;
    std::string wsp = describe_wsp(s.user.data, body);
    if (!wsp.empty()) {
      lines.push_back(wsp);
      std::string si = describe_si(body);
      if (!si.empty()) lines.push_back("SUBMIT-SI " + si);
    } else {
      lines.push_back("SUBMIT-WSP malformed=" + to_hex(s.user.data));
    }
  }
  return lines;
}

}  // namespace modemsim
