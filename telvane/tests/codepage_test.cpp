// ANSI (GBK) <-> UTF-16 <-> UTF-8, the same on every platform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codepage/codepage.hpp"

namespace telvane::codepage {
namespace {

// Runs text through the converters between GBK, UTF-16 and UTF-8 and compares it with fixed
// tables. Lengths are passed and returned explicitly, so each result is rebuilt from the returned
// count, not from a terminator. When room runs out, the ANSI and UTF-16 directions report what
// they wrote, while utf16_to_utf8 reports the octets it would have needed.
TEST(Codepage, AnsiToUtf16Table) {
    struct {
        std::string ansi;
        std::u16string wide;
    } cases[] = {
        {"Hello", u"Hello"},
        {"\xc4\xe3\xba\xc3", u"\u4F60\u597D"},
        {"a\xc4\xe3" "b", u"a\u4F60b"},
        {"\xa1\xa1", u"\u3000"},
        {"", u""},
    };
    for (const auto &c : cases) {
        char16_t out[64];
        std::size_t n = ansi_to_utf16(c.ansi.data(), c.ansi.size(), out, 64);
        EXPECT_EQ(std::u16string(out, n), c.wide) << c.ansi;
    }
}

// U+3000 is one unit but two bytes, A1 A1, so the three units of the last case give four bytes.
TEST(Codepage, Utf16ToAnsiTable) {
    struct {
        std::u16string wide;
        std::string ansi;
    } cases[] = {
        {u"Hello", "Hello"},
        {u"\u4F60\u597D", "\xc4\xe3\xba\xc3"},
        {u"x\u3000y", "x\xa1\xa1y"},
    };
    for (const auto &c : cases) {
        char out[64];
        std::size_t n = utf16_to_ansi(c.wide.data(), c.wide.size(), out, 64);
        EXPECT_EQ(std::string(out, n), c.ansi);
    }
}

TEST(Codepage, OutputLimitsAreKept) {
    char16_t wide[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    char16_t canary[8];
    std::fill(std::begin(canary), std::end(canary), u'#');
    std::string ansi = "\xc4\xe3\xc4\xe3\xc4\xe3\xc4\xe3\xc4\xe3";
    // Five characters are offered to room for three: the result is 3 and the fourth unit keeps its
    // '#'.
    EXPECT_EQ(ansi_to_utf16(ansi.data(), ansi.size(), canary, 3), 3u);
    EXPECT_EQ(canary[3], u'#');
    char out[8];
    std::memset(out, '#', sizeof out);
    std::u16string five(5, u'\u4F60');
    // Whole characters only: 5 bytes of room hold two.
    EXPECT_EQ(utf16_to_ansi(five.data(), five.size(), out, 5), 4u);
    EXPECT_EQ(out[4], '#');
    (void)wide;
}

// The emoji is two UTF-16 units that must join into one four-octet sequence. A surrogate without
// its partner comes out as EF BF BD, the replacement character U+FFFD.
TEST(Codepage, Utf8Table) {
    struct {
        std::u16string in;
        std::string utf8;
    } cases[] = {
        {u"abc", "abc"},
        {u"\u00E9", "\xc3\xa9"},
        {u"\u4F60\u597D", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), "\xef\xbf\xbd"},
    };
    for (const auto &c : cases) {
        char out[16];
        std::size_t n = utf16_to_utf8(c.in.data(), c.in.size(), out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.utf8);
    }
    char small[4];
    // Two characters of 3 octets each need 6, more than the 4 available; a caller notices the
    // overflow by comparing the result with its capacity.
    EXPECT_EQ(utf16_to_utf8(u"\u4F60\u597D", 2, small, sizeof small), 6u);
}

}  // namespace
}  // namespace telvane::codepage
