// Long messages in the simulated modem: concatenated SUBMITs put together as
// the recipient's phone would show them, concatenated DELIVER sets injected
// part by part (order, a part dropped or late, 8- and 16-bit references,
// surrogate pairs whole or split), and status reports after a submission
// that asked for one, on a clock of the test's own.
#include <gtest/gtest.h>

#include <map>

#include "bytes.hpp"
#include "modem.hpp"
#include "text_codec.hpp"

namespace modemsim {
namespace {

// The euro sign sits in the GSM extension table, so it costs two septets, and the emoji lies above
// U+FFFF, so it costs two UCS-2 units (D83D DE00). The cases that cut a text next to one of them
// rely on this.
const std::string kEuro = "\xE2\x82\xAC";
const std::string kZhong = "\xE4\xB8\xAD";
const std::string kGrin = "\xF0\x9F\x98\x80";

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string joined(const std::vector<Output>& out) {
  std::string s;
  for (const auto& o : out) s += o.bytes;
  return s;
}

// A modem without echo in PDU mode, on the test's clock, its log kept.
struct Sim {
  long long now = 5000;
  std::vector<std::string> log;
  Modem m;
  // Both callbacks capture `this`, so a Sim must stay where it was built: a copy or a move would
  // leave the modem using the old object's clock and log. `now` and `log` are declared before `m`
  // and so exist by the time the modem is constructed.
  Sim() : m(config(), [this](const std::string& l) { log.push_back(l); }) {}
  ModemConfig config() {
    ModemConfig cfg;
    cfg.echo = false;
    cfg.capacity = 200;
    cfg.clock_ms = [this] { return now; };
    return cfg;
  }
  // Output caused by a control command is not returned but added to `written`, while `feed` and
  // `tick` return theirs. A test that expects an announcement from an injection therefore looks in
  // `written`.
  bool control(const std::string& line) {
    std::vector<Output> out;
    const bool ok = m.control(line, out).ok;
    written += joined(out);
    return ok;
  }
  std::string feed(const std::string& bytes) { return joined(m.feed(bytes)); }
  // Time does not advance here. A test moves `now` first, and this returns only what the modem
  // writes for that one call.
  std::string tick() {
    std::vector<Output> out;
    m.tick(out);
    return joined(out);
  }
  // The trailing space in the prefixes matters: "SET " picks the completed sets and leaves out the
  // "SET-PARTIAL " lines.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  // Submits one SMS-SUBMIT (hex, service-centre field first).
  std::string submit(const std::string& hex) {
    // The length given to AT+CMGS leaves out the service-centre field. Taking off one octet is
    // right only for a PDU whose field is the single octet 00, as `submit_part` builds it; a PDU
    // that names a service centre would need more taken off.
    const size_t tpdu = hex.size() / 2 - 1;
    std::string r = feed("AT+CMGS=" + std::to_string(tpdu) + "\r");
    // Ctrl-Z ends the PDU. The reply to the command line and the reply to the PDU are returned as
    // one string, so callers search it for +CMGS instead of comparing it whole.
    return r + feed(hex + "\x1A");
  }
  std::string written;
};

// --- SUBMITs put together ----------------------------------------------

// A SUBMIT built here field by field: 7-bit codes or UCS-2 units after a
// concatenation header.
std::string submit_part(bool ucs2, bool ref16, int ref, int count, int seq, const std::vector<unsigned>& payload,
                        bool srr = false) {
  // `ud` begins with the header length octet, which counts the octets after itself: 5 for the
  // element with an 8-bit reference, 6 for the one with a 16-bit reference.
  Bytes ud;
  if (ref16) {
    ud = {0x06, 0x08, 0x04, static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref), static_cast<uint8_t>(count),
          static_cast<uint8_t>(seq)};
  } else {
    ud = {0x05, 0x00, 0x03, static_cast<uint8_t>(ref), static_cast<uint8_t>(count), static_cast<uint8_t>(seq)};
  }
  size_t udl = 0;
  if (ucs2) {
    for (unsigned u : payload) {
      ud.push_back(static_cast<uint8_t>(u >> 8));
      ud.push_back(static_cast<uint8_t>(u));
    }
    // For UCS-2 the length counts octets, header included; the 7-bit branch counts septets
    // instead.
    udl = ud.size();
  } else {
    // The text has to start on a septet boundary, so the header is rounded up to whole septets.
    // Six octets are 48 bits, giving (48 + 6) / 7 = 7 septets with one fill bit; seven octets are
    // 56 bits, exactly 8 septets with no fill.
    const size_t head_septets = (ud.size() * 8 + 6) / 7;
    udl = head_septets + payload.size();
    // The new octets must be zero because the loop below ORs bits into them. With a 6-octet header
    // and "Hello " there are 7 + 6 = 13 septets, 91 bits, so 12 octets.
    ud.resize((udl * 7 + 7) / 8, 0);
    for (size_t i = 0; i < payload.size(); ++i) {
      const size_t bit = (head_septets + i) * 7;
      ud[bit / 8] = static_cast<uint8_t>(ud[bit / 8] | (payload[i] << (bit % 8)));
      // A septet that starts at bit 0 or 1 of an octet fits in it; from bit 2 on, its upper bits
      // spill into the next one. After a 6-octet header the first code starts at bit 49 (offset 1,
      // no spill) and the third at bit 63 (offset 7, six bits spill). The condition also stops a
      // write past the end when the last code finishes its octet.
      if (bit % 8 > 1) ud[bit / 8 + 1] = static_cast<uint8_t>(ud[bit / 8 + 1] | (payload[i] >> (8 - bit % 8)));
    }
  }
  // No service centre, SUBMIT with UDHI (and SRR), MR 0, +8613912345678,
  // PID 0, DCS, no validity period.
  Bytes pdu = {0x00, static_cast<uint8_t>(srr ? 0x61 : 0x41), 0x00, 0x0D, 0x91, 0x68, 0x31, 0x19, 0x32, 0x54, 0x76, 0xF8,
               0x00, static_cast<uint8_t>(ucs2 ? 0x08 : 0x00), static_cast<uint8_t>(udl)};
  pdu.insert(pdu.end(), ud.begin(), ud.end());
  return to_hex(pdu);
}

// Characters are used directly as 7-bit codes, which holds for letters, digits and the space.
// Characters whose GSM code differs from ASCII, such as @ or $, would come out as something else.
std::vector<unsigned> septets(const std::string& ascii) { return std::vector<unsigned>(ascii.begin(), ascii.end()); }

TEST(LongSubmits, SetsPutTogether) {
  struct Row {
    const char* name;
    bool ucs2, ref16;
    int ref;
    std::vector<std::vector<unsigned>> parts;  // in sequence order
    std::vector<int> order;                    // submission order
    std::string text;                          // what the phone shows
  };
  // Neither half is a valid character alone. D83D ends one part and DE00 opens the next, so the
  // emoji appears only if the units are joined before they are decoded.
  const std::vector<unsigned> half_pair_1 = {0x4E2D, 0xD83D};
  const std::vector<unsigned> half_pair_2 = {0xDE00, 0x0041};
  const Row rows[] = {
      {"7-bit in order", false, false, 7, {septets("Hello "), septets("world")}, {1, 2}, "Hello world"},
      {"7-bit out of order", false, false, 200, {septets("a"), septets("b"), septets("c")}, {3, 1, 2}, "abc"},
      {"extension split from nothing", false, false, 9, {{0x1B, 0x65, 'x'}, {'y', 0x1B, 0x3C}}, {2, 1},
       kEuro + "xy["},
      {"16-bit reference", false, true, 0xBEEF, {septets("one "), septets("two")}, {1, 2}, "one two"},
      {"UCS-2", true, false, 1, {{0x4F60}, {0x597D}}, {2, 1}, "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"surrogate pair split by the sender", true, true, 300, {half_pair_1, half_pair_2}, {1, 2},
       kZhong + kGrin + "A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Sim s;
    ASSERT_TRUE(s.control("set cmgf 0"));
    const int count = static_cast<int>(r.parts.size());
    // Parts are sent in the order the row gives, while `parts` is indexed by sequence number less
    // one. Each must be accepted with its own +CMGS, wherever it falls in the set.
    for (int seq : r.order) {
      ASSERT_NE(s.submit(submit_part(r.ucs2, r.ref16, r.ref, count, seq, r.parts[static_cast<size_t>(seq - 1)]))
                    .find("+CMGS:"),
                std::string::npos);
    }
    const auto sets = s.lines("SET ");
    ASSERT_EQ(sets.size(), 1u);
    // The whole line is compared, so the reference must be logged in decimal: 0xBEEF is expected
    // as 48879. The text must follow sequence order even where the row submits part 3 first.
    EXPECT_EQ(sets[0], "SET da=+8613912345678 ref=" + std::to_string(r.ref) + " ref16=" + (r.ref16 ? "1" : "0") +
                           " parts=" + std::to_string(count) + "/" + std::to_string(count) +
                           " coding=" + (r.ucs2 ? "ucs2" : "gsm7") + " duplicates=0 text=" + r.text);
    EXPECT_EQ(s.lines("SUBMIT-PART ").size(), r.order.size());
  }
}

// One Sim is used throughout, since the point is what the modem remembers between submissions: a
// repeated part must not complete a set, and a completed set must not absorb later parts that
// carry the same key.
TEST(LongSubmits, PartsAgainIncompleteAndReused) {
  Sim s;
  const auto p1 = submit_part(false, false, 5, 2, 1, septets("ab"));
  const auto p2 = submit_part(false, false, 5, 2, 2, septets("cd"));
  s.submit(p1);
  s.submit(p1);  // the same part again
  EXPECT_TRUE(s.lines("SET ").empty());
  EXPECT_EQ(s.lines("SUBMIT-PART ").back(), "SUBMIT-PART da=+8613912345678 ref=5 ref16=0 part=1/2 again");
  s.submit(p2);
  ASSERT_EQ(s.lines("SET ").size(), 1u);
  EXPECT_NE(s.lines("SET ")[0].find("parts=2/2 coding=gsm7 duplicates=1 text=abcd"), std::string::npos);
  // Another set to the same number with the same key, later: a new set.
  s.submit(submit_part(false, false, 5, 2, 2, septets("yz")));
  s.submit(submit_part(false, false, 5, 2, 1, septets("wx")));
  ASSERT_EQ(s.lines("SET ").size(), 2u);
  EXPECT_NE(s.lines("SET ")[1].find("duplicates=0 text=wxyz"), std::string::npos);
  // The 16-bit reference 5 is another key; an incomplete set shows as partial.
  s.submit(submit_part(false, true, 5, 3, 2, septets("q")));
  // The command logs the complete sets again as well as the unfinished ones, which is why the
  // count of "SET " lines checked below doubles from two to four.
  ASSERT_TRUE(s.control("sets"));
  const auto partial = s.lines("SET-PARTIAL ");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0], "SET-PARTIAL da=+8613912345678 ref=5 ref16=1 parts=1/3");
  EXPECT_EQ(s.lines("SET ").size(), 4u);  // the two complete sets logged again by "sets"
  // A header with part 0 or past the count is no concatenation: no part line.
  const size_t before = s.lines("SUBMIT-PART ").size();
  s.submit(submit_part(false, false, 6, 2, 3, septets("x")));
  s.submit(submit_part(false, false, 6, 2, 0, septets("x")));
  EXPECT_EQ(s.lines("SUBMIT-PART ").size(), before);
}

