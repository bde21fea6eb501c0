/*
 * Turns the bytes a terminal writes into a list of timed writes, without opening a port or
 * sleeping. feed() collects a command line or a message body according to mode_ and hands it to
 * on_command_line() or on_body_end(). Those ask faults_ first, run the command or submission when
 * no fault takes its place, and build the answer with info(), final_ok() and final_error(). emit()
 * then applies delay, splitting and hangup. Writes leave in the order they are pushed, so pending
 * echo is flushed before a reply.
 */
#include <algorithm>
#include <cctype>
#include <chrono>

#include "bytes.hpp"
#include "modem_internal.hpp"

namespace modemsim {

namespace {
// Bytes past this limit are dropped and mark the line as overflowed; at the carriage return it is
// answered with an error instead of running cut short.
constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxBody = 2048;
}  // namespace

std::string upper_ascii(std::string_view s) {
  std::string out;
  // toupper is undefined for negative values, which a plain char from 0x80 up may be, hence the
  // unsigned cast.
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string unquote(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // The size test keeps a lone quote, which is both front and back, as it stands.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return std::string(s.substr(1, s.size() - 2));
  return std::string(s);
}

bool parse_int(std::string_view s, int& v, int lo, int hi) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Nine digits give at most 999999999, so r cannot overflow an int. Leading zeros count towards
  // the nine.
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

// store_ is sized from cfg_, not from the moved-from parameter, so cfg_ must stay declared before
// store_.
Modem::Modem(ModemConfig cfg, LogFn log)
    : log_(std::move(log)), cfg_(std::move(cfg)), store_(std::clamp(cfg_.capacity, 1, MessageStore::kMaxCapacity)) {
  smsc_ = cfg_.smsc;
  next_mr_ = cfg_.first_mr & 0xFF;
  reset_settings();
}

void Modem::reset_settings() {
  echo_ = cfg_.echo;
  verbose_ = true;
  quiet_ = false;
  cmgf_ = cfg_.cmgf;
  cmee_ = 0;
  csdh_ = 0;
  cscs_ = cfg_.cscs;
  std::fill(std::begin(cnmi_), std::end(cnmi_), 0);
  csmp_[0] = 17;
  csmp_[1] = 167;
  csmp_[2] = 0;
  csmp_[3] = 0;
}

void Modem::log(const std::string& line) const {
  if (log_) log_(line);
}

std::vector<Output> Modem::feed(std::string_view bytes) {
  std::vector<Output> out;
  std::string echo;
  auto flush_echo = [&] {
    if (!echo.empty()) {
      emit_plain(echo, out);
      echo.clear();
    }
  };
  for (char ch : bytes) {
    // Tested for each byte because a command earlier in the same buffer can hang up; the rest of
    // the input is then dropped.
    if (hung_up_) break;
    auto c = static_cast<unsigned char>(ch);
    if (mode_ == Mode::Command) {
      // While a silence fault is pending, echo is held back, since a silenced line must show no
      // echo either. on_command_line() sends the whole line as echo once it knows the line is not
      // silenced.
      bool defer = faults_.has_silence();
      if (c == '\r') {
        if (echo_ && !defer) echo += '\r';
        flush_echo();
        std::string line;
        // Empties line_ before the handler runs, so the next line starts from nothing.
        line.swap(line_);
        bool overflow = line_overflow_;
        line_overflow_ = false;
        if (overflow) {
          log("RX-OVERLONG " + escape_bytes(line.substr(0, 64)));
          if (echo_ && defer) emit_plain(line + "\r", out);
          emit_plain(verbose_ ? "\r\nERROR\r\n" : "4\r", out, latency_ms_);
          log("TX ERROR");
          continue;
        }
        on_command_line(std::move(line), out);
      } else if (c == 0x1A || c == 0x1B) {
        line_.clear();  // a stray end-of-message or escape aborts the line
      } else if (c == '\n' || c == 0) {
        // Line feeds stay out of the line, so the LF of a CR LF pair does not begin the next
        // command.
        if (echo_ && !defer && c == '\n') echo += '\n';
      } else if (c == 0x08) {
        if (!line_.empty()) line_.pop_back();
        if (echo_ && !defer) echo += "\b \b";
      } else {
        if (line_.size() < kMaxLine) {
          line_ += ch;
        } else {
          line_overflow_ = true;
        }
        if (echo_ && !defer) echo += ch;
      }
      continue;
    }
    // Message body after the "> " prompt.
    if (c == 0x1A) {
      flush_echo();
      on_body_end(out);
    } else if (c == 0x1B) {
      flush_echo();
      log("RX-CANCEL " + escape_bytes(body_));
      body_.clear();
      body_overflow_ = false;
      mode_ = Mode::Command;
      emit_plain(final_ok(), out, latency_ms_);
      log("TX OK");
    } else {
      if (body_.size() < kMaxBody) {
        body_ += ch;
      } else {
        body_overflow_ = true;
      }
      if (echo_) {
        echo += ch;
        // Text entry: each line ends with a fresh prompt.
        if (c == '\r' && mode_ == Mode::TextBody) echo += "\n> ";
      }
    }
  }
  flush_echo();
  // Runs last so that echo, replies and notices pushed during this call all take the current byte
  // time.
  pace(out, 0);
  return out;
}

void Modem::on_command_line(std::string line, std::vector<Output>& out) {
  size_t at = std::string::npos;
  // Finds the first "AT" in either case: "xxAT+CMGF=1" logs "xx" as junk and runs "AT+CMGF=1".
  // Writing i + 1 < size keeps an empty line from wrapping below zero.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if ((line[i] == 'A' || line[i] == 'a') && (line[i + 1] == 'T' || line[i + 1] == 't')) {
      at = i;
      break;
    }
  }
  // Read before apply(), so that it matches what feed() decided while the line came in, even if
  // firing uses up the fault.
  bool defer = faults_.has_silence();
  if (at == std::string::npos) {
    // Nothing that starts a command: a modem stays silent.
    if (line.find_first_not_of(" \t") != std::string::npos) log("RX-JUNK " + escape_bytes(line));
    if (echo_ && defer) emit_plain(line + "\r", out);
    return;
  }
  if (at > 0) log("RX-JUNK " + escape_bytes(line.substr(0, at)));
  std::string cmd = line.substr(at);
  log("RX " + escape_bytes(cmd));
  FaultEffect fx = faults_.apply(cmd);
  if (fx.silence) {
    for (const auto& f : fx.fired) log("FAULT " + f);
    return;
  }
  if (echo_ && defer) emit_plain(line + "\r", out);
  std::string reply;
  // An error fault wins over a replaced reply, and both skip execute(), so the command leaves the
  // settings and the store alone.
  if (fx.error) {
    reply = final_error(fault_error(fx));
  } else if (fx.replace) {
    reply = fx.reply;
  } else {
    Reply r;
    execute(cmd, r);
    for (const auto& block : r.info) reply += info({block});
    // A prompt ends the reply without a final result code; that follows when the body is finished.
    if (r.prompt) {
      reply += "\r\n> ";
    } else if (r.error) {
      reply += final_error(r);
    } else {
      reply += final_ok();
    }
  }
  emit(fx, std::move(reply), out);
}

