// Arbitrary input never crashes the modem or reads out of bounds (run under
// the address sanitizer build as well). Deterministic pseudo-random input.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

#include "bytes.hpp"
#include "concat.hpp"
#include "modem.hpp"
#include "pdu.hpp"
#include "submit_log.hpp"

namespace modemsim {
namespace {

TEST(Robustness, MutatedPdusDecodeOrFailCleanly) {
  const char* seeds[] = {
      "0011000B916407281553F80000AA0AE8329BFD4697D9EC37",
      "0891683108100005F011000D91683119325476F8000800044F60597D",
      "0051000BA13119325476F800F5A7340B05040B8423F0000303010129060603AE81EA8DCA02056A0045C6080C03"
      "6578616D706C652E636E000103E4BDA0E5A5BD000101",
      "0891683108100005F0440D91683119325476F80000805002015103230805000300020182",
  };
  std::mt19937 rng(4711);
  int decoded = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes pdu;
    ASSERT_TRUE(from_hex(seeds[rng() % 4], pdu));
    // Change a few octets, then sometimes cut or extend the PDU.
    for (int k = static_cast<int>(rng() % 3) + 1; k > 0; --k) pdu[rng() % pdu.size()] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) pdu.resize(rng() % (pdu.size() + 8), 0x41);
    SubmitPdu s;
    DeliverPdu d;
    std::string error;
    if (decode_submit(pdu, s, error)) {
      ++decoded;
      EXPECT_FALSE(describe_submit(s, 1, pdu).empty());
    } else {
      EXPECT_FALSE(error.empty());
    }
    decode_deliver(pdu, d, error);
    describe_si(pdu);
  }
  EXPECT_GT(decoded, 0);
}

TEST(Robustness, RandomBytesOnTheLine) {
  std::mt19937 rng(1234);
  const char* pieces[] = {"AT", "+CMGS=", "+CMGL=", "+CMGD=", "+CMGR=", "+CMGW=", "+CMSS=", "\r", "\x1A", "\x1B", "\"", ",", ";",
                          "4", "19", "00", "11", "+CMGF=1", "+CSCS=\"UCS2\"", "E0", "V0", "?", "=?", "\b"};
  std::vector<std::string> log;
  ModemConfig cfg;
  cfg.capacity = 5;
  Modem m(cfg, [&log](const std::string& l) {
    if (log.size() > 1000) log.clear();
    log.push_back(l);
  });
  std::vector<Output> out;
  m.control("fill 3 text=x{n}", out);
  m.control("inject enc=8bit hex=00FF", out);
  size_t bytes_out = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string in;
    int n = static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) {
      if (rng() % 4 == 0) {
        in += static_cast<char>(rng());
      } else {
        in += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      }
    }
    for (const auto& o : m.feed(in)) bytes_out += o.bytes.size();
  }
  // A very long line is refused, not stored.
  auto o = m.feed(std::string(5000, 'A') + "\r");
  EXPECT_FALSE(o.empty());
  EXPECT_GT(bytes_out, 0u);
  EXPECT_FALSE(m.hung_up());
}


// Mutated concatenated SUBMITs (both reference widths, both alphabets) put
// together: never a crash, never more parts than the count, a set complete
// exactly when every part number came.
TEST(Robustness, MutatedPartsAssembleOrStayApart) {
  const char* seeds[] = {
      "0041000D91683119325476F80000090500030502018241",
      "0041000D91683119325476F800080B0608040102020100414E2D",
      "0041000D91683119325476F800080B06080401020202D83DDE00",
      "0041000D91683119325476F800000C050003FF0303C2E231B90C",
  };
  std::mt19937 rng(815);
  SetAssembler sets;
  std::map<std::tuple<std::string, bool, int, int>, std::set<int>> seen;
  int added = 0, completed = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes pdu;
    ASSERT_TRUE(from_hex(seeds[rng() % 4], pdu));
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) pdu[rng() % pdu.size()] = static_cast<uint8_t>(rng() % 8);
    SubmitPdu s;
    std::string error;
    if (!decode_submit(pdu, s, error)) continue;
    const ConcatHeader h = find_concat(s.user.udh);
    if (!h.present) continue;
    ASSERT_GE(h.seq, 1);
    ASSERT_LE(h.seq, h.count);
    auto& parts = seen[std::make_tuple(s.da.display(), h.ref16, h.ref, h.count)];
    if (parts.size() == static_cast<size_t>(h.count)) {
      parts.clear();
      sets.clear();  // a complete set is not the subject here
      seen.clear();
      continue;
    }
    parts.insert(h.seq);
    const AssembledSet& set = sets.add(s.da.display(), h, s.udl, s.ud, s.user);
    EXPECT_EQ(set.received, static_cast<int>(parts.size()));
    EXPECT_LE(set.received, set.count);
    EXPECT_EQ(set.complete(), parts.size() == static_cast<size_t>(h.count));
    ++added;
    if (set.complete()) ++completed;
  }
  EXPECT_GT(added, 1000);
  EXPECT_GT(completed, 10);
}

}  // namespace
}  // namespace modemsim