// --- DELIVER sets injected -----------------------------------------------

struct Listed {
  int index = 0;
  int stat = -1;
  Bytes pdu;
};

// Lists every stored message with AT+CMGL=4, the PDU-mode form, and picks the entries out of the
// reply in the order listed. Each entry is a header line followed by a line of hex.
std::vector<Listed> list_all(Sim& s) {
  std::vector<Listed> out;
  const std::string reply = s.feed("AT+CMGL=4\r");
  size_t pos = 0;
  while ((pos = reply.find("+CMGL: ", pos)) != std::string::npos) {
    Listed l;
    // `stoi` stops at the first character that is not a digit, so the rest of the line need not be
    // cut off. The index follows the 7 characters of "+CMGL: ", and the status follows the first
    // comma.
    l.index = std::stoi(reply.substr(pos + 7));
    const size_t comma = reply.find(',', pos);
    l.stat = std::stoi(reply.substr(comma + 1));
    const size_t line = reply.find("\r\n", pos) + 2;
    const size_t end = reply.find("\r\n", line);
    EXPECT_TRUE(from_hex(reply.substr(line, end - line), l.pdu));
    out.push_back(l);
    // Searching resumes after the PDU line, so each entry is read once and the loop moves forward.
    pos = end;
  }
  return out;
}

