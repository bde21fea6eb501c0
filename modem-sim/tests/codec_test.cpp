// Hex, escaping, GSM alphabet, septet packing and text conversions.
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "gsm_alphabet.hpp"
#include "text_codec.hpp"

namespace modemsim {
namespace {

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; bad hex fails the
// test but b is still returned.
Bytes hex(const char* h) {
  Bytes b;
  EXPECT_TRUE(from_hex(h, b)) << h;
  return b;
}

TEST(Hex, RoundTripAndRejects) {
  EXPECT_EQ(to_hex(hex("00ff7Aa1")), "00FF7AA1");
  Bytes b;
  // Odd lengths, a digit outside the hex range, blanks and a 0x prefix must all be refused, while
  // empty input is valid.
  for (const char* bad : {"0", "0G", "ABC", "  ", "0x12"}) EXPECT_FALSE(from_hex(bad, b)) << bad;
  EXPECT_TRUE(from_hex("", b));
  EXPECT_TRUE(b.empty());
}

TEST(Escape, BothDirections) {
  struct Case {
    std::string raw;
    std::string escaped;
  };
  const Case cases[] = {
      {"AT\r\n", "AT\\r\\n"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1A\x1B\\", "\\x1A\\x1B\\\\"},
      {"\xC4\xE3", "\\xC4\\xE3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_bytes(c.raw), c.escaped);
    EXPECT_EQ(unescape(c.escaped), c.raw);
  }
  // escape_text leaves UTF-8 characters readable and escapes the control character, whereas
  // escape_bytes above turns each high byte into \xNN.
  EXPECT_EQ(escape_text("\xE4\xBD\xA0\n"), "\xE4\xBD\xA0\\n");
  // \z, \e and \0 are short forms for 1A, 1B and 00. The incomplete \x4 stays as its three
  // characters, which makes six; the length is given because of the embedded zero.
  EXPECT_EQ(unescape("\\z\\e\\0\\x4"), std::string("\x1A\x1B\0\\x4", 6));
}

TEST(ByteReader, NeverReadsPastTheEnd) {
  Bytes data = hex("0102");
  ByteReader r(data);
  uint8_t v = 0;
  Bytes out;
  EXPECT_TRUE(r.u8(v));
  EXPECT_EQ(v, 1);
  // One byte is left and two are asked for. The failed take also uses up the reader, so the
  // remaining byte can no longer be read.
  EXPECT_FALSE(r.take(2, out));
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.u8(v));  // stays failed
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Gsm7, DefaultAndExtensionTable) {
  struct Case {
    std::u32string text;
    const char* septets;
  };
  const Case cases[] = {
      {U"@\u00A3$\u00A5", "00010203"},
      {U"Hello", "48656C6C6F"},
      {U"\u20AC[]{}", "1B651B3C1B3E1B281B29"},
      {U"\u0394_\u00DF", "10111E"},
      {U"\u00E0\u00FC\u00BF", "7F7E60"},
      {U"\r\n", "0D0A"},
  };
  for (const auto& c : cases) {
    bool exact = false;
    EXPECT_EQ(to_hex(gsm7_encode(c.text, &exact)), c.septets);
    EXPECT_TRUE(exact);
    EXPECT_EQ(gsm7_decode(hex(c.septets)), c.text);
  }
  bool exact = true;
  // The character outside the alphabet becomes 3F, a question mark, and clears exact.
  EXPECT_EQ(to_hex(gsm7_encode(U"a\u4F60", &exact)), "613F");
  EXPECT_FALSE(exact);
  EXPECT_FALSE(gsm7_can_encode(U"\u4F60"));
  // Escape with an unknown code, and a trailing escape.
  EXPECT_EQ(gsm7_decode(hex("1B41")), U" A");
  // An escape with nothing after it reads as a space.
  EXPECT_EQ(gsm7_decode(hex("411B")), U"A ");
}

TEST(Septets, PackedAsPublishedExamples) {
  struct Case {
    const char* text;
    const char* packed;
  };
  // Characters fill octets from the low bit up: 'H' is 48 and the lowest bit of 'e' goes on top,
  // giving C8. Eight characters are 56 bits and fit seven octets exactly.
  const Case cases[] = {
      {"hellohello", "E8329BFD4697D9EC37"},
      {"Hello", "C8329BFD06"},
      {"12345678", "31D98C56B3DD70"},
      {"How are you?", "C8F71D14969741F977FD07"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    Bytes septets(t.begin(), t.end());
    Bytes packed;
    pack_septets(septets, 0, packed);
    EXPECT_EQ(to_hex(packed), c.packed) << c.text;
    Bytes back;
    // The septet count has to be passed in, since seven octets can hold either seven or eight
    // septets.
    ASSERT_TRUE(unpack_septets(packed, 0, septets.size(), back));
    EXPECT_EQ(back, septets);
  }
}

TEST(Septets, AfterAHeaderWithFillBits) {
  // A 6-octet header takes 7 septets (one fill bit); 'A' starts at bit 49.
  Bytes ud = hex("050003000201");
  // The offset counts septets: 7 * 7 = 49 bits, one more than the 48 of the header. 0x41 shifted
  // past that fill bit is 0x82.
  pack_septets(Bytes{0x41}, 7, ud);
  EXPECT_EQ(to_hex(ud), "05000300020182");
  Bytes back;
  ASSERT_TRUE(unpack_septets(ud, 7, 1, back));
  EXPECT_EQ(back, Bytes{0x41});
  EXPECT_FALSE(unpack_septets(ud, 7, 2, back));  // needs a ninth octet
}

TEST(TextCodec, Utf8Utf16AndSurrogates) {
  EXPECT_EQ(utf8_to_u32("a\xE4\xBD\xA0\xF0\x9F\x98\x80"), U"a\u4F60\U0001F600");
  EXPECT_EQ(u32_to_utf8(U"a\u4F60\U0001F600"), "a\xE4\xBD\xA0\xF0\x9F\x98\x80");
  EXPECT_EQ(u32_to_utf16(U"\U0001F600"), u"\xD83D\xDE00");
  EXPECT_EQ(utf16_to_u32(u"\xD83D\xDE00"), U"\U0001F600");
  // A low surrogate with no high one before it is replaced, and the x after it survives.
  EXPECT_EQ(utf16_to_u32(u"\xDE00x"), U"\uFFFDx");
  // Invalid or truncated UTF-8 reads as U+FFFD, byte by byte.
  EXPECT_EQ(utf8_to_u32("\xC0\x80"), U"\uFFFD\uFFFD");
  // E4 needs two more bytes and has one, and BD cannot start a character, so each gives its own
  // U+FFFD.
  EXPECT_EQ(utf8_to_u32("\xE4\xBD"), U"\uFFFD\uFFFD");
  std::string be = utf16_to_be(u"\u4F60\u597D");
  EXPECT_EQ(be, "\x4F\x60\x59\x7D");
  EXPECT_EQ(utf16_from_be(reinterpret_cast<const uint8_t*>(be.data()), be.size()), u"\u4F60\u597D");
}

TEST(TextCodec, Gbk) {
  bool exact = false;
  EXPECT_EQ(gbk_to_utf8("\xC4\xE3\xBA\xC3 ok", &exact), "\xE4\xBD\xA0\xE5\xA5\xBD ok");
  EXPECT_TRUE(exact);
  // exact can be reused between calls because each conversion sets it afresh.
  EXPECT_EQ(utf8_to_gbk("\xE4\xBD\xA0\xE5\xA5\xBD", &exact), "\xC4\xE3\xBA\xC3");
  EXPECT_TRUE(exact);
  // A lone lead byte and a character GBK lacks.
  EXPECT_EQ(gbk_to_utf8("A\xC4", &exact), "A\\xC4");
  EXPECT_FALSE(exact);
  // The four bytes of the emoji give a single '?', and the text after it is kept.
  EXPECT_EQ(utf8_to_gbk("\xF0\x9F\x98\x80!", &exact), "?!");
  EXPECT_FALSE(exact);
}

}  // namespace
}  // namespace modemsim
