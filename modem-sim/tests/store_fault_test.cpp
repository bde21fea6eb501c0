// Message storage, fault rules, and what the faults do to the modem's writes.
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "faults.hpp"
#include "modem.hpp"
#include "store.hpp"

namespace modemsim {
namespace {

// Tests the message slots, the parsing and matching of fault rules, and then both at work inside a
// Modem. The modem tests arm it through control(), pass input to feed() and inspect the returned
// Output list, in which a write carries its bytes, delay, byte time and flags. Nothing here
// sleeps: delays are compared as numbers, and the reset test moves a clock of its own. Many steps
// depend on the state left by the step before, so their order matters.
TEST(MessageStore, SlotsAndCapacity) {
  MessageStore s(3);
  EXPECT_EQ(s.add(StoredMessage{}), 1);
  EXPECT_EQ(s.add(StoredMessage{}, 3), 3);
  EXPECT_EQ(s.add(StoredMessage{}, 3), -1);  // taken
  EXPECT_EQ(s.add(StoredMessage{}, 4), -1);  // beyond capacity
  EXPECT_EQ(s.add(StoredMessage{}, -1), -1);
  EXPECT_EQ(s.add(StoredMessage{}), 2);      // lowest free slot
  EXPECT_EQ(s.add(StoredMessage{}), -1);     // full
  EXPECT_EQ(s.used(), 3);
  EXPECT_TRUE(s.erase(2));
  EXPECT_FALSE(s.erase(2));
  EXPECT_EQ(s.indexes(), (std::vector<int>{1, 3}));
  // find() points at the stored message itself, so the new status is what erase_if sees below.
  // Slot 3 keeps its default status and survives.
  s.find(1)->status = MsgStatus::RecRead;
  EXPECT_EQ(s.erase_if([](const StoredMessage& m) { return m.status == MsgStatus::RecRead; }), 1);
  EXPECT_EQ(s.indexes(), (std::vector<int>{3}));
  EXPECT_EQ(s.find(1), nullptr);
}

TEST(MessageStore, StatusNames) {
  struct Case {
    const char* in;
    bool ok;
    MsgStatus s;
  };
  // A status can be given as its number or as its name in either case, and "read" works without
  // its REC prefix. "ALL" is refused because it names no single status.
  const Case cases[] = {{"0", true, MsgStatus::RecUnread},       {"REC UNREAD", true, MsgStatus::RecUnread},
                        {"read", true, MsgStatus::RecRead},      {"sto sent", true, MsgStatus::StoSent},
                        {"2", true, MsgStatus::StoUnsent},       {"ALL", false, MsgStatus::RecUnread},
                        {"5", false, MsgStatus::RecUnread},      {"", false, MsgStatus::RecUnread}};
  for (const auto& c : cases) {
    MsgStatus s = MsgStatus::RecUnread;
    EXPECT_EQ(parse_status(c.in, s), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(s, c.s) << c.in;
    }
  }
  EXPECT_STREQ(status_text(MsgStatus::StoUnsent), "STO UNSENT");
}

TEST(FaultRules, Parse) {
  struct Case {
    const char* line;
    bool ok;
    const char* described;
  };
  // The third column is the rule written back in normal form, not an echo of the input: the match
  // text becomes upper case, times= goes before skip=, and a split without a pause gets 0, so
  // "split 8" reads "split 8 0".
  const Case cases[] = {
      {"silence", true, "silence"},
      {"times=3 silence", true, "times=3 silence"},
      {"match=at+csca? silence", true, "match=AT+CSCA? silence"},
      {"match=AT+CMGF delay 1500", true, "match=AT+CMGF delay 1500"},
      {"match=SUBMIT error 500", true, "match=SUBMIT error 500"},
      {"error", true, "error"},
      {"error cme 14", true, "error cme 14"},
      {"match=SUBMIT error cms 321", true, "match=SUBMIT error cms 321"},
      {"error cme", false, ""},
      {"error cme x", false, ""},
      {"error cms 1000", false, ""},
      {"error cme 14 15", false, ""},
      {"error cmx 14", false, ""},
      {"skip=2 times=1 hangup 40", true, "times=1 skip=2 hangup 40"},
      {"split 1 20", true, "split 1 20"},
      {"split 8", true, "split 8 0"},
      {"garbage \\x00\\xFFjunk", true, "garbage \\x00\\xFFjunk"},
      {"reply \\r\\nOK\\r\\n", true, "reply \\r\\nOK\\r\\n"},
      {"repeat=3 garbage ab", true, "repeat=3 garbage ab"},
      {"repeat=2000000 garbage ab", false, ""},
      {"repeat=0 garbage ab", false, ""},
      {"delay", false, ""},
      {"delay soon", false, ""},
      {"split 0 5", false, ""},
      {"garbage", false, ""},
      {"error 1000", false, ""},
      {"times=x silence", false, ""},
      {"explode", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // Rule and error text are new for each row, so a non-empty error below can only come from this
    // row's parse.
    FaultRule r;
    std::string error;
    EXPECT_EQ(parse_fault(c.line, r, error), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(r.describe(), c.described) << c.line;
    }
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.line;
    }
  }
}

TEST(FaultRules, MatchingCountingAndSkipping) {
  FaultSet set;
  FaultRule r;
  std::string error;
  // skip and times count matching events only. The CMGL event leaves the rule untouched, CMGD=1
  // uses up the skip, CMGD=2 and CMGD=3 get the two errors, and CMGD=4 passes.
  ASSERT_TRUE(parse_fault("match=AT+CMGD times=2 skip=1 error 321", r, error));
  set.add(r);
  ASSERT_TRUE(parse_fault("match=SUBMIT silence", r, error));
  set.add(r);
  EXPECT_TRUE(set.has_silence());

  EXPECT_FALSE(set.apply("AT+CMGL=4").error);
  EXPECT_FALSE(set.apply("at+cmgd=1,0").error);  // skipped
  FaultEffect e = set.apply("at+cmgd=2,0");
  EXPECT_TRUE(e.error);
  EXPECT_EQ(e.code, 321);
  EXPECT_FALSE(e.silence);
  EXPECT_TRUE(set.apply("AT+CMGD=3,0").error);
  EXPECT_FALSE(set.apply("AT+CMGD=4,0").error);  // used up
  // A rule that has used up its times is removed from the set, which leaves only the SUBMIT rule.
  EXPECT_EQ(set.rules().size(), 1u);
  EXPECT_FALSE(set.apply("AT+CMGS=19").silence);  // SUBMIT is only the end of a body
  EXPECT_TRUE(set.apply("SUBMIT").silence);
  EXPECT_TRUE(set.apply("SUBMIT").silence);  // no times=: for ever
}

// The modem with one fault rule, fed one command.
std::vector<Output> run_with_fault(const std::string& rule, const std::string& input, std::vector<std::string>* log = nullptr) {
  std::vector<std::string> lines;
  // A new modem for each call means that counters, stored messages and settings do not carry over
  // from one rule to the next.
  Modem m(ModemConfig{}, [&lines](const std::string& l) { lines.push_back(l); });
  std::vector<Output> out;
  EXPECT_TRUE(m.control("fault " + rule, out).ok) << rule;
  out = m.feed(input);
  // The assignment replaces what the caller's log held, so one vector can serve several runs. The
  // lines include those logged while the rule was being set.
  if (log) *log = lines;
  return out;
}

std::string joined(const std::vector<Output>& out) {
  std::string s;
  for (const auto& o : out) s += o.bytes;
  return s;
}

TEST(ModemFaults, ShapeOfTheWrites) {
  // Echo is its own write, then the reply.
  auto out = run_with_fault("match=AT+CSCA? delay 1500", "AT+CSCA?\r");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].bytes, "AT+CSCA?\r");
  EXPECT_EQ(out[0].delay_ms, 0);
  EXPECT_EQ(out[1].bytes, "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n");
  EXPECT_EQ(out[1].delay_ms, 1500);