// One listed SMS-DELIVER read here: header element, coding, payload.
struct DeliverPart {
  bool ok = false, ucs2 = false, ref16 = false;
  int ref = -1, count = 0, seq = 0;
  size_t size = 0;  // septets or UCS-2 units
  Bytes payload;    // UCS-2 octets
  std::string gsm_text;
};

// The decoder runs first, and a PDU it refuses comes back with `ok` false. The header fields are
// then read from the raw octets, so the checks on numbering do not depend on the decoder's own
// view of the header; only the 7-bit text is taken from it.
DeliverPart read_part(const Bytes& b) {
  DeliverPart p;
  DeliverPdu d;
  std::string error;
  if (!decode_deliver(b, d, error)) return p;
  size_t at = 1u + b[0];
  const uint8_t fo = b[at++];
  // The address length counts digits, not octets, and an odd count is padded to a full octet. For
  // 13 digits that is 2 + (13 + 1) / 2 = 9 octets, the length and type octets included.
  at += 2 + (b[at] + 1u) / 2;  // TP-OA
  ++at;                        // TP-PID
  const uint8_t dcs = b[at++];
  at += 7;  // TP-SCTS
  const uint8_t udl = b[at++];
  // A message without a user-data header also returns with `ok` false, so even a one-part set must
  // carry the concatenation element.
  if ((fo & 0x40) == 0 || at >= b.size()) return p;
  const size_t head = b[at] + 1u;
  const Bytes ud(b.begin() + static_cast<long>(at), b.end());
  // Only the first header element is examined. If it is neither kind of concatenation, `ref` stays
  // at -1 and the counts at 0 although `ok` becomes true.
  if (ud[1] == 0x00 && ud[2] == 3) {
    p.ref = ud[3], p.count = ud[4], p.seq = ud[5];
  } else if (ud[1] == 0x08 && ud[2] == 4) {
    p.ref16 = true, p.ref = ud[3] << 8 | ud[4], p.count = ud[5], p.seq = ud[6];
  }
  p.ucs2 = dcs == 0x08;
  if (p.ucs2) {
    p.payload.assign(ud.begin() + static_cast<long>(head), ud.end());
    p.size = p.payload.size() / 2;
  } else {
    // The header is rounded up to whole septets, as in `submit_part`: a full part has 160 - 7 =
    // 153 septets after an 8-bit reference and 160 - 8 = 152 after a 16-bit one. An extension
    // character counts as two here but is one character in `gsm_text`.
    p.size = udl - (head * 8 + 6) / 7;
    p.gsm_text = u32_to_utf8(d.user.text);
  }
  p.ok = true;
  return p;
}

