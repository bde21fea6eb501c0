// The simulated GSM modem: bytes from the line in, timed writes out. No I/O
// and no clock here, so dialogues can be replayed in tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "concat.hpp"
#include "faults.hpp"
#include "store.hpp"

namespace modemsim {

struct ModemConfig {
  std::string smsc = "+8613800100500";
  int capacity = 40;
  bool echo = true;
  int cmgf = 0;  // TS 27.005 message format after reset: 0 PDU, 1 text
  std::string cscs = "GSM";
  int first_mr = 1;
  int reset_busy_ms = 0;  // SIM busy window of a "reset" that gives none
  // Milliseconds on a monotonic clock (the busy window after a reset); empty:
  // the steady clock. Tests put their own.
  std::function<long long()> clock_ms;
};

// One write to the line.
struct Output {
  std::string bytes;
  int delay_ms = 0;     // pause before the write
  bool hangup = false;  // close the line after it
  int byte_time_us = 0;  // each byte takes this long on the line; 0: all at once
  bool at_once = false;  // a notice: goes out ahead of replies still waiting for their time
  bool drop_waiting = false;  // a restart: writes still waiting for their time are lost
};

struct ControlResult {
  bool ok = true;
  bool quit = false;
  std::string message;
};

class Modem {
 public:
  using LogFn = std::function<void(const std::string&)>;

  Modem(ModemConfig cfg, LogFn log);

  // Bytes the terminal wrote; returns what the modem writes back.
  std::vector<Output> feed(std::string_view bytes);

  // One control command (inject, fault, send, ...); may produce writes (URCs).
  ControlResult control(std::string_view line, std::vector<Output>& out);

  MessageStore& store() { return store_; }
  FaultSet& faults() { return faults_; }
  bool echo() const { return echo_; }
  int cmgf() const { return cmgf_; }
  bool hung_up() const { return hung_up_; }
  int latency_ms() const { return latency_ms_; }
  int byte_time_us() const { return byte_time_us_; }
  bool sim_busy() const;

  // Timed events (status reports after a delay, late parts of a set): the
  // milliseconds until the next is due (0: now), -1 when none waits; tick()
  // carries out those that are due.
  long long ms_until_due() const;
  void tick(std::vector<Output>& out);

 private:
  enum class Mode { Command, PduBody, TextBody };
  struct Reply;
  struct Cmd;

  void reset_settings();
  void log(const std::string& line) const;
  void on_command_line(std::string line, std::vector<Output>& out);
  void on_body_end(std::vector<Output>& out);
  // A reply shaped by the faults that fired for it.
  void emit(const FaultEffect& fx, std::string reply, std::vector<Output>& out);
  void emit_plain(std::string bytes, std::vector<Output>& out, int delay_ms = 0);
  // An unsolicited result code, framed, logged and written ahead of waiting replies.
  void notice(const std::string& urc, std::vector<Output>& out, bool drop_waiting = false);
  // Every write from `first` on takes the line's byte time.
  void pace(std::vector<Output>& out, size_t first) const;
  std::string final_ok() const;
  std::string final_error(const Reply& r) const;
  static Reply fault_error(const FaultEffect& fx);
  std::string info(const std::vector<std::string>& lines) const;

  // AT command handlers (commands.cpp).
  void execute(const std::string& at_line, Reply& reply);
  bool run_one(const Cmd& c, Reply& reply);
  bool cmd_cmgs(const Cmd& c, Reply& reply);
  bool cmd_cmgl(const Cmd& c, Reply& reply);
  bool cmd_cmgr(const Cmd& c, Reply& reply);
  bool cmd_cmgd(const Cmd& c, Reply& reply);
  bool cmd_cmgw(const Cmd& c, Reply& reply);
  bool cmd_cmss(const Cmd& c, Reply& reply);
  // During the SIM busy window after a reset: refuses SMS and SIM commands.
  bool busy_refusal(const Cmd& c, Reply& reply);
  std::string store_written(StoredMessage m, Reply& reply);
  std::string render_text(uint8_t dcs, const UserData& user) const;
  std::string submit_pdu(Reply& reply);
  std::string submit_text(Reply& reply);
  void list_entry(int index, StoredMessage& m, const char* tag, std::vector<std::string>& lines);
  std::string text_header(const StoredMessage& m, bool with_status) const;
  std::string text_body(const StoredMessage& m) const;

  // Control (control.cpp).
  bool inject(std::string_view args, int sequence, std::string& result, std::vector<Output>& out);
  void announce(int index, std::vector<Output>& out);
  bool notify(std::string_view args, std::string& result, std::vector<Output>& out);
  bool deliver_report(std::string_view args, std::string& result, std::vector<Output>& out);
  void restart(int busy_ms, std::vector<Output>& out);
  // A delivered status report for the message `mr` ("+CDS: ..." without framing).
  bool status_report_urc(int mr, std::string& urc, StoredMessage* stored, std::string& error, int status = 0);
  // A status report for `mr` routed per +CNMI ds (written, or stored and
  // announced). at_once: ahead of waiting replies, as the control commands do.
  bool route_report(int mr, int status, bool at_once, std::string& result, std::vector<Output>& out);

  // Long messages (long_messages.cpp).
  void note_part(const SubmitPdu& s);
  bool inject_long(std::string_view args, std::string& result, std::vector<Output>& out);
  bool set_reports(std::string_view args, std::string& result);
  void list_sets();
  void record_submit(int mr, const Address& da, bool srr);
  long long now_ms() const;
  Timestamp now_stamp() const;

  LogFn log_;
  ModemConfig cfg_;
  MessageStore store_;
  FaultSet faults_;

  Mode mode_ = Mode::Command;
  std::string line_;
  std::string body_;
  bool line_overflow_ = false;
  bool body_overflow_ = false;
  bool hung_up_ = false;
  int told_length_ = 0;
  bool writing_ = false;  // the body is for AT+CMGW, not AT+CMGS
  MsgStatus write_stat_ = MsgStatus::StoUnsent;
  std::string text_da_;
  int text_toda_ = 129;

  // Settings that ATZ restores.
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  int cmgf_ = 0;
  int cmee_ = 0;
  int csdh_ = 0;
  std::string cscs_;
  int cnmi_[5] = {0, 0, 0, 0, 0};
  int csmp_[4] = {17, 167, 0, 0};
  // Kept over ATZ, as the SIM keeps it.
  std::string smsc_;
  int next_mr_ = 1;

  // Line timing: the wait before each reply, the time of each byte.
  int latency_ms_ = 0;
  int byte_time_us_ = 0;
  long long busy_until_ms_ = -1;  // SIM busy after a reset until then
  bool fixed_stamp_ = false;       // "set clock": time stamps of status reports
  Timestamp stamp_;
  // Submitted messages by reference, for status reports.
  struct Submitted {
    Address da;
    bool srr = false;
    Timestamp scts;
  };
  std::map<int, Submitted> submitted_;
  int last_mr_ = -1;

  // Sets of concatenated SUBMITs put together as the recipient's phone would.
  SetAssembler sent_sets_;
  std::vector<AssembledSet> sent_done_;
  int next_long_ref_ = 1;  // inject-long without ref=
  // "set reports": a status report after each submission asking for one.
  enum class Reports { off, delivered, failed };
  Reports reports_ = Reports::off;
  int reports_status_ = 0;
  int reports_delay_ms_ = 0;
  struct Timed {
    long long due_ms = 0;
    int mr = -1;        // >= 0: a status report for this reference
    int status = 0;     // its TP-ST
    std::string inject; // else: inject arguments (a late part)
  };
  std::vector<Timed> timed_;
};

}  // namespace modemsim