void Modem::on_body_end(std::vector<Output>& out) {
  log("RX-BODY " + escape_bytes(body_));
  // The mode is saved before the reset because it still decides between submit_pdu() and
  // submit_text().
  Mode was = mode_;
  mode_ = Mode::Command;
  FaultEffect fx = faults_.apply("SUBMIT");
  std::string reply;
  if (fx.silence) {
    for (const auto& f : fx.fired) log("FAULT " + f);
  } else if (fx.error) {
    reply = final_error(fault_error(fx));
  } else if (fx.replace) {
    reply = fx.reply;
  } else {
    Reply r;
    std::string number = was == Mode::PduBody ? submit_pdu(r) : submit_text(r);
    if (r.error) {
      reply = final_error(r);
    } else {
      reply = info({(writing_ ? "+CMGW: " : "+CMGS: ") + number}) + final_ok();
    }
  }
  // Cleared after the reply is built, which needs it to choose +CMGW or +CMGS. A silenced body is
  // discarded here too.
  writing_ = false;
  body_.clear();
  body_overflow_ = false;
  if (!fx.silence) emit(fx, std::move(reply), out);
}

Modem::Reply Modem::fault_error(const FaultEffect& fx) {
  Reply r;
  r.error = true;
  if (fx.cme) {
    r.cme = fx.code;
    r.cme_always = true;
  } else {
    r.cms = fx.code;
  }
  return r;
}