// The listed parts put together in sequence order.
std::string assemble(const std::vector<DeliverPart>& parts) {
  // The map sorts by sequence number whatever the storage order, and a number seen twice keeps the
  // later part. It holds pointers into `parts`, which must outlive it.
  std::map<int, const DeliverPart*> by_seq;
  for (const auto& p : parts) by_seq[p.seq] = &p;
  Bytes units;
  std::string text;
  for (const auto& [seq, p] : by_seq) {
    if (p->ucs2) units.insert(units.end(), p->payload.begin(), p->payload.end());
    else text += p->gsm_text;
  }
  // Units of all parts are joined before decoding so that a surrogate pair split between two parts
  // becomes one character again. If there are any units they replace the 7-bit text, so a set is
  // expected to use one coding.
  if (!units.empty()) text = u32_to_utf8(utf16_to_u32(utf16_from_be(units.data(), units.size())));
  return text;
}

TEST(InjectLong, SetsCutAndListed) {
  struct Row {
    const char* name;
    std::string args;  // before text=
    std::string text;
    // Expected size of each part, in septets or units. UCS-2 leaves 134 octets (67 units) after a
    // 6-octet header and 66 whole units after a 7-octet one. With 66 ideographs and an emoji, the
    // pair would need 68 units, so it moves on whole and the sizes are 66 and 3; with
    // split-pairs=1 they are 67 and 2.
    std::vector<size_t> sizes;
    bool ucs2, ref16;
  };
  const Row rows[] = {
      {"7-bit full parts", "ref=12", repeat("a", 306), {153, 153}, false, false},
      {"7-bit one over", "ref=12", repeat("a", 307), {153, 153, 1}, false, false},
      {"7-bit 16-bit full", "ref=4660 ref16=1", repeat("a", 304), {152, 152}, false, true},
      {"7-bit 16-bit one over", "ref=4660 ref16=1", repeat("a", 305), {152, 152, 1}, false, true},
      {"escape kept with its code", "ref=1", repeat("a", 152) + kEuro + "b", {152, 3}, false, false},
      {"UCS-2 full", "ref=2", repeat(kZhong, 134), {67, 67}, true, false},
      {"UCS-2 one over", "ref=2", repeat(kZhong, 135), {67, 67, 1}, true, false},
      {"UCS-2 16-bit", "ref=65535 ref16=1", repeat(kZhong, 133), {66, 66, 1}, true, true},
      {"emoji kept whole", "ref=3", repeat(kZhong, 66) + kGrin + "z", {66, 3}, true, false},
      {"emoji split", "ref=3 split-pairs=1", repeat(kZhong, 66) + kGrin + "z", {67, 2}, true, false},
      {"short text, one part", "ref=8", "hi", {2}, false, false},
      {"forced UCS-2", "ref=9 enc=ucs2", "abc", {3}, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Sim s;
    ASSERT_TRUE(s.control("inject-long from=+8613800000001 " + r.args + " text=" + r.text));
    std::vector<DeliverPart> parts;
    for (const Listed& l : list_all(s)) {
      parts.push_back(read_part(l.pdu));
      ASSERT_TRUE(parts.back().ok);
    }
    // This has to stop the row on a mismatch, because the loop below indexes `sizes` by part
    // number.
    ASSERT_EQ(parts.size(), r.sizes.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].seq, static_cast<int>(i + 1));
      EXPECT_EQ(parts[i].count, static_cast<int>(r.sizes.size()));
      EXPECT_EQ(parts[i].size, r.sizes[i]) << "part " << i + 1;
      EXPECT_EQ(parts[i].ucs2, r.ucs2);
      EXPECT_EQ(parts[i].ref16, r.ref16);
    }
    EXPECT_EQ(assemble(parts), r.text);
  }
}