  out = run_with_fault("split 2 30", "AT\r");
  // The 6 reply bytes are cut into pieces of 2. The pause comes between pieces, so the first has
  // delay 0 and the other two 30; the echo is not split.
  ASSERT_EQ(out.size(), 4u);  // echo, then "\r\nOK\r\n" in three pieces
  EXPECT_EQ(out[1].bytes, "\r\n");
  EXPECT_EQ(out[1].delay_ms, 0);
  EXPECT_EQ(out[2].bytes, "OK");
  EXPECT_EQ(out[2].delay_ms, 30);
  EXPECT_EQ(out[3].delay_ms, 30);

  std::vector<std::string> log;
  out = run_with_fault("times=1 silence", "AT\rAT\r", &log);
  EXPECT_EQ(joined(out), "AT\r\r\nOK\r\n");  // the first AT is not even echoed
  // The rule is logged in its normal form, and once only, since the second AT no longer meets it.
  EXPECT_EQ(std::count(log.begin(), log.end(), "FAULT times=1 silence"), 1);

  out = run_with_fault("match=AT+CMGL hangup 5", "AT+CMGL=4\r", &log);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out.back().hangup);
  // With no messages stored the reply is just the 6 bytes of "\r\nOK\r\n"; "hangup 5" lets 5 of
  // them out and drops the last.
  EXPECT_EQ(out.back().bytes, "\r\nOK\r");
  EXPECT_EQ(log.back(), "HANGUP");

  out = run_with_fault("hangup", "AT\r");
  ASSERT_EQ(out.size(), 2u);
  // Without a byte count none of the reply goes out, but an empty write is still needed to carry
  // the hangup flag after the echo.
  EXPECT_EQ(out[1].bytes, "");
  EXPECT_TRUE(out[1].hangup);

  out = run_with_fault("match=AT+CMGF garbage \\x00\\xFF\\x00", "AT+CMGF=0\r");
  // The explicit length keeps the NUL bytes, at which a plain literal would end: 10 bytes of echo,
  // 3 of garbage and 6 of reply make 19. Garbage goes ahead of the normal reply and does not
  // replace it.
  EXPECT_EQ(joined(out), std::string("AT+CMGF=0\r\0\xFF\0\r\nOK\r\n", 19));

  out = run_with_fault("match=AT+CMGL= repeat=3 reply -x-", "AT+CMGL=4\r");
  // Unlike garbage, reply takes the place of the modem's own answer, so no OK follows the three
  // copies.
  EXPECT_EQ(joined(out), "AT+CMGL=4\r-x--x--x-");

  out = run_with_fault("match=AT+CMGF=1 error", "AT+CMGF=1\r");
  EXPECT_EQ(joined(out), "AT+CMGF=1\r\r\nERROR\r\n");

  out = run_with_fault("match=AT+CMGF=1 error cme 14", "AT+CMGF=1\r");
  EXPECT_EQ(joined(out), "AT+CMGF=1\r\r\n+CME ERROR: 14\r\n");

  out = run_with_fault("match=AT+CMGF=1 error cms 321", "AT+CMGF=1\r");
  EXPECT_EQ(joined(out), "AT+CMGF=1\r\r\n+CMS ERROR: 321\r\n");

  out = run_with_fault("match=AT+CSCA? reply \\r\\n+CSCA: \"13800100500\",129\\r\\n\\r\\nOK\\r\\n", "AT+CSCA?\r");
  EXPECT_EQ(joined(out), "AT+CSCA?\r\r\n+CSCA: \"13800100500\",129\r\n\r\nOK\r\n");
}

