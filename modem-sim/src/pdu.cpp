/*
 * Converts SMS messages between the octets used on the AT interface and the structs SubmitPdu,
 * DeliverPdu and StatusReportPdu. The decoders read the fields in wire order from a ByteReader and
 * return false with a message at the first one that is short or refused; the encoders append the
 * same fields in the same order. The data coding scheme is resolved by decode_dcs() before the
 * user data, because it decides whether the length counts septets or octets. The service-centre
 * field stands in front and is left out of tpdu_length. No state is kept between calls.
 */
#include "pdu.hpp"

#include <cstdio>
#include <ctime>

#include "gsm_alphabet.hpp"
#include "text_codec.hpp"

namespace modemsim {

namespace {

// A character's position is its semi-octet value, so the order must not change. Value 15 has no
// character because it is the filler.
const char kSemiOctet[] = "0123456789*#abc";

int semi_octet_value(char c) {
  for (int i = 0; i < 15; ++i) {
    // From position 12 on, upper case matches too: 'A' gives 12, as 'a' does.
    if (kSemiOctet[i] == c || (i >= 12 && kSemiOctet[i] - 'a' + 'A' == c)) return i;
  }
  return -1;
}

// Digits as swapped semi-octets, an odd last digit completed with F.
void put_semi_octets(const std::string& digits, Bytes& out) {
  for (size_t i = 0; i < digits.size(); i += 2) {
    // The digits must already be ones semi_octet_value() knows; its -1 would spoil both halves of
    // the octet.
    int lo = semi_octet_value(digits[i]);
    int hi = i + 1 < digits.size() ? semi_octet_value(digits[i + 1]) : 0xF;
    // The first digit of a pair goes into the low half: "12345" becomes 21 43 F5.
    out.push_back(static_cast<uint8_t>((hi << 4) | lo));
  }
}

// Reads `count` semi-octet digits; F stands for padding and ends the number.
std::string get_semi_octets(const Bytes& octets, size_t count) {
  std::string out;
  // Stops at count or at the end of the octets, whichever comes first. A count of 5 over 21 43 F5
  // gives "12345" and leaves the filler unread.
  for (size_t i = 0; i < count && i / 2 < octets.size(); ++i) {
    int v = (i % 2 == 0) ? (octets[i / 2] & 0x0F) : (octets[i / 2] >> 4);
    if (v == 0xF) break;
    out += kSemiOctet[v];
  }
  return out;
}

// The tens digit sits in the low half, so 0x52 reads as 25.
int bcd(uint8_t swapped) { return (swapped & 0x0F) * 10 + (swapped >> 4); }
// The reverse of bcd(): 25 becomes 0x52. Hundreds are dropped, so the years 2025 and 25 are
// written alike.
uint8_t to_bcd(int v) { return static_cast<uint8_t>(((v % 10) << 4) | ((v / 10) % 10)); }

// TP-SCTS / TP-DT: swapped semi-octets, the zone in quarter hours.
void put_timestamp(const Timestamp& t, Bytes& out) {
  int zone = t.zone_quarters < 0 ? -t.zone_quarters : t.zone_quarters;
  uint8_t zone_octet = to_bcd(zone);
  // The sign takes the top bit of the tens digit, which is free while the zone stays below 80
  // quarters. Minus 8 quarters is 0x80 and becomes 0x88.
  if (t.zone_quarters < 0) zone_octet |= 0x08;  // sign bit of the swapped tens digit
  for (uint8_t v : {to_bcd(t.year), to_bcd(t.month), to_bcd(t.day), to_bcd(t.hour), to_bcd(t.minute),
                    to_bcd(t.second), zone_octet}) {
    out.push_back(v);
  }
}

// TP-OA / TP-DA: length in semi-octets, type, digits.
void put_address(const Address& a, Bytes& out) {
  if (a.alphanumeric()) {
    Bytes septets = gsm7_encode(utf8_to_u32(a.digits));
    Bytes packed;
    pack_septets(septets, 0, packed);
    // The length counts the semi-octets in use, not characters: 5 septets are 35 bits and give 9,
    // and 11 septets give 20, the most get_address() takes.
    out.push_back(static_cast<uint8_t>((septets.size() * 7 + 3) / 4));
    out.push_back(a.toa);
    out.insert(out.end(), packed.begin(), packed.end());
    return;
  }
  // Counts digits and leaves out the filler, unlike the service-centre field, which counts octets.
  out.push_back(static_cast<uint8_t>(a.digits.size()));
  out.push_back(a.toa);
  put_semi_octets(a.digits, out);
}

bool get_address(ByteReader& r, Address& a, std::string& error, const char* what) {
  uint8_t len = 0;
  uint8_t toa = 0;
  if (!r.u8(len) || !r.u8(toa)) {
    error = std::string("truncated at ") + what;
    return false;
  }
  if (len > 20) {
    error = std::string(what) + " length " + std::to_string(len) + " over 20 digits";
    return false;
  }
  Bytes octets;
  // An odd digit count still fills its last octet, so 11 digits take 6.
  if (!r.take((len + 1) / 2, octets)) {
    error = std::string("truncated in ") + what + " digits";
    return false;
  }
  a.toa = toa;
  // These three type bits mark a name packed in the GSM 7-bit alphabet instead of digits.
  if ((toa & 0x70) == 0x50) {
    Bytes septets;
    // Rounding down undoes the rounding up in put_address(): 9 semi-octets hold 36 bits, which is
    // 5 septets.
    unpack_septets(octets, 0, len * 4 / 7, septets);
    a.digits = u32_to_utf8(gsm7_decode(septets));
  } else {
    a.digits = get_semi_octets(octets, len);
  }
  return true;
}

// Service-centre field of the AT interface: octet count (type included), type, digits.
bool get_smsc(ByteReader& r, bool& present, Address& a, std::string& error) {
  uint8_t len = 0;
  if (!r.u8(len)) {
    error = "empty PDU";
    return false;
  }
  present = len > 0;
  a = Address{};
  // A zero length is valid and means that no service centre is given; a has been reset to an empty
  // address by then.
  if (len == 0) return true;
  // Eleven octets are the type and ten octets of digits, so 20 digits at most.
  if (len > 11) {
    error = "service-centre length " + std::to_string(len) + " over 11 octets";
    return false;
  }
  uint8_t toa = 0;
  Bytes octets;
  if (!r.u8(toa) || !r.take(len - 1u, octets)) {
    error = "truncated in the service-centre field";
    return false;
  }
  a.toa = toa;
  // The length does not tell whether the last half is filler, so both halves are asked for and F
  // ends the number: a length of 7 covers 12 places for 11 digits.
  a.digits = get_semi_octets(octets, (len - 1u) * 2);
  return true;
}

void put_smsc(const Address& a, Bytes& out) {
  if (a.digits.empty()) {
    out.push_back(0);
    return;
  }
  // One is added for the type octet, so 11 digits give 6 + 1 = 7.
  out.push_back(static_cast<uint8_t>((a.digits.size() + 1) / 2 + 1));
  out.push_back(a.toa);
  put_semi_octets(a.digits, out);
}

}  // namespace

std::string Address::display() const {
  if (international() && !digits.empty()) return "+" + digits;
  return digits;
}

bool Address::parse(std::string_view number, Address& out) {
  // Reset first, so that a refused number leaves an empty address behind.
  out = Address{};
  if (number.empty()) return false;
  std::string_view body = number;
  bool plus = false;
  if (body[0] == '+') {
    plus = true;
    body.remove_prefix(1);
  }
  bool digits_only = !body.empty();
  for (char c : body) {
    // The test takes whatever a semi-octet can hold, so "*100#" and even "abc" become numbers and
    // not names.
    if (semi_octet_value(c) < 0) digits_only = false;
  }
  if (digits_only && body.size() <= 20) {
    out.digits = std::string(body);
    out.toa = plus ? 0x91 : 0x81;
    return true;
  }
  // Alphanumeric originators (TS 23.040 9.1.2.5): at most 11 septets.
  if (plus || number.size() > 11) return false;
  if (!gsm7_can_encode(utf8_to_u32(number))) return false;
  out.digits = std::string(number);
  // This type has the bits that get_address() tests for a packed name.
  out.toa = 0xD0;
  return true;
}

const char* coding_name(Coding c) {
  switch (c) {
    case Coding::Gsm7: return "gsm7";
    case Coding::Data8: return "8bit";
    case Coding::Ucs2: return "ucs2";
  }
  return "?";
}

DcsInfo decode_dcs(uint8_t dcs) {
  DcsInfo info;
  uint8_t group = dcs >> 4;
  // Here bits 2 and 3 choose the alphabet, and the class counts only when bit 4 is set: 0x08 is
  // UCS-2 without a class, 0x18 is UCS-2 with class 0.
  if (group <= 0x7) {
    // General data coding (with or without automatic deletion).
    info.compressed = (dcs & 0x20) != 0;
    if (dcs & 0x10) info.message_class = dcs & 0x03;
    switch ((dcs >> 2) & 0x03) {
      case 1: info.coding = Coding::Data8; break;
      case 2: info.coding = Coding::Ucs2; break;
      // The reserved alphabet value 3 is read as GSM 7-bit too.
      default: info.coding = Coding::Gsm7; break;
    }
  } else if (group == 0xE) {
    info.coding = Coding::Ucs2;  // message waiting, store, UCS-2
  } else if (group == 0xF) {
    // In this group bit 2 alone chooses the alphabet and a class is always present: 0xF5 is 8-bit
    // data with class 1.
    info.coding = (dcs & 0x04) ? Coding::Data8 : Coding::Gsm7;
    info.message_class = dcs & 0x03;
  } else {
    info.coding = Coding::Gsm7;  // reserved groups and message waiting
  }
  return info;
}

bool parse_timestamp(std::string_view text, Timestamp& t) {
  // yy/MM/dd,hh:mm:ss+zz
  if (text.size() != 20) return false;
  // Takes exactly two digits, no sign or space. The size test above keeps at + 1 inside the text.
  auto two = [&](size_t at, int& v) {
    char a = text[at];
    char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    v = (a - '0') * 10 + (b - '0');
    return true;
  };
  int zone = 0;
  // The fields are written straight into t, so after a false return t may be partly filled and
  // must not be used.
  if (!two(0, t.year) || text[2] != '/' || !two(3, t.month) || text[5] != '/' || !two(6, t.day) ||
      text[8] != ',' || !two(9, t.hour) || text[11] != ':' || !two(12, t.minute) || text[14] != ':' ||
      !two(15, t.second) || (text[17] != '+' && text[17] != '-') || !two(18, zone)) {
    return false;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59 || zone > 79) {
    return false;
  }
  // The zone counts quarter hours: "-08" is two hours behind UTC. The limit of 79 above leaves
  // room for the sign bit in put_timestamp().
  t.zone_quarters = text[17] == '-' ? -zone : zone;
  return true;
}

std::string format_timestamp(const Timestamp& t) {
  char buf[32];
  int z = t.zone_quarters < 0 ? -t.zone_quarters : t.zone_quarters;
  // The remainders hold every field to two digits, which gives the 20 characters parse_timestamp()
  // expects.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d,%02d:%02d:%02d%c%02d", t.year % 100, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100,
                t.zone_quarters < 0 ? '-' : '+', z % 100);
  return buf;
}

