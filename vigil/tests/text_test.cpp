/*
 * Feeds tables of byte strings to the Orin text helpers for folding, comparing, number parsing and
 * splitting, and to the multi-string parser. Strings with embedded zeros are built with an
 * explicit length, because a plain literal would end at the first zero. Throughout the splitting
 * tests empty pieces count, so callers must expect them.
 */
#include <gtest/gtest.h>

#include <climits>

#include "orin_text.hpp"

namespace {

// Folding goes byte by byte without regard to GBK pairs: in "\xC1Z" the Z becomes z although it
// could be the second byte of a character.
TEST(OrinText, ToLowerFoldsOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"ABCxyz", "abcxyz"},
      {"RunSrv-/:=?09", "runsrv-/:=?09"},
      {"@[`{", "@[`{"},  // neighbours of A-Z and a-z stay
      {"\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"},  // GBK bytes stay
      {"\xC1Z", "\xC1z"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    Orin::ToLower(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

// The result is compared for equality, so it must be exactly -1, 0 or 1, not just have the right
// sign.
TEST(OrinText, CompareNoCase) {
  struct Case {
    std::string a, b;
    int result;
  } cases[] = {
      {"", "", 0},
      {"add", "ADD", 0},
      {"RunSrv", "runsrv", 0},
      {"a", "b", -1},
      {"b", "a", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "a", -1},
      {"\x80", "a", 1},  // bytes compare unsigned
      {"\xC1", "\xE1", -1},  // no folding above 0x7F
      {"[", "a", -1},  // '[' is 0x5B, not folded to 'A'+26
      {"name", "name ", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Orin::CompareNoCase(c.a, c.b), c.result) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// Characters before the first sign or digit are skipped, so "x42y" gives 42. One sign may precede
// the digits, parsing ends at the first character that is no digit, and no digits means 0. Values
// out of range stick at the nearest limit: 2147483648 becomes 2147483647. Leading zeros do not
// count towards overflow.
TEST(OrinText, ToIntBase10) {
  struct Case {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"272", 272},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"0x80", 0},  // the digits end at x
      {"-5", -5},
      {"+7", 7},
      {"  42", 42},
      {"x42y", 42},
      {"12ab34", 12},
      {"-", 0},
      {"+-5", 0},  // a second sign is no digit
      {"--5", 0},
      {"5-3", 5},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
      {"0000000000000000000000016", 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Orin::ToInt(c.text, 0, c.text.size(), 10), c.value) << c.text;
  }
}

// The arguments after the text are position, length and base. Position 1 and length 2 of "12345"
// select "23", and "-101" in base 2 is -(4 + 1). Bases 1 and 37, just outside 2 to 36, give 0.
TEST(OrinText, ToIntPositionsLengthsAndBases) {
  EXPECT_EQ(Orin::ToInt("12345", 5, 3, 10), 0);   // position at the end
  EXPECT_EQ(Orin::ToInt("12345", 9, 3, 10), 0);   // position past the end
  EXPECT_EQ(Orin::ToInt("12345", 1, 2, 10), 23);
  EXPECT_EQ(Orin::ToInt("12345", 3, 100, 10), 45);  // length past the end stops there
  EXPECT_EQ(Orin::ToInt("ff", 0, 2, 16), 255);
  EXPECT_EQ(Orin::ToInt("FF", 0, 2, 16), 255);
  EXPECT_EQ(Orin::ToInt("-101", 0, 4, 2), -5);
  EXPECT_EQ(Orin::ToInt("z", 0, 1, 36), 35);
  EXPECT_EQ(Orin::ToInt("12", 0, 2, 1), 0);
  EXPECT_EQ(Orin::ToInt("12", 0, 2, 37), 0);
  EXPECT_EQ(Orin::ToInt("g1", 0, 2, 16), 1);  // g is outside base 16: skipped
}

// Cuts each pair back into text so that the tables can list readable pieces. found receives the
// return value, which tells whether the separator occurred.
std::vector<std::string> Pieces(const std::string& text, const std::string& sep, bool* found) {
  std::vector<Orin::PosLen> pairs;
  *found = Orin::SplitPositions(text, sep, pairs);
  std::vector<std::string> out;
  for (const auto& p : pairs) out.push_back(Orin::Cut(text, p));
  return out;
}

// Each separator adds a piece, so "//" gives three empty ones. Without a separator the result is
// false, yet the whole text still comes back as one piece, even when empty.
TEST(OrinText, SplitPositions) {
  struct Case {
    std::string text;
    bool found;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a/b", true, {"a", "b"}},
      {"Tcpip/Afd", true, {"Tcpip", "Afd"}},
      {"a/b/", true, {"a", "b", ""}},
      {"a//b", true, {"a", "", "b"}},
      {"/a", true, {"", "a"}},
      {"/", true, {"", ""}},
      {"//", true, {"", "", ""}},
      {"abc", false, {"abc"}},
      {"", false, {""}},
      {"a/b/c/d", true, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    bool found = false;
    EXPECT_EQ(Pieces(c.text, "/", &found), c.pieces) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
  }
}

TEST(OrinText, SplitPositionsPairsAreExact) {
  std::vector<Orin::PosLen> pairs;
  ASSERT_TRUE(Orin::SplitPositions("ab/cd", "/", pairs));
  // A pair is position and length, but the last length is that of the whole text: "cd" is {3, 5},
  // not {3, 2}. Code that uses the pairs must clip it to what is left. The vector is reused
  // without clearing, so each call has to replace its contents.
  EXPECT_EQ(pairs, (std::vector<Orin::PosLen>{{0, 2}, {3, 5}}));  // last length reaches the end
  ASSERT_TRUE(Orin::SplitPositions("ab/", "/", pairs));
  EXPECT_EQ(pairs, (std::vector<Orin::PosLen>{{0, 2}, {2, 0}}));
  ASSERT_FALSE(Orin::SplitPositions("ab", "/", pairs));
  EXPECT_EQ(pairs, (std::vector<Orin::PosLen>{{0, 2}}));
  // An empty separator would never move on: the text is its own piece.
  ASSERT_FALSE(Orin::SplitPositions("ab", "", pairs));
  EXPECT_EQ(pairs, (std::vector<Orin::PosLen>{{0, 2}}));
}

TEST(OrinText, FieldCountAndField) {
  const std::string zero(1, '\0');
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},
      {"A", {"A"}},
      {std::string("A\0B", 3), {"A", "B"}},
      {std::string("A\0\0B", 4), {"A", "", "B"}},
      {std::string("\0A", 2), {"", "A"}},
      {std::string("A\0", 2), {"A", ""}},
  };
  for (const Case& c : cases) {
    const int count = Orin::FieldCount(c.text, zero);
    // An assertion rather than an expectation, because the loop below indexes fields up to count.
    ASSERT_EQ(count, static_cast<int>(c.fields.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(Orin::Field(c.text, zero, i), c.fields[i]);
    EXPECT_EQ(Orin::Field(c.text, zero, count), "");  // beyond the last piece
    EXPECT_EQ(Orin::Field(c.text, zero, -1), "");
  }
  EXPECT_EQ(Orin::FieldCount("a::b::c", "::"), 3);
  EXPECT_EQ(Orin::Field("a::b::c", "::", 1), "b");
  // The scan goes from the left: the first two colons of "a:::b" are the separator and the third
  // starts the next piece.
  EXPECT_EQ(Orin::FieldCount("a:::b", "::"), 2);  // non-overlapping
  EXPECT_EQ(Orin::Field("a:::b", "::", 1), ":b");
}

// The expected lists fit dropping the last two bytes and splitting the rest at each zero.
// "A\0B\0\0" leaves "A\0B", hence A and B. Data of two bytes or fewer gives an empty list.
TEST(MultiString, Parse) {
  using V = std::vector<std::string>;
  struct Case {
    std::string data;
    V list;
  } cases[] = {
      {std::string(), V{}},
      {std::string("A", 1), V{}},
      {std::string("A\0", 2), V{}},
      {std::string("A\0B\0\0", 5), V{"A", "B"}},
      {std::string("A\0B\0", 4), V{"A", ""}},  // without the final zero the last byte is lost
      {std::string("A\0\0B\0\0", 6), V{"A", "", "B"}},
      {std::string("Base\0Boot Bus Extender\0PNP_TDI\0\0", 32),
       V{"Base", "Boot Bus Extender", "PNP_TDI"}},
      {std::string("\0\0\0", 3), V{"", ""}},  // one zero byte left: two empty pieces
  };
  for (const Case& c : cases) EXPECT_EQ(Orin::ParseMultiString(c.data), c.list);
}

}  // namespace
