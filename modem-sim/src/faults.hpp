// Scriptable misbehaviour: rules that change how the modem answers a command
// line (or the end of a message body, the pseudo-command SUBMIT).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

enum class FaultAction { Silence, Delay, Error, Reply, Garbage, Split, Hangup };

struct FaultRule {
  FaultAction action = FaultAction::Silence;
  std::string match;  // upper-case prefix of the command line; empty: every event
  int times = 0;      // how often it fires; 0: for ever
  int skip = 0;       // matching events let through before it fires
  int repeat = 1;     // Reply / Garbage: the text this many times over
  int delay_ms = 0;
  int code = -1;      // Error: -1 plain ERROR, otherwise +CMS ERROR: <code> (+CME ERROR: with cme)
  bool cme = false;   // Error: "error cme N"
  bool cms_named = false;  // Error: written "error cms N" (kept for describe())
  std::string text;   // Reply / Garbage bytes
  int split_size = 1;
  int split_pause_ms = 0;
  int hangup_after = 0;  // bytes of the reply still written before the line closes

  std::string describe() const;
};

// "[match=P] [times=N] [skip=N] ACTION ARGS..." (see README).
bool parse_fault(std::string_view line, FaultRule& out, std::string& error);

// What the rules that fired do to one reply, combined.
struct FaultEffect {
  bool silence = false;
  bool error = false;
  int code = -1;
  bool cme = false;  // +CME ERROR: <code> rather than +CMS ERROR: <code>
  bool replace = false;
  std::string reply;
  std::string garbage;
  int delay_ms = 0;
  int split_size = 0;  // 0: one write
  int split_pause_ms = 0;
  bool hangup = false;
  int hangup_after = 0;
  std::vector<std::string> fired;
};

class FaultSet {
 public:
  void add(FaultRule r) { rules_.push_back(std::move(r)); }
  void clear() { rules_.clear(); }
  const std::vector<FaultRule>& rules() const { return rules_; }
  bool has_silence() const;

  // Event: the command line from "AT" on, or "SUBMIT". Counts down the rules
  // that fire and drops those used up.
  FaultEffect apply(std::string_view event);

 private:
  std::vector<FaultRule> rules_;
};

}  // namespace modemsim