TEST(InjectLong, OrderDropLateAndSenders) {
  Sim s;
  ASSERT_TRUE(s.feed("AT+CNMI=2,1,0,0,0\r").find("OK") != std::string::npos);
  // 316 septets make three parts of 153, 153 and 10, each with its own letter, so a wrong order
  // shows in the assembled text.
  const std::string text = repeat("x", 153) + repeat("y", 153) + repeat("z", 10);
  ASSERT_TRUE(s.control("inject-long from=+8613800000001 ref=40 order=3,1 late=2:700 text=" + text));
  // The second set has the same reference from another sender, and must be stored beside the first
  // without disturbing it.
  ASSERT_TRUE(s.control("inject-long from=10086 ref=40 drop=1 text=" + text));
  // Announced in the order stored: part 3 then 1 of the first set, 2 and 3 of the second.
  EXPECT_EQ(s.written, "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n\r\n+CMTI: \"SM\",3\r\n\r\n+CMTI: \"SM\",4\r\n");
  auto listed = list_all(s);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(read_part(listed[0].pdu).seq, 3);
  EXPECT_EQ(read_part(listed[1].pdu).seq, 1);
  EXPECT_EQ(read_part(listed[2].pdu).seq, 2);
  EXPECT_EQ(read_part(listed[3].pdu).seq, 3);
  // The late part comes when its time is up, not before.
  EXPECT_EQ(s.m.ms_until_due(), 700);
  // One millisecond short of the 700 nothing may be written; the next millisecond must bring the
  // part. Once it is delivered, nothing is pending and `ms_until_due` returns -1.
  s.now += 699;
  EXPECT_EQ(s.tick(), "");
  s.now += 1;
  EXPECT_EQ(s.tick(), "\r\n+CMTI: \"SM\",5\r\n");
  EXPECT_EQ(s.m.ms_until_due(), -1);
  listed = list_all(s);
  ASSERT_EQ(listed.size(), 5u);
  // The late part was stored last, after the other sender's two, so the first set is found at
  // positions 0, 1 and 4.
  std::vector<DeliverPart> first = {read_part(listed[0].pdu), read_part(listed[1].pdu), read_part(listed[4].pdu)};
  EXPECT_EQ(assemble(first), text);
  // Without ref= each set takes the next reference.
  ASSERT_TRUE(s.control("inject-long text=" + repeat("k", 200)));
  ASSERT_TRUE(s.control("inject-long text=" + repeat("k", 200)));
  listed = list_all(s);
  // Each text of 200 septets takes two parts, so 5 + 4 = 9 messages. Positions 5 and 7 each hold a
  // part of a different new set.
  ASSERT_EQ(listed.size(), 9u);
  EXPECT_NE(read_part(listed[5].pdu).ref, read_part(listed[7].pdu).ref);
}