Timestamp local_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  Timestamp t;
  // tm_year counts from 1900, so 125 becomes 25.
  t.year = tm.tm_year % 100;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // tm_gmtoff is in seconds and 900 of them make a quarter hour: 28800 gives 32. The field is not
  // part of standard C++.
  t.zone_quarters = static_cast<int>(tm.tm_gmtoff / 900);
  return t;
}

bool parse_udh(const Bytes& body, std::vector<UdhElement>& out) {
  out.clear();
  size_t i = 0;
  while (i < body.size()) {
    // The body comes without its leading length octet. An element needs an identifier and a
    // length, so a single octet left over fails; an empty body is valid and gives no elements.
    if (i + 2 > body.size()) return false;
    UdhElement e;
    e.iei = body[i];
    size_t len = body[i + 1];
    if (i + 2 + len > body.size()) return false;
    e.data.assign(body.begin() + static_cast<long>(i + 2), body.begin() + static_cast<long>(i + 2 + len));
    out.push_back(std::move(e));
    // Steps over the element just read: 00 03 2A 02 01 is one element with three data octets and
    // moves i from 0 to 5.
    i += 2 + len;
  }
  return true;
}

bool decode_user_data(uint8_t udl, const Bytes& ud, bool udhi, Coding coding, UserData& out,
                      std::string& error) {
  out = UserData{};
  out.coding = coding;
  size_t header_octets = 0;
  if (udhi) {
    if (ud.empty() || udl == 0) {
      error = "header indicated but user data empty";
      return false;
    }
    // The header's length octet does not count itself, hence the extra one.
    header_octets = ud[0] + 1u;
    if (header_octets > ud.size()) {
      error = "user data header longer than the user data";
      return false;
    }
    out.udh.assign(ud.begin() + 1, ud.begin() + static_cast<long>(header_octets));
  }
  if (coding == Coding::Gsm7) {
    if ((udl * 7u + 7) / 8 > ud.size()) {
      error = "user data shorter than its length";
      return false;
    }
    // The text starts on a septet boundary after the header. Six header octets are 48 bits and
    // take 7 septets, one bit of them fill, so a length of 160 leaves 153 for text.
    size_t header_septets = (header_octets * 8 + 6) / 7;
    if (header_septets > udl) {
      error = "user data header longer than the user data";
      return false;
    }
    Bytes septets;
    unpack_septets(ud, header_septets, udl - header_septets, septets);
    out.text = gsm7_decode(septets);
    return true;
  }
  // For 8-bit and UCS-2 the length counts octets, header included.
  if (udl > ud.size()) {
    error = "user data shorter than its length";
    return false;
  }
  if (header_octets > udl) {
    error = "user data header longer than the user data";
    return false;
  }
  Bytes payload(ud.begin() + static_cast<long>(header_octets), ud.begin() + udl);
  if (coding == Coding::Ucs2) {
    out.text = utf16_to_u32(utf16_from_be(payload.data(), payload.size()));
    if (payload.size() % 2 != 0) {
      error = "odd number of UCS-2 octets";
      return false;
    }
  } else {
    // 8-bit data has no alphabet, so it goes to data and text stays empty.
    out.data = std::move(payload);
  }
  return true;
}

