/*
 * Turns fault commands into rules and applies them to modem events. parse_fault fills a FaultRule
 * from text; FaultSet::apply runs an event past the rules in order and merges the matching ones
 * into one FaultEffect for the caller to carry out. The rules hold their own counters, which apply
 * counts down in place, so the outcome depends on the events seen before, and describe shows what
 * is left.
 */
#include "faults.hpp"

#include <cctype>
#include <cstdlib>

#include "bytes.hpp"

namespace modemsim {

namespace {

// Bounds the text of a reply or garbage rule times its repeat, because apply builds the repeated
// text in memory.
constexpr size_t kMaxFaultText = 1 << 20;

std::string upper(std::string_view s) {
  std::string out;
  // toupper is undefined for negative char values other than EOF, hence the cast.
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool to_int(std::string_view s, int& v, int lo, int hi) {
  // Nine digits at most keep r within a 32-bit int. On failure v is left alone.
  if (s.empty() || s.size() > 9) return false;
  int r = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
  }
  if (r < lo || r > hi) return false;
  v = r;
  return true;
}

// Splits off the next space-separated word.
std::string_view next_word(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  size_t end = rest.find(' ');
  std::string_view w = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return w;
}

// Without match the rule takes each event. SUBMIT is kept apart and matches by its exact name
// only, so match=S does not take a submit. Otherwise match is a prefix in capitals: AT+CMG takes
// "at+cmgs=5" but not the shorter "AT+CM".
bool matches(const FaultRule& r, std::string_view event) {
  if (r.match.empty()) return true;
  if (r.match == "SUBMIT") return event == "SUBMIT";
  if (event == "SUBMIT") return false;
  return upper(event).compare(0, r.match.size(), r.match) == 0;
}

const char* action_name(FaultAction a) {
  switch (a) {
    case FaultAction::Silence: return "silence";
    case FaultAction::Delay: return "delay";
    case FaultAction::Error: return "error";
    case FaultAction::Reply: return "reply";
    case FaultAction::Garbage: return "garbage";
    case FaultAction::Split: return "split";
    case FaultAction::Hangup: return "hangup";
  }
  return "?";
}

}  // namespace

std::string FaultRule::describe() const {
  std::string d;
  if (!match.empty()) d += "match=" + match + " ";
  // A times of 0 sets no limit and is left out, like a skip of 0 and a repeat of 1.
  if (times) d += "times=" + std::to_string(times) + " ";
  if (skip) d += "skip=" + std::to_string(skip) + " ";
  if (repeat != 1) d += "repeat=" + std::to_string(repeat) + " ";
  d += action_name(action);
  switch (action) {
    case FaultAction::Delay: d += " " + std::to_string(delay_ms); break;
    case FaultAction::Error:
      if (cme) d += " cme";
      if (cms_named) d += " cms";
      if (code >= 0) d += " " + std::to_string(code);
      break;
    case FaultAction::Reply:
    case FaultAction::Garbage: d += " " + escape_bytes(text); break;
    case FaultAction::Split:
      d += " " + std::to_string(split_size) + " " + std::to_string(split_pause_ms);
      break;
    case FaultAction::Hangup: d += " " + std::to_string(hangup_after); break;
    case FaultAction::Silence: break;
  }
  return d;
}

bool parse_fault(std::string_view line, FaultRule& r, std::string& error) {
  r = FaultRule{};
  std::string_view rest = line;
  std::string_view word = next_word(rest);
  // The first word that is not an option is taken as the action, so options have to come before
  // it.
  for (;;) {
    if (word.substr(0, 6) == "match=") {
      r.match = upper(word.substr(6));
    } else if (word.substr(0, 6) == "times=") {
      if (!to_int(word.substr(6), r.times, 0, 1000000)) {
        error = "bad times";
        return false;
      }
    } else if (word.substr(0, 7) == "repeat=") {
      if (!to_int(word.substr(7), r.repeat, 1, 1000000)) {
        error = "bad repeat";
        return false;
      }
    } else if (word.substr(0, 5) == "skip=") {
      if (!to_int(word.substr(5), r.skip, 0, 1000000)) {
        error = "bad skip";
        return false;
      }
    } else {
      break;
    }
    word = next_word(rest);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Kept whole before the words are split off, because reply and garbage take their text with its
  // inner spaces.
  std::string_view args = rest;
  std::string_view a1 = next_word(rest);
  std::string_view a2 = next_word(rest);
  if (word == "silence") {
    r.action = FaultAction::Silence;
  } else if (word == "delay") {
    r.action = FaultAction::Delay;
    if (!to_int(a1, r.delay_ms, 0, 600000)) {
      error = "delay needs milliseconds";
      return false;
    }
  } else if (word == "error") {
    r.action = FaultAction::Error;
    // "error [N]" and "error cms N": +CMS ERROR: N; "error cme N": +CME ERROR: N.
    if (a1 == "cme" || a1 == "cms") {
      r.cme = a1 == "cme";
      r.cms_named = !r.cme;
      if (!to_int(a2, r.code, 0, 999) || !next_word(rest).empty()) {
        error = "error " + std::string(a1) + " needs a code 0..999";
        return false;
      }
    } else if (!a1.empty() && !to_int(a1, r.code, 0, 999)) {
      error = "bad error code";
      return false;
    }
  } else if (word == "reply" || word == "garbage") {
    r.action = word == "reply" ? FaultAction::Reply : FaultAction::Garbage;
    r.text = unescape(args);
    if (r.action == FaultAction::Garbage && r.text.empty()) {
      error = "garbage needs bytes";
      return false;
    }
    // With repeat=300000 a 4-byte text makes 1200000 bytes, over the limit of 1048576. An empty
    // reply passes, and apply then sets an empty replacement.
    if (r.text.size() * static_cast<size_t>(r.repeat) > kMaxFaultText) {
      error = "text times repeat over " + std::to_string(kMaxFaultText) + " bytes";
      return false;
    }
  } else if (word == "split") {
    r.action = FaultAction::Split;
    if (!to_int(a1, r.split_size, 1, 65536) || (!a2.empty() && !to_int(a2, r.split_pause_ms, 0, 60000))) {
      error = "split needs a size and a pause";
      return false;
    }
  } else if (word == "hangup") {
    r.action = FaultAction::Hangup;
    if (!a1.empty() && !to_int(a1, r.hangup_after, 0, 1000000)) {
      error = "bad byte count";
      return false;
    }
  } else {
    error = "unknown fault '" + std::string(word) + "'";
    return false;
  }
  return true;
}

bool FaultSet::has_silence() const {
  for (const auto& r : rules_) {
    if (r.action == FaultAction::Silence) return true;
  }
  return false;
}

// Matching rules combine on one event: delays are summed and garbage is appended, while for error,
// reply, split and hangup the last matching rule wins.
FaultEffect FaultSet::apply(std::string_view event) {
  FaultEffect e;
  for (auto it = rules_.begin(); it != rules_.end();) {
    FaultRule& r = *it;
    if (!matches(r, event)) {
      ++it;
      continue;
    }
    // Only matching events use up skip: with skip=2 times=1 the first two pass, the third fires
    // and the rule is gone.
    if (r.skip > 0) {
      --r.skip;
      ++it;
      continue;
    }
    // Described before times goes down, so the record shows the count this firing started with.
    e.fired.push_back(r.describe());
    switch (r.action) {
      case FaultAction::Silence: e.silence = true; break;
      case FaultAction::Delay: e.delay_ms += r.delay_ms; break;
      case FaultAction::Error:
        e.error = true;
        e.code = r.code;
        e.cme = r.cme;
        break;
      case FaultAction::Reply:
        e.replace = true;
        e.reply.clear();
        for (int k = 0; k < r.repeat; ++k) e.reply += r.text;
        break;
      case FaultAction::Garbage:
        for (int k = 0; k < r.repeat; ++k) e.garbage += r.text;
        break;
      case FaultAction::Split:
        e.split_size = r.split_size;
        e.split_pause_ms = r.split_pause_ms;
        break;
      case FaultAction::Hangup:
        e.hangup = true;
        e.hangup_after = r.hangup_after;
        break;
    }
    // A times of 0 is not counted down, so that rule stays. erase hands back the following rule,
    // which is why only the other branch steps on.
    if (r.times > 0 && --r.times == 0) {
      it = rules_.erase(it);
    } else {
      ++it;
    }
  }
  return e;
}

}  // namespace modemsim