TEST(InjectLong, RefusesBadArguments) {
  // The rows sit just outside what is accepted: 256 does not fit an 8-bit reference nor 70000 a
  // 16-bit one, parts count from 1, "abc" has no part 4, and an ideograph has no 7-bit code.
  const char* const bad[] = {
      "inject-long",
      "inject-long ref=1",
      "inject-long ref=256 text=abc",
      "inject-long ref=70000 ref16=1 text=abc",
      "inject-long ref16=2 text=abc",
      "inject-long order=4 text=abc",
      "inject-long late=2 text=abc",
      "inject-long late=0:100 text=abc",
      "inject-long drop=x text=abc",
      "inject-long enc=8bit text=abc",
      "inject-long enc=gsm7 text=\xE4\xB8\xAD",
      "inject-long from=+12x text=abc",
      "inject-long colour=red text=abc",
  };
  for (const char* line : bad) {
    Sim s;
    EXPECT_FALSE(s.control(line)) << line;
    // A refused command must leave nothing behind. The fresh Sim for each line ties any stored
    // message to the line that caused it.
    EXPECT_EQ(s.m.store().used(), 0) << line;
  }
}

// --- status reports after a submission ------------------------------------

struct ReportRow {
  const char* name;
  std::vector<std::string> setup;  // control commands
  std::string cnmi;
  bool srr;
  int delay_ms;             // when the report is due; -1: none comes
  std::string expect_once;  // what is written then (prefix)
  int status;               // TP-ST of the report, -1 none
  bool made = true;         // the network made one (routed or not)
};