TEST(FaultRules, CmeAndCmsErrors) {
  FaultSet set;
  FaultRule r;
  std::string error;
  ASSERT_TRUE(parse_fault("match=AT+CPIN error cme 14", r, error));
  set.add(r);
  ASSERT_TRUE(parse_fault("match=AT+CMGR error cms 321", r, error));
  set.add(r);
  ASSERT_TRUE(parse_fault("match=AT+CMGD error 500", r, error));
  set.add(r);
  struct Case {
    const char* event;
    bool cme;
    int code;
  };
  // An error with a bare number, like the 500 here, counts as a CMS error; only "error cme" sets
  // the cme flag.
  const Case cases[] = {{"AT+CPIN?", true, 14}, {"AT+CMGR=1", false, 321}, {"AT+CMGD=1", false, 500}};
  for (const auto& c : cases) {
    FaultEffect e = set.apply(c.event);
    EXPECT_TRUE(e.error) << c.event;
    EXPECT_EQ(e.cme, c.cme) << c.event;
    EXPECT_EQ(e.code, c.code) << c.event;
  }
}

// Latency and byte time as the writes carry them; the program does the waiting.
TEST(ModemTiming, LatencyAndByteTimeOfTheWrites) {
  std::vector<std::string> log;
  Modem m(ModemConfig{}, [&log](const std::string& l) { log.push_back(l); });
  std::vector<Output> out;
  ASSERT_TRUE(m.control("set latency 250", out).ok);
  ASSERT_TRUE(m.control("set bytetime 1042", out).ok);
  ASSERT_TRUE(out.empty());
  EXPECT_EQ(m.latency_ms(), 250);
  EXPECT_EQ(m.byte_time_us(), 1042);
  // A refused value leaves the earlier setting in force: the writes below still carry 250 and
  // 1042.
  for (const char* bad : {"set latency 600001", "set latency x", "set bytetime 1000001", "set bytetime -1"}) {
    EXPECT_FALSE(m.control(bad, out).ok) << bad;
  }

  struct Write {
    std::string bytes;
    int delay_ms;
  };
  struct Case {
    const char* input;
    std::vector<Write> writes;
  };
  // The rows run in order on one modem. The second opens the prompt that makes the third a message
  // body, whose 20 octets are the announced 19 plus the leading service centre octet. In the last
  // row Esc gives up the body; prompt and final OK each take the latency. Neither Ctrl-Z nor Esc
  // is echoed.
  const Case cases[] = {
      // The echo goes out at once, the reply after the latency.
      {"AT\r", {{"AT\r", 0}, {"\r\nOK\r\n", 250}}},
      {"AT+CMGS=19\r", {{"AT+CMGS=19\r", 0}, {"\r\n> ", 250}}},
      // The answer to a body counts from its Ctrl-Z.
      {"0011000D91683119325476F8000800044F60597D\x1A",
       {{"0011000D91683119325476F8000800044F60597D", 0}, {"\r\n+CMGS: 1\r\n\r\nOK\r\n", 250}}},
      {"AT+CMGS=19\r\x1B", {{"AT+CMGS=19\r", 0}, {"\r\n> ", 250}, {"\r\nOK\r\n", 250}}},
  };
  for (const auto& c : cases) {
    out = m.feed(unescape(c.input));
    ASSERT_EQ(out.size(), c.writes.size()) << c.input;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(escape_bytes(out[i].bytes), escape_bytes(c.writes[i].bytes)) << c.input;
      EXPECT_EQ(out[i].delay_ms, c.writes[i].delay_ms) << c.input;
      EXPECT_EQ(out[i].byte_time_us, 1042) << c.input;
      EXPECT_FALSE(out[i].at_once) << c.input;
    }
  }

  // A delay fault adds to the latency.
  ASSERT_TRUE(m.control("fault times=1 delay 100", out).ok);
  out = m.feed("AT\r");
  ASSERT_EQ(out.size(), 2u);
  // 250 of latency plus 100 from the fault. With times=1 the rule is then spent and cannot disturb
  // the later writes.
  EXPECT_EQ(out[1].delay_ms, 350);

  // Notices: no latency, ahead of waiting replies, paced like everything else.
  out.clear();
  ASSERT_TRUE(m.control("notify ring", out).ok);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, "\r\nRING\r\n");
  EXPECT_EQ(out[0].delay_ms, 0);
  EXPECT_TRUE(out[0].at_once);
  EXPECT_FALSE(out[0].drop_waiting);
  EXPECT_EQ(out[0].byte_time_us, 1042);

  out.clear();
  ASSERT_TRUE(m.control("reset", out).ok);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, "\r\n^SYSSTART\r\n");
  EXPECT_TRUE(out[0].at_once);
  // A reset discards the replies still waiting, whereas the RING notice above leaves them in the
  // queue.
  EXPECT_TRUE(out[0].drop_waiting);

  // Back to 0: the writes are as they always were.
  ASSERT_TRUE(m.control("set latency 0", out).ok);
  ASSERT_TRUE(m.control("set bytetime 0", out).ok);
  out = m.feed("AT\r");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].delay_ms, 0);
  EXPECT_EQ(out[1].byte_time_us, 0);
}

