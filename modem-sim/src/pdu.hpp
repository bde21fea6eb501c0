// SMS TPDUs (TS 23.040) as a modem sees them: SMS-SUBMIT in, SMS-DELIVER out,
// each with the service-centre field that AT commands put in front (TS 27.005).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"

namespace modemsim {

// TS 23.040 9.1.2.5 address: type-of-address octet plus digits, or plus text
// when the type of number is alphanumeric.
struct Address {
  std::string digits;  // 0-9 * # a b c, or the text of an alphanumeric address
  uint8_t toa = 0x81;

  bool international() const { return (toa & 0x70) == 0x10; }
  bool alphanumeric() const { return (toa & 0x70) == 0x50; }
  // As text mode shows it: a leading '+' for international numbers.
  std::string display() const;
  // "+8613..." gives type 0x91, plain digits 0x81, anything else an
  // alphanumeric address (0xD0). Empty on an unusable number.
  static bool parse(std::string_view number, Address& out);
};

enum class Coding { Gsm7, Data8, Ucs2 };
const char* coding_name(Coding c);

struct DcsInfo {
  Coding coding = Coding::Gsm7;
  int message_class = -1;  // -1: none
  bool compressed = false;
};
// TS 23.038 4: data coding scheme groups.
DcsInfo decode_dcs(uint8_t dcs);

// Service-centre time stamp; the zone in quarters of an hour.
struct Timestamp {
  int year = 0;  // two digits
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int zone_quarters = 0;
};
// "yy/MM/dd,hh:mm:ss+zz", the text-mode form.
bool parse_timestamp(std::string_view text, Timestamp& out);
std::string format_timestamp(const Timestamp& t);
Timestamp local_now();

struct UdhElement {
  uint8_t iei = 0;
  Bytes data;
};
bool parse_udh(const Bytes& body, std::vector<UdhElement>& out);

// User data after decoding: the header's body (without its length octet) and
// the payload as text (7-bit, UCS-2) or octets (8-bit).
struct UserData {
  Bytes udh;
  Coding coding = Coding::Gsm7;
  std::u32string text;
  Bytes data;
};

struct SubmitPdu {
  bool smsc_present = false;  // false: length 0, the modem's own centre is used
  Address smsc;
  uint8_t first_octet = 0;
  bool reject_duplicates = false;
  int vp_format = 0;  // TP-VPF: 0 none, 1 enhanced, 2 relative, 3 absolute
  bool status_report = false;
  bool udhi = false;
  bool reply_path = false;
  uint8_t mr = 0;
  Address da;
  uint8_t pid = 0;
  uint8_t dcs = 0;
  Bytes vp;
  uint8_t udl = 0;
  Bytes ud;  // raw user data octets
  UserData user;
  size_t tpdu_length = 0;
};

// Strict: every field must be present, the user data must fill the rest
// exactly. On failure `error` names the field.
bool decode_submit(const Bytes& pdu, SubmitPdu& out, std::string& error);

// From smsc/smsc_present, reject_duplicates, vp_format, status_report,
// reply_path, mr, da, pid, dcs, vp and user (udl, ud and first_octet are
// worked out). For messages written to storage in text mode.
bool encode_submit(const SubmitPdu& s, Bytes& out, size_t& tpdu_length, std::string& error);

struct DeliverPdu {
  Address smsc;  // empty digits: service-centre length 0
  Address oa;
  bool more_messages = false;  // TP-MMS clear
  bool reply_path = false;
  bool status_report = false;
  uint8_t pid = 0;
  uint8_t dcs = 0;
  Timestamp scts;
  UserData user;  // coding follows dcs
};

bool encode_deliver(const DeliverPdu& d, Bytes& out, size_t& tpdu_length, std::string& error);
bool decode_deliver(const Bytes& pdu, DeliverPdu& out, std::string& error);

// TS 23.040 9.2.2.3 SMS-STATUS-REPORT for a submitted message (TP-SRQ clear,
// no TP-PI), with the service-centre field in front.
struct StatusReportPdu {
  Address smsc;  // empty digits: service-centre length 0
  uint8_t mr = 0;
  Address ra;      // the recipient: TP-DA of the submission
  Timestamp scts;  // when the centre took the message
  Timestamp dt;    // when it was delivered
  uint8_t status = 0;  // TP-ST; 0: received by the recipient
};

void encode_status_report(const StatusReportPdu& r, Bytes& out, size_t& tpdu_length);

// Decodes the user-data field common to both directions.
bool decode_user_data(uint8_t udl, const Bytes& ud, bool udhi, Coding coding, UserData& out,
                      std::string& error);

}  // namespace modemsim