TEST(StatusReports, AfterSubmissionsAskingForOne) {
  const ReportRow rows[] = {
      {"off by default", {}, "2,1,0,1,0", true, -1, "", -1, false},
      {"delivered at once", {"set reports delivered 0"}, "2,1,0,1,0", true, 0, "\r\n+CDS: 26\r\n", 0x00},
      {"delivered later", {"set reports delivered 1500"}, "2,1,0,1,0", true, 1500, "\r\n+CDS: 26\r\n", 0x00},
      {"failed", {"set reports failed 41 200"}, "2,1,0,1,0", true, 200, "\r\n+CDS: 26\r\n", 0x41},
      {"stored", {"set reports failed 0x62 10"}, "2,1,0,2,0", true, 10, "\r\n+CDSI: \"SM\",1\r\n", 0x62},
      {"not asked for", {"set reports delivered 0"}, "2,1,0,1,0", false, -1, "", -1, false},
      {"not routed", {"set reports delivered 0"}, "2,1,0,0,0", true, -1, "", -1},
      {"switched off again", {"set reports delivered 0", "set reports off"}, "2,1,0,1,0", true, -1, "", -1, false},
  };
  for (const ReportRow& r : rows) {
    SCOPED_TRACE(r.name);
    Sim s;
    ASSERT_TRUE(s.control("set clock 26/12/16,13:00:00+32"));
    for (const auto& c : r.setup) ASSERT_TRUE(s.control(c)) << c;
    ASSERT_NE(s.feed("AT+CNMI=" + r.cnmi + "\r").find("OK"), std::string::npos);
    // This is part 1 of a set of 2 that never completes, so a report here belongs to the single
    // submission and does not wait for the whole message.
    const std::string answer = s.submit(submit_part(false, false, 1, 2, 1, septets("hi"), r.srr));
    ASSERT_NE(answer.find("+CMGS: 1\r\n"), std::string::npos);
    if (r.delay_ms < 0) {
      // The clock is moved far ahead so that a report that was merely late would show. The log
      // then tells a report that was made but not routed from one that was never made.
      s.now += 100000;
      EXPECT_EQ(s.tick(), "");
      EXPECT_EQ(s.lines("REPORT ").size(), r.made ? 1u : 0u);
      continue;
    }
    if (r.delay_ms > 0) {
      // As with late parts, the tick one millisecond before the due time must stay silent. A delay
      // of 0 skips this and expects the report at the first tick.
      s.now += r.delay_ms - 1;
      EXPECT_EQ(s.tick(), "");
      s.now += 1;
    }
    const std::string out = s.tick();
    ASSERT_EQ(out.compare(0, r.expect_once.size(), r.expect_once), 0) << escape_bytes(out);
    EXPECT_EQ(s.tick(), "");  // once
    Bytes pdu;
    if (out.find("+CDS:") != std::string::npos) {
      // The output starts with a line break, so the search from offset 2 finds the end of the +CDS
      // line, and the PDU begins after it.
      const size_t line = out.find("\r\n", 2) + 2;
      ASSERT_TRUE(from_hex(out.substr(line, out.find("\r\n", line) - line), pdu));
    } else {
      const auto listed = list_all(s);
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0].stat, 0);  // REC UNREAD
      pdu = listed[0].pdu;
    }
    // SMSC field, then TP-MTI 10 with TP-SRQ clear, TP-MR, TP-RA, SCTS, DT, ST.
    ASSERT_GT(pdu.size(), 10u);
    size_t at = 1u + pdu[0];
    EXPECT_EQ(pdu[at] & 0x03, 0x02);
    EXPECT_EQ(pdu[at + 1], 1);  // the reference of the +CMGS
    EXPECT_EQ(to_hex(Bytes(pdu.begin() + static_cast<long>(at) + 2, pdu.begin() + static_cast<long>(at) + 11)),
              "0D91683119325476F8");
    EXPECT_EQ(pdu.back(), r.status);
    // After the service-centre field come 2 + 9 + 7 + 7 + 1 = 26 octets, the same number that
    // "+CDS: 26" announces.
    EXPECT_EQ(pdu.size(), at + 2 + 9 + 7 + 7 + 1);
  }
}

TEST(StatusReports, SettingsRefused) {
  Sim s;
  // Besides missing words, this covers a status that is not hex (4G), one too large for an octet
  // (141), a negative delay, and a delay of 600001, so the longest accepted delay is at most
  // 600000 ms.
  for (const char* bad : {"set reports", "set reports on", "set reports delivered", "set reports delivered -1",
                          "set reports failed 41", "set reports failed 4G 10", "set reports failed 141 10",
                          "set reports delivered 600001"}) {
    EXPECT_FALSE(s.control(bad)) << bad;
  }
}

}  // namespace
}  // namespace modemsim
