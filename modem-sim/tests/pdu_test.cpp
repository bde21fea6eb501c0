// SMS-SUBMIT decoding and SMS-DELIVER encoding against published PDUs.
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "pdu.hpp"
#include "submit_log.hpp"
#include "text_codec.hpp"

namespace modemsim {
namespace {

// A string that does not convert is recorded as a failure but does not stop the test, which goes
// on with whatever `b` holds. Empty input has to convert, as the tables below pass it.
Bytes hex(const std::string& h) {
  Bytes b;
  EXPECT_TRUE(from_hex(h, b)) << h;
  return b;
}

struct SubmitCase {
  const char* name;
  std::string pdu;
  // Counts the octets without the service-centre field. The "hellohello" PDU has 24 octets, of
  // which the first, 00, is that field, leaving 23.
  size_t tpdu_length;
  const char* smsc;  // display form, "" when the field is empty
  // Digits only: the international type shows in `da_toa` (0x91), not as a plus sign.
  const char* da;
  uint8_t da_toa;
  uint8_t dcs;
  Coding coding;
  const char* vp;
  const char* text_utf8;  // 7-bit/UCS-2 text, or 8-bit data as text
};

// A WAP push Service Indication with the title "你好" (UTF-8 E4BDA0E5A5BD) and
// the URL "example.cn" (href token 0C, http://): TP-UDL 52, TPDU 66 octets.
const std::string kWapPush =
    "0051000BA13119325476F800F5A734"
    "0B05040B8423F0000303010129060603AE81EA8DCA02056A0045C6080C03"
    "6578616D706C652E636E000103E4BDA0E5A5BD000101";

// The table copies `kWapPush`, so that string must stay defined above it: within one file such
// objects are initialised in order of definition.
const SubmitCase kSubmits[] = {
    // The classic example: "hellohello" to +46708251358, VP 4 days.
    {"hellohello", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23, "", "46708251358", 0x91, 0x00,
     Coding::Gsm7, "AA", "hellohello"},
    // UCS-2 "你好" to 8613912345678 with the service centre +8613800100500.
    {"ucs2", "0891683108100005F011000D91683119325476F8000800044F60597D", 19, "+8613800100500",
     "8613912345678", 0x91, 0x08, Coding::Ucs2, "00", "\xE4\xBD\xA0\xE5\xA5\xBD"},
    // National number, no validity period (TP-VPF 0), 8-bit data.
    {"8bit", "00010005810180F6000403414243", 13, "", "10086", 0x81, 0x04, Coding::Data8, "", "ABC"},
    {"wap", kWapPush, 66, "", "13912345678", 0xA1, 0xF5, Coding::Data8, "A7", ""},
};

TEST(DecodeSubmit, PublishedExamples) {
  for (const auto& c : kSubmits) {
    SCOPED_TRACE(c.name);
    SubmitPdu s;
    std::string error;
    ASSERT_TRUE(decode_submit(hex(c.pdu), s, error)) << error;
    EXPECT_EQ(s.tpdu_length, c.tpdu_length);
    // An absent service centre is told by `smsc_present`, so the empty expected string stands for
    // a field of length zero.
    EXPECT_EQ(s.smsc_present ? s.smsc.display() : "", c.smsc);
    EXPECT_EQ(s.da.digits, c.da);
    EXPECT_EQ(s.da.toa, c.da_toa);
    EXPECT_EQ(s.dcs, c.dcs);
    EXPECT_EQ(decode_dcs(s.dcs).coding, c.coding);
    EXPECT_EQ(to_hex(s.vp), c.vp);
    if (c.coding == Coding::Data8) {
      EXPECT_FALSE(s.user.data.empty());
      // The WAP row leaves its text empty because its data is binary. Here it is only checked for
      // being present; the test of the WAP push examines its content.
      if (*c.text_utf8) {
        EXPECT_EQ(std::string(s.user.data.begin(), s.user.data.end()), c.text_utf8);
      }
    } else {
      EXPECT_EQ(u32_to_utf8(s.user.text), c.text_utf8);
    }
  }
}

// Decoding and encoding again must give the same octets, so whatever the decoder reads, such as
// the message reference and the validity period, has to survive in `SubmitPdu` for the encoder to
// write back.
TEST(EncodeSubmit, ReproducesTheDecodedPdus) {
  for (const auto& c : kSubmits) {
    SCOPED_TRACE(c.name);
    SubmitPdu s;
    std::string error;
    ASSERT_TRUE(decode_submit(hex(c.pdu), s, error)) << error;
    Bytes again;
    size_t tpdu = 0;
    ASSERT_TRUE(encode_submit(s, again, tpdu, error)) << error;
    EXPECT_EQ(to_hex(again), c.pdu);
    EXPECT_EQ(tpdu, c.tpdu_length);
  }
  SubmitPdu s;
  // The format announces one octet that `vp` does not hold. Encoding must fail, since a receiver
  // would otherwise take the next field for the validity period.
  s.vp_format = 2;  // relative, but no octet given
  Bytes out;
  size_t tpdu = 0;
  std::string error;
  EXPECT_FALSE(encode_submit(s, out, tpdu, error));
  EXPECT_NE(error.find("validity period"), std::string::npos);
}

TEST(DecodeSubmit, WapPushFieldsAndServiceIndication) {
  SubmitPdu s;
  std::string error;
  ASSERT_TRUE(decode_submit(hex(kWapPush), s, error)) << error;
  EXPECT_EQ(s.first_octet, 0x51);
  EXPECT_TRUE(s.udhi);
  EXPECT_EQ(s.udl, 52);
  // The stored header is without its length octet 0B; the 52 of `udl` does include that octet and
  // the 11 that follow it.
  EXPECT_EQ(to_hex(s.user.udh), "05040B8423F00003030101");
  std::vector<UdhElement> ies;
  ASSERT_TRUE(parse_udh(s.user.udh, ies));
  ASSERT_EQ(ies.size(), 2u);
  EXPECT_EQ(ies[0].iei, 0x05);
  EXPECT_EQ(to_hex(ies[0].data), "0B8423F0");
  EXPECT_EQ(ies[1].iei, 0x00);
  EXPECT_EQ(to_hex(ies[1].data), "030101");

  // The 7 is the message reference the log should show, passed separately from the PDU, whose own
  // reference octet is 00.
  auto lines = describe_submit(s, 7, hex(kWapPush));
  ASSERT_GE(lines.size(), 6u);
  // Only fragments of the first line are compared. The space that ends each one makes sure the
  // last value is complete, so fo=51 cannot match a longer number.
  EXPECT_NE(lines[0].find("SUBMIT mode=pdu mr=7 len=66 smsc=- fo=51 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" da=13912345678 da_toa=A1 da_ton=national da_npi=isdn pid=00 dcs=F5 coding=8bit class=1 vp=A7 udl=52 "),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], "SUBMIT-PDU " + kWapPush);
  // The ports are the element's two big-endian pairs: 0B84 is 2948 and 23F0 is 9200.
  EXPECT_EQ(lines[2], "SUBMIT-UDH iei=05 data=0B8423F0 dst_port=2948 src_port=9200");
  EXPECT_EQ(lines[3], "SUBMIT-UDH iei=00 data=030101 ref=3 parts=1 part=1");
  EXPECT_EQ(lines[4],
            "SUBMIT-WSP tid=29 type=06 headers=03AE81EA8DCA content_type=2E(application/vnd.wap.sic) "
            "body=02056A0045C6080C036578616D706C652E636E000103E4BDA0E5A5BD000101");
  // The charset is printed in decimal, from the 6A in the body (106). The scheme of the href comes
  // from its token and is not in the body as text.
  EXPECT_EQ(lines[5],
            "SUBMIT-SI version=02 charset=106 <si> <indication> action=signal-high href=http://example.cn "
            "text=\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST(DecodeSubmit, RejectsMalformed) {
  struct Bad {
    const char* pdu;
    const char* error_part;
  };
  // Many rows are the "hellohello" PDU cut a little later each time, so each one fails at the next
  // field. The length rows use the smallest excess: 0x15 is 21 digits, A1 is 161 septets, 8D is
  // 141 octets. Ten septets are 70 bits and need 9 octets, so the row with 8 is refused.
  const Bad cases[] = {
      {"", "empty"},
      {"00", "no first octet"},
      {"0C9168", "over 11 octets"},
      {"079168310810", "truncated in the service-centre"},
      {"0004", "not SMS-SUBMIT"},
      {"0011", "TP-MR"},
      {"001100", "TP-DA"},
      {"0011001591", "over 20 digits"},
      {"0011000B91640728", "TP-DA digits"},
      {"0011000B916407281553F800", "TP-PID"},
      {"0011000B916407281553F80000", "TP-VP"},
      {"0011000B916407281553F8000000", "TP-UDL"},
      {"0011000B916407281553F80000AA", "TP-UDL"},
      {"0011000B916407281553F80000AA0AE8329BFD4697D9EC", "TP-UDL needs 9"},
      {"0011000B916407281553F80000AA0AE8329BFD4697D9EC3700", "1 octets after"},
      {"0011000B916407281553F80000AAA1", "over the maximum"},
      {"0011000B916407281553F80008AA8D", "over the maximum"},
      {"0011000B916407281553F80008AA034F6059", "odd number"},
      {"0051000B916407281553F80004AA03050001", "header longer"},
      {"0051000B916407281553F80004AA00", "header indicated"},
      {"0011000B916407281553F80020AA00", "compressed"},
  };
  for (const auto& c : cases) {
    SubmitPdu s;
    std::string error;
    EXPECT_FALSE(decode_submit(hex(c.pdu), s, error)) << c.pdu;
    // Matching part of the message proves the PDU was refused at the intended field and not for
    // some other reason.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.pdu << ": " << error;
  }
}

TEST(DecodeSubmit, ValidityPeriodFormats) {
  // TP-VPF 0 (none), 3 (absolute, 7 octets) and 1 (enhanced, 7 octets).
  struct Case {
    const char* pdu;
    int vpf;
    const char* vp;
  };
  // The format is in bits 3 and 4 of the first octet: 00 gives 0, 19 gives 3 and 09 gives 1.
  // Taking the wrong number of octets would shift the length and text after it, so each PDU
  // carries two characters behind the period.
  const Case cases[] = {
      {"000100038121F30000024121", 0, ""},
      {"001900038121F300009930925161958002C134", 3, "99309251619580"},
      {"000900038121F300000100000000000002C134", 1, "01000000000000"},
  };
  for (const auto& c : cases) {
    SubmitPdu s;
    std::string error;
    ASSERT_TRUE(decode_submit(hex(c.pdu), s, error)) << c.pdu << ": " << error;
    EXPECT_EQ(s.vp_format, c.vpf);
    EXPECT_EQ(to_hex(s.vp), c.vp);
    EXPECT_EQ(s.da.digits, "123");
  }
}

TEST(DecodeDcs, Groups) {
  struct Case {
    uint8_t dcs;
    Coding coding;
    // -1 means the octet carries no class. In the low groups bit 4 decides this: 0x04 has it
    // clear, so its low bits are no class, while 0x15 has it set and gives class 1 with 8-bit
    // data.
    int message_class;
  };
  const Case cases[] = {
      {0x00, Coding::Gsm7, -1}, {0x04, Coding::Data8, -1}, {0x08, Coding::Ucs2, -1},
      {0x10, Coding::Gsm7, 0},  {0x18, Coding::Ucs2, 0},   {0x15, Coding::Data8, 1},
      {0xF0, Coding::Gsm7, 0},  {0xF5, Coding::Data8, 1},  {0xE0, Coding::Ucs2, -1},
      {0x48, Coding::Ucs2, -1}, {0xC0, Coding::Gsm7, -1},
  };
  for (const auto& c : cases) {
    DcsInfo d = decode_dcs(c.dcs);
    // The cast makes a failure print the number; a `uint8_t` would be streamed as a character.
    EXPECT_EQ(d.coding, c.coding) << int(c.dcs);
    EXPECT_EQ(d.message_class, c.message_class) << int(c.dcs);
  }
}

TEST(DecodeDeliver, PublishedExamples) {
  struct Case {
    const char* pdu;
    const char* smsc;
    const char* oa;
    uint8_t oa_toa;
    const char* ts;  // without the zone, which publications read differently
    const char* text;
  };
  const Case cases[] = {
      {"07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", "+27381000015", "27838890001",
       0xC8, "99/03/29,15:16:59", "hellohello"},
      {"07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", "+31624000000",
       "+31641600986", 0x91, "02/08/26,19:37:41", "How are you?"},
  };
  for (const auto& c : cases) {
    DeliverPdu d;
    std::string error;
    ASSERT_TRUE(decode_deliver(hex(c.pdu), d, error)) << error;
    EXPECT_EQ(d.smsc.display(), c.smsc);
    EXPECT_EQ(d.oa.display(), c.oa);
    EXPECT_EQ(d.oa.toa, c.oa_toa);
    // The first 17 characters are the date and time, up to but not including the sign of the zone.
    EXPECT_EQ(format_timestamp(d.scts).substr(0, 17), c.ts);
    EXPECT_EQ(u32_to_utf8(d.user.text), c.text);
  }
}

// A row fills `text` or `data` according to its coding and leaves the other empty, and the round
// trip checks that it comes back empty. `udh` is given without its length octet.
struct DeliverCase {
  const char* name;
  const char* from;
  const char* ts;
  uint8_t dcs;
  std::u32string text;
  const char* data;
  const char* udh;
  const char* expected;  // whole PDU with the service-centre field +8613800100500
};

// Zones are quarter hours with swapped digits: +32 becomes 23, and -20 becomes 02 with the sign
// bit 08 set, so 0A. The length of an alphanumeric sender counts half-octets: "Telco" is 35 bits,
// so 9. With the 6-octet header the "A" starts after one fill bit, 41 shifted to 82, and the
// length is 7 + 1 = 8 septets. The euro sign is two septets, packed as 9B32.
const DeliverCase kDelivers[] = {
    {"gsm7", "+8613912345678", "08/05/20,10:15:30+32", 0x00, U"Hello", "", "",
     "0891683108100005F0040D91683119325476F800008050020151032305C8329BFD06"},
    {"ucs2", "+8613912345678", "08/05/20,10:15:30+32", 0x08, U"\u4F60\u597D", "", "",
     "0891683108100005F0040D91683119325476F8000880500201510323044F60597D"},
    {"8bit", "10086", "08/05/20,10:15:30+32", 0x04, U"", "414243", "",
     "0891683108100005F00405810180F600048050020151032303414243"},
    {"class0 ucs2", "+8613912345678", "26/12/16,00:00:00+32", 0x18, U"\u4F60", "", "",
     "0891683108100005F0040D91683119325476F800186221610000002302" "4F60"},
    {"negative zone", "+8613912345678", "08/05/20,10:15:30-20", 0x00, U"Hi", "", "",
     "0891683108100005F0040D91683119325476F800008050020151030A02C834"},
    {"alphanumeric", "Telco", "08/05/20,10:15:30+00", 0x00, U"Hi", "", "",
     "0891683108100005F00409D0D4327BFC0600008050020151030002C834"},
    {"gsm7 with header", "+8613912345678", "08/05/20,10:15:30+32", 0x00, U"A", "", "0003000201",
     "0891683108100005F0440D91683119325476F800008050020151032308050003000201" "82"},
    {"extension chars", "+8613912345678", "08/05/20,10:15:30+32", 0x00, U"\u20AC", "", "",
     "0891683108100005F0040D91683119325476F800008050020151032302" "9B32"},
};

TEST(EncodeDeliver, KnownPdusAndRoundTrip) {
  for (const auto& c : kDelivers) {
    SCOPED_TRACE(c.name);
    DeliverPdu d;
    ASSERT_TRUE(Address::parse(c.from, d.oa));
    ASSERT_TRUE(Address::parse("+8613800100500", d.smsc));
    ASSERT_TRUE(parse_timestamp(c.ts, d.scts));
    d.dcs = c.dcs;
    d.user.text = c.text;
    d.user.data = hex(c.data);
    d.user.udh = hex(c.udh);
    Bytes pdu;
    size_t tpdu = 0;
    std::string error;
    ASSERT_TRUE(encode_deliver(d, pdu, tpdu, error)) << error;
    EXPECT_EQ(to_hex(pdu), c.expected);
    // The service-centre field is 9 octets in every row: the length, the type and 13 digits in 7
    // octets.
    EXPECT_EQ(tpdu, pdu.size() - 9);

    DeliverPdu back;
    ASSERT_TRUE(decode_deliver(pdu, back, error)) << error;
    // The display form must be exactly what was parsed, plus sign or letters included, so the type
    // of address has to survive the trip.
    EXPECT_EQ(back.oa.display(), c.from);
    EXPECT_EQ(format_timestamp(back.scts), c.ts);
    EXPECT_EQ(back.user.text, c.text);
    EXPECT_EQ(to_hex(back.user.data), c.data);
    EXPECT_EQ(to_hex(back.user.udh), c.udh);
  }
}

TEST(EncodeDeliver, RefusesWhatDoesNotFit) {
  DeliverPdu d;
  ASSERT_TRUE(Address::parse("+8613912345678", d.oa));
  Bytes pdu;
  size_t tpdu = 0;
  std::string error;
  // Each limit is tested on both sides where text is used: 160 septets and 70 UCS-2 units both
  // fill 140 octets, and one more must be refused. No service centre is set, so the encoder has to
  // accept a message without one.
  d.user.text = std::u32string(160, U'a');
  EXPECT_TRUE(encode_deliver(d, pdu, tpdu, error)) << error;
  d.user.text += U'a';
  EXPECT_FALSE(encode_deliver(d, pdu, tpdu, error));
  d.dcs = 0x08;
  d.user.text = std::u32string(70, U'\u4F60');
  EXPECT_TRUE(encode_deliver(d, pdu, tpdu, error)) << error;
  d.user.text += U'\u4F60';
  EXPECT_FALSE(encode_deliver(d, pdu, tpdu, error));
  d.dcs = 0x04;
  d.user.data = Bytes(141, 0x41);
  EXPECT_FALSE(encode_deliver(d, pdu, tpdu, error));
}

TEST(Address, Parse) {
  struct Case {
    const char* in;
    bool ok;
    const char* digits;
    uint8_t toa;
  };
  // An address without a plus may hold * and #, and one that is all letters becomes alphanumeric
  // (0xD0). A plus must be followed by digits. A name may take at most 11 characters, the number
  // of septets that fit the 10 octets of an address, and the last row has 13.
  const Case cases[] = {
      {"+8613912345678", true, "8613912345678", 0x91}, {"10086", true, "10086", 0x81},
      {"*100#", true, "*100#", 0x81},                  {"Telco", true, "Telco", 0xD0},
      {"", false, "", 0},                              {"+", false, "", 0},
      {"+86xyz", false, "", 0},                        {"ThisIsTooLong", false, "", 0},
  };
  for (const auto& c : cases) {
    Address a;
    EXPECT_EQ(Address::parse(c.in, a), c.ok) << c.in;
    // After a refusal `digits` and `toa` are not examined; the values in those rows are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(a.digits, c.digits);
    EXPECT_EQ(a.toa, c.toa);
  }
}

TEST(Timestamp, ParseAndFormat) {
  Timestamp t;
  ASSERT_TRUE(parse_timestamp("08/05/20,10:15:30+32", t));
  // The year keeps its two digits as sent, 8 and not 2008, so no century is implied.
  EXPECT_EQ(t.year, 8);
  EXPECT_EQ(t.second, 30);
  EXPECT_EQ(t.zone_quarters, 32);
  EXPECT_EQ(format_timestamp(t), "08/05/20,10:15:30+32");
  ASSERT_TRUE(parse_timestamp("99/12/31,23:59:59-48", t));
  // The zone is a signed count of quarter hours: -48 is twelve hours behind, and +32 above is
  // eight hours ahead.
  EXPECT_EQ(t.zone_quarters, -48);
  // In turn: no zone, month 13, a space for the comma, hour 24, fields without leading zeros, and
  // a zone of 80 quarters, which would be 20 hours.
  for (const char* bad : {"08/05/20,10:15:30", "08/13/20,10:15:30+32", "08/05/20 10:15:30+32",
                          "08/05/20,24:00:00+00", "8/5/20,10:15:30+032", "08/05/20,10:15:30+80"}) {
    EXPECT_FALSE(parse_timestamp(bad, t)) << bad;
  }
}

}  // namespace
}  // namespace modemsim