namespace {

size_t ud_octets(uint8_t udl, Coding coding) {
  // Septets are rounded up to whole octets: 10 need 9, and 160 need 140.
  return coding == Coding::Gsm7 ? (udl * 7u + 7) / 8 : udl;
}

}  // namespace

bool decode_submit(const Bytes& pdu, SubmitPdu& s, std::string& error) {
  s = SubmitPdu{};
  ByteReader r(pdu);
  if (!get_smsc(r, s.smsc_present, s.smsc, error)) return false;
  // Taken once the service-centre field has been read, so that field is not counted.
  s.tpdu_length = r.remaining();
  if (!r.u8(s.first_octet)) {
    error = "no first octet";
    return false;
  }
  if ((s.first_octet & 0x03) != 0x01) {
    error = "message type " + std::to_string(s.first_octet & 0x03) + " is not SMS-SUBMIT";
    return false;
  }
  s.reject_duplicates = (s.first_octet & 0x04) != 0;
  s.vp_format = (s.first_octet >> 3) & 0x03;
  s.status_report = (s.first_octet & 0x20) != 0;
  s.udhi = (s.first_octet & 0x40) != 0;
  s.reply_path = (s.first_octet & 0x80) != 0;
  if (!r.u8(s.mr)) {
    error = "truncated at TP-MR";
    return false;
  }
  if (!get_address(r, s.da, error, "TP-DA")) return false;
  if (!r.u8(s.pid) || !r.u8(s.dcs)) {
    error = "truncated at TP-PID/TP-DCS";
    return false;
  }
  // TP-VPF 2 is relative (one octet); 1 enhanced and 3 absolute take seven.
  size_t vp_len = s.vp_format == 2 ? 1 : (s.vp_format == 0 ? 0 : 7);
  if (!r.take(vp_len, s.vp)) {
    error = "truncated at TP-VP";
    return false;
  }
  if (!r.u8(s.udl)) {
    error = "truncated at TP-UDL";
    return false;
  }
  DcsInfo dcs = decode_dcs(s.dcs);
  size_t need = ud_octets(s.udl, dcs.coding);
  if (dcs.coding == Coding::Gsm7 ? s.udl > 160 : s.udl > 140) {
    error = "TP-UDL " + std::to_string(s.udl) + " over the maximum";
    return false;
  }
  if (r.remaining() < need) {
    error = "user data " + std::to_string(r.remaining()) + " octets, TP-UDL needs " + std::to_string(need);
    return false;
  }
  // The user data must end the PDU exactly; surplus octets point to a wrong length or a damaged
  // PDU and are refused.
  if (r.remaining() > need) {
    error = std::to_string(r.remaining() - need) + " octets after the user data";
    return false;
  }
  r.take(need, s.ud);
  if (dcs.compressed) {
    error = "compressed user data is not supported";
    return false;
  }
  return decode_user_data(s.udl, s.ud, s.udhi, dcs.coding, s.user, error);
}