// The SIM busy window after a reset, on a clock the test moves.
TEST(ModemReset, BusyWindowEnds) {
  long long now = 1000;
  ModemConfig cfg;
  cfg.echo = false;
  cfg.cmgf = 1;
  cfg.reset_busy_ms = 2000;
  // The modem reads the test's variable through this reference, so adding to now moves its clock.
  // now is declared before the modem and therefore outlives it.
  cfg.clock_ms = [&now] { return now; };
  std::vector<std::string> log;
  Modem m(cfg, [&log](const std::string& l) { log.push_back(l); });
  std::vector<Output> out;
  EXPECT_EQ(joined(m.feed("AT+CMGF?\r")), "\r\n+CMGF: 1\r\n\r\nOK\r\n");
  ASSERT_TRUE(m.control("reset", out).ok);  // busy for --reset-busy: 2 s
  // The RESET line is third from the end because the reset logs two more lines after it.
  EXPECT_EQ(log[log.size() - 3], "RESET busy_ms=2000");
  EXPECT_TRUE(m.sim_busy());
  EXPECT_TRUE(m.echo());  // echo on, whatever the start said
  EXPECT_EQ(joined(m.feed("AT+CMGF?\r")), "AT+CMGF?\r\r\n+CME ERROR: 14\r\n");
  now += 1999;
  // The clock is at 2999, one millisecond before the window from 1000 ends. The error family
  // depends on the command: listing messages fails with a CMS error, the CMGF query with a CME
  // one.
  EXPECT_EQ(joined(m.feed("AT+CMGL\r")), "AT+CMGL\r\r\n+CMS ERROR: 314\r\n");
  now += 1;
  // The end is exclusive: at exactly 3000 the SIM is ready again.
  EXPECT_FALSE(m.sim_busy());
  EXPECT_EQ(joined(m.feed("AT+CMGF?\r")), "AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n");

  // Its own time, with decimals; "set reset-busy" changes the default.
  ASSERT_TRUE(m.control("reset 0.25", out).ok);
  EXPECT_EQ(joined(m.feed("AT+CSCA?\r")), "AT+CSCA?\r\r\n+CME ERROR: 14\r\n");
  // 0.25 s is 250 ms, so this lands exactly on the end of the shorter window.
  now += 250;
  EXPECT_EQ(joined(m.feed("AT+CSCA?\r")), "AT+CSCA?\r\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n");
  ASSERT_TRUE(m.control("set reset-busy 0", out).ok);
  ASSERT_TRUE(m.control("reset", out).ok);
  // A plain reset takes the default just set, and a default of 0 opens no busy window at all.
  EXPECT_FALSE(m.sim_busy());
  // Decimals are accepted, as 0.25 shows, but four of them would be finer than the millisecond
  // clock.
  EXPECT_FALSE(m.control("set reset-busy 1.2345", out).ok);
}

}  // namespace
}  // namespace modemsim
