// Message storage, fault rules, and what the faults do to the modem's writes.
#include <gtest/gtest.h>

#include "faults.hpp"
#include "modem.hpp"
#include "store.hpp"

namespace modemsim {
namespace {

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
  const Case cases[] = {
      {"silence", true, "silence"},
      {"times=3 silence", true, "times=3 silence"},
      {"match=at+csca? silence", true, "match=AT+CSCA? silence"},
      {"match=AT+CMGF delay 1500", true, "match=AT+CMGF delay 1500"},
      {"match=SUBMIT error 500", true, "match=SUBMIT error 500"},
      {"error", true, "error"},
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
  EXPECT_EQ(set.rules().size(), 1u);
  EXPECT_FALSE(set.apply("AT+CMGS=19").silence);  // SUBMIT is only the end of a body
  EXPECT_TRUE(set.apply("SUBMIT").silence);
  EXPECT_TRUE(set.apply("SUBMIT").silence);  // no times=: for ever
}

// The modem with one fault rule, fed one command.
std::vector<Output> run_with_fault(const std::string& rule, const std::string& input, std::vector<std::string>* log = nullptr) {
  std::vector<std::string> lines;
  Modem m(ModemConfig{}, [&lines](const std::string& l) { lines.push_back(l); });
  std::vector<Output> out;
  EXPECT_TRUE(m.control("fault " + rule, out).ok) << rule;
  out = m.feed(input);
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
  ASSERT_EQ(out.size(), 4u);  // echo, then "\r\nOK\r\n" in three pieces
  EXPECT_EQ(out[1].bytes, "\r\n");
  EXPECT_EQ(out[1].delay_ms, 0);
  EXPECT_EQ(out[2].bytes, "OK");
  EXPECT_EQ(out[2].delay_ms, 30);
  EXPECT_EQ(out[3].delay_ms, 30);

  std::vector<std::string> log;
  out = run_with_fault("times=1 silence", "AT\rAT\r", &log);
  EXPECT_EQ(joined(out), "AT\r\r\nOK\r\n");  // the first AT is not even echoed
  EXPECT_EQ(std::count(log.begin(), log.end(), "FAULT times=1 silence"), 1);

  out = run_with_fault("match=AT+CMGL hangup 5", "AT+CMGL=4\r", &log);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out.back().hangup);
  EXPECT_EQ(out.back().bytes, "\r\nOK\r");
  EXPECT_EQ(log.back(), "HANGUP");

  out = run_with_fault("hangup", "AT\r");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].bytes, "");
  EXPECT_TRUE(out[1].hangup);

  out = run_with_fault("match=AT+CMGF garbage \\x00\\xFF\\x00", "AT+CMGF=0\r");
  EXPECT_EQ(joined(out), std::string("AT+CMGF=0\r\0\xFF\0\r\nOK\r\n", 19));

  out = run_with_fault("match=AT+CMGL= repeat=3 reply -x-", "AT+CMGL=4\r");
  EXPECT_EQ(joined(out), "AT+CMGL=4\r-x--x--x-");

  out = run_with_fault("match=AT+CMGF=1 error", "AT+CMGF=1\r");
  EXPECT_EQ(joined(out), "AT+CMGF=1\r\r\nERROR\r\n");

  out = run_with_fault("match=AT+CSCA? reply \\r\\n+CSCA: \"13800100500\",129\\r\\n\\r\\nOK\\r\\n", "AT+CSCA?\r");
  EXPECT_EQ(joined(out), "AT+CSCA?\r\r\n+CSCA: \"13800100500\",129\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace modemsim