namespace {

// TP-UDL and TP-UD for `user` coded as `dcs` says; false when it does not fit.
bool put_user_data(uint8_t dcs, const UserData& user, Bytes& out, std::string& error) {
  Bytes ud;
  size_t header_octets = 0;
  if (!user.udh.empty()) {
    // With its length octet the longest header makes 138 octets, still inside the 140 of a
    // message.
    if (user.udh.size() > 137) {
      error = "user data header too long";
      return false;
    }
    ud.push_back(static_cast<uint8_t>(user.udh.size()));
    ud.insert(ud.end(), user.udh.begin(), user.udh.end());
    header_octets = ud.size();
  }
  Coding coding = decode_dcs(dcs).coding;
  size_t udl = 0;
  if (coding == Coding::Gsm7) {
    Bytes septets = gsm7_encode(user.text);
    // The same rounding as in decode_user_data(), so both sides agree on where the text starts. A
    // udh of 5 octets costs 7 septets.
    size_t header_septets = (header_octets * 8 + 6) / 7;
    udl = header_septets + septets.size();
    if (udl > 160) {
      error = "text needs " + std::to_string(udl) + " septets, over 160";
      return false;
    }
    // ud already holds the header, and the septet offset makes the packed text continue after it.
    pack_septets(septets, header_septets, ud);
  } else {
    if (coding == Coding::Ucs2) {
      std::string be = utf16_to_be(u32_to_utf16(user.text));
      ud.insert(ud.end(), be.begin(), be.end());
    } else {
      ud.insert(ud.end(), user.data.begin(), user.data.end());
    }
    // ud.size() already includes the header, so nothing is added here as it is for septets.
    udl = ud.size();
    if (udl > 140) {
      error = "user data " + std::to_string(udl) + " octets, over 140";
      return false;
    }
  }
  // The limits above keep udl within one octet, and out is touched only once the data is known to
  // fit.
  out.push_back(static_cast<uint8_t>(udl));
  out.insert(out.end(), ud.begin(), ud.end());
  return true;
}

}  // namespace

