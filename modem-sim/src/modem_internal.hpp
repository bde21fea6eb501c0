// Pieces shared by the files that make up Modem.
#pragma once

#include <string>
#include <vector>

#include "modem.hpp"

namespace modemsim {

// One command of an AT line: "+CMGF=1", "E0", "&F".
struct Modem::Cmd {
  enum Kind { Exec, Set, Read, Test };
  std::string name;  // upper case: "+CMGF", "E", "&F"
  Kind kind = Exec;
  int number = 0;  // basic commands: the digits after the letter
  std::vector<std::string> args;  // Set: comma-separated, quotes kept
};

// What one AT line produced.
struct Modem::Reply {
  std::vector<std::string> info;  // one information response per command
  bool error = false;
  int cms = -1;  // >= 0: "+CMS ERROR: <cms>"
  int cme = -1;  // >= 0 and CMEE=1: "+CME ERROR: <cme>"
  bool cme_always = false;  // +CME ERROR: <cme> whatever +CMEE says
  bool prompt = false;
};

// TS 27.005 3.2.5 <err> values used here.
enum CmsError {
  kCmsNotAllowed = 302,
  kCmsNotSupported = 303,
  kCmsSimBusy = 314,
  kCmsInvalidPduParam = 304,
  kCmsInvalidTextParam = 305,
  kCmsInvalidIndex = 321,
  kCmsMemoryFull = 322,
  kCmsSmscUnknown = 330,
  kCmsUnknown = 500,
};

// TS 27.007 9.2 <err>.
constexpr int kCmeSimBusy = 14;

// Framed TS 27.005 / 27.007 unsolicited result codes.
constexpr char kBootNotice[] = "^SYSSTART";

std::string upper_ascii(std::string_view s);
// Strips one pair of surrounding double quotes.
std::string unquote(std::string_view s);
bool parse_int(std::string_view s, int& v, int lo, int hi);
// Seconds with up to three decimals ("2", "0.25"), 0..3600, as milliseconds.
bool parse_seconds(std::string_view s, int& ms);
// The originator, service centre and time stamp of an injected SMS-DELIVER
// (an empty ts: now); false with result saying which is bad.
bool deliver_envelope(const std::string& from, const std::string& smsc, const std::string& ts, DeliverPdu& d,
                      std::string& result);

// The next KEY=VALUE word of a control command's arguments, taken off rest;
// text= takes the rest of the line, spaces included, unescaped. False with
// result set when rest holds no KEY=VALUE word there; key empty when none is
// left.
bool next_argument(std::string_view& rest, std::string& key, std::string& value, std::string& result);

// The arguments inject and inject-long share: originator, alphabet, time
// stamp, service centre, storage status and the text.
struct DeliverArguments {
  explicit DeliverArguments(std::string default_smsc) : smsc(std::move(default_smsc)) {}
  // True when key is one of these (its value taken).
  bool take(const std::string& key, const std::string& value);

  std::string from = "+8613912345678";
  std::string enc;
  std::string ts;
  std::string smsc;
  std::string status = "unread";
  std::string text;
  bool have_text = false;
};

constexpr int kMaxLatencyMs = 600000;
constexpr int kMaxByteTimeUs = 1000000;
// A dialling number as AT+CMGS and AT+CSCA take it: digits, * and #, an optional leading +.
bool valid_number(std::string_view n);

}  // namespace modemsim