std::string Modem::info(const std::vector<std::string>& lines) const {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += "\r\n";
    joined += lines[i];
  }
  return verbose_ ? "\r\n" + joined + "\r\n" : joined + "\r\n";
}

std::string Modem::final_ok() const {
  if (quiet_) return "";
  return verbose_ ? "\r\nOK\r\n" : "0\r";
}

std::string Modem::final_error(const Reply& r) const {
  if (quiet_) return "";
  std::string text = "ERROR";
  // A CMS code comes first, then a CME code if +CMEE or the fault allows it. With cme 14 and cmee_
  // 0 the answer is plain ERROR, or "4\r" when not verbose.
  if (r.cms >= 0) {
    text = "+CMS ERROR: " + std::to_string(r.cms);
  } else if (r.cme >= 0 && (cmee_ == 1 || r.cme_always)) {
    text = "+CME ERROR: " + std::to_string(r.cme);
  } else if (!verbose_) {
    return "4\r";
  }
  return verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n";
}

void Modem::emit_plain(std::string bytes, std::vector<Output>& out, int delay_ms) {
  if (bytes.empty() && delay_ms == 0) return;
  Output o;
  o.bytes = std::move(bytes);
  o.delay_ms = delay_ms;
  out.push_back(std::move(o));
}

void Modem::emit(const FaultEffect& fx, std::string reply, std::vector<Output>& out) {
  for (const auto& f : fx.fired) log("FAULT " + f);
  std::string bytes = fx.garbage + reply;
  // Cut before logging and splitting, so the log shows what really goes out: hangup_after 4 turns
  // "\r\nOK\r\n" into "\r\nOK".
  if (fx.hangup && static_cast<size_t>(fx.hangup_after) < bytes.size()) bytes.resize(fx.hangup_after);
  // Log what goes out, line by line.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) log("TX " + escape_bytes(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  size_t chunk = fx.split_size > 0 ? static_cast<size_t>(fx.split_size) : std::max<size_t>(bytes.size(), 1);
  // A reply waits for the modem's latency (a notice or an echo does not).
  int first_delay = fx.delay_ms + latency_ms_;
  // The first piece waits for fault delay plus latency, later ones for the split pause. Ten bytes
  // with split_size 4 leave as 4, 4 and 2.
  int delay = first_delay;
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    Output o;
    o.bytes = bytes.substr(i, chunk);
    o.delay_ms = delay;
    out.push_back(std::move(o));
    delay = fx.split_pause_ms;
  }
  // An empty reply, as in quiet mode, still passes its waiting time on through a write without
  // bytes.
  if (bytes.empty() && first_delay > 0 && !fx.hangup) emit_plain("", out, first_delay);
  if (fx.hangup) {
    // With no bytes of its own, the reply must not mark out.back(), which may be an earlier echo;
    // a separate empty write carries the hangup.
    if (!out.empty() && !bytes.empty()) {
      out.back().hangup = true;
    } else {
      Output o;
      o.delay_ms = first_delay;
      o.hangup = true;
      out.push_back(std::move(o));
    }
    hung_up_ = true;
    log("HANGUP");
  }
}

}  // namespace modemsim

namespace modemsim {

void Modem::notice(const std::string& urc, std::vector<Output>& out, bool drop_waiting) {
  log("TX " + escape_bytes(urc));
  Output o;
  o.bytes = "\r\n" + urc + "\r\n";
  o.at_once = true;
  o.drop_waiting = drop_waiting;
  out.push_back(std::move(o));
}

void Modem::pace(std::vector<Output>& out, size_t first) const {
  for (size_t i = first; i < out.size(); ++i) out[i].byte_time_us = byte_time_us_;
}

long long Modem::now_ms() const {
  if (cfg_.clock_ms) return cfg_.clock_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Timestamp Modem::now_stamp() const { return fixed_stamp_ ? stamp_ : local_now(); }

// A negative busy_until_ms_ means no window is set, and the clock is then not read.
bool Modem::sim_busy() const { return busy_until_ms_ >= 0 && now_ms() < busy_until_ms_; }

}  // namespace modemsim