bool encode_submit(const SubmitPdu& s, Bytes& out, size_t& tpdu_length, std::string& error) {
  out.clear();
  put_smsc(s.smsc_present ? s.smsc : Address{}, out);
  size_t tpdu_start = out.size();
  uint8_t fo = 0x01;  // TP-MTI SMS-SUBMIT
  if (s.reject_duplicates) fo |= 0x04;
  fo = static_cast<uint8_t>(fo | ((s.vp_format & 3) << 3));
  if (s.status_report) fo |= 0x20;
  // The header flag follows from the header itself; s.udhi is not consulted.
  if (!s.user.udh.empty()) fo |= 0x40;
  if (s.reply_path) fo |= 0x80;
  out.push_back(fo);
  out.push_back(s.mr);
  put_address(s.da, out);
  out.push_back(s.pid);
  out.push_back(s.dcs);
  size_t vp_len = s.vp_format == 2 ? 1 : (s.vp_format == 0 ? 0 : 7);
  // The format bits tell a reader how many octets to skip, so a mismatch would shift every field
  // after this one.
  if (s.vp.size() != vp_len) {
    error = "validity period of " + std::to_string(s.vp.size()) + " octets for TP-VPF " + std::to_string(s.vp_format);
    return false;
  }
  out.insert(out.end(), s.vp.begin(), s.vp.end());
  // When this fails, out holds an unfinished PDU and tpdu_length is not set.
  if (!put_user_data(s.dcs, s.user, out, error)) return false;
  tpdu_length = out.size() - tpdu_start;
  return true;
}

bool encode_deliver(const DeliverPdu& d, Bytes& out, size_t& tpdu_length, std::string& error) {
  out.clear();
  put_smsc(d.smsc, out);
  size_t tpdu_start = out.size();
  bool udhi = !d.user.udh.empty();
  uint8_t fo = 0x00;  // TP-MTI SMS-DELIVER
  // The bit has the opposite sense of the field: set, it says that no more messages wait.
  // decode_deliver() inverts it back.
  if (!d.more_messages) fo |= 0x04;
  if (d.status_report) fo |= 0x20;
  if (udhi) fo |= 0x40;
  if (d.reply_path) fo |= 0x80;
  out.push_back(fo);
  put_address(d.oa, out);
  out.push_back(d.pid);
  out.push_back(d.dcs);
  put_timestamp(d.scts, out);
  if (!put_user_data(d.dcs, d.user, out, error)) return false;
  tpdu_length = out.size() - tpdu_start;
  return true;
}

void encode_status_report(const StatusReportPdu& r, Bytes& out, size_t& tpdu_length) {
  out.clear();
  put_smsc(r.smsc, out);
  size_t tpdu_start = out.size();
  out.push_back(0x06);  // TP-MTI SMS-STATUS-REPORT, TP-MMS: no more messages
  out.push_back(r.mr);
  put_address(r.ra, out);
  put_timestamp(r.scts, out);
  put_timestamp(r.dt, out);
  out.push_back(r.status);
  tpdu_length = out.size() - tpdu_start;
}

bool decode_deliver(const Bytes& pdu, DeliverPdu& d, std::string& error) {
  d = DeliverPdu{};
  ByteReader r(pdu);
  bool present = false;
  if (!get_smsc(r, present, d.smsc, error)) return false;
  uint8_t fo = 0;
  if (!r.u8(fo)) {
    error = "no first octet";
    return false;
  }
  if ((fo & 0x03) != 0x00) {
    error = "message type " + std::to_string(fo & 0x03) + " is not SMS-DELIVER";
    return false;
  }
  d.more_messages = (fo & 0x04) == 0;
  d.status_report = (fo & 0x20) != 0;
  d.reply_path = (fo & 0x80) != 0;
  if (!get_address(r, d.oa, error, "TP-OA")) return false;
  Bytes scts;
  if (!r.u8(d.pid) || !r.u8(d.dcs) || !r.take(7, scts)) {
    error = "truncated at TP-PID/TP-DCS/TP-SCTS";
    return false;
  }
  d.scts.year = bcd(scts[0]);
  d.scts.month = bcd(scts[1]);
  d.scts.day = bcd(scts[2]);
  d.scts.hour = bcd(scts[3]);
  d.scts.minute = bcd(scts[4]);
  d.scts.second = bcd(scts[5]);
  // The sign bit is masked out before the digits are read: 0x8A gives 0x82, which is 28, and the
  // bit makes it -28.
  int zone = bcd(scts[6] & 0xF7);
  d.scts.zone_quarters = (scts[6] & 0x08) ? -zone : zone;
  uint8_t udl = 0;
  if (!r.u8(udl)) {
    error = "truncated at TP-UDL";
    return false;
  }
  Coding coding = decode_dcs(d.dcs).coding;
  Bytes ud;
  // Takes just the octets the length calls for; what follows them is left unread, whereas
  // decode_submit() refuses it.
  if (!r.take(ud_octets(udl, coding), ud)) {
    error = "user data shorter than TP-UDL";
    return false;
  }
  return decode_user_data(udl, ud, (fo & 0x40) != 0, coding, d.user, error);
}

}  // namespace modemsim
