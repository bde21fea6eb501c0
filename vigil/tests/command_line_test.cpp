/*
 * Checks the writing of a service's installed command line and the splitting that reads one back.
 * InstalledCommandLine quotes each value through the rules shown for QuoteArgValue, and
 * SplitCommandLine must undo them exactly, so most tests send values through both. The two sides
 * have to use the same lead-byte test, since it decides whether a 0x5C or 0x22 byte is a character
 * of its own or the second half of a pair. DependencyList, checked at the end, builds a separate
 * zero-separated format.
 */
#include <gtest/gtest.h>

#include <random>

#include "command_line.hpp"
#include "parse_of.hpp"
#include "settings.hpp"
#include "tricky_values.hpp"

namespace {

TEST(InstalledCommandLine, PlainValuesAreWrittenAsTheyAre) {
  SrvSettings s;
  s.programPath = "c:\\bin\\vigil.exe";
  s.cmdLine = "c:\\tools\\myapp.exe -arg1 -arg2";
  s.srvName = "mysrv";
  // The type and priority were not set, so 16 and 32 are the defaults of SrvSettings.
  EXPECT_EQ(InstalledCommandLine(s),
            "\"c:\\bin\\vigil.exe\" /RunSrv /cmdline:\"c:\\tools\\myapp.exe -arg1 -arg2\""
            " /name:\"mysrv\" /typeNum:\"16\" /priNum:\"32\"");
  s.srvType = 272;
  // Numbers are written as signed 32-bit decimals: 0xFFFFFFFB is 2^32 - 5 and appears as -5.
  s.priorityClass = 0xFFFFFFFBu;
  s.cmdLine.clear();
  s.accountPassword = "secret";
  const std::string line = InstalledCommandLine(s);
  EXPECT_EQ(line,
            "\"c:\\bin\\vigil.exe\" /RunSrv /cmdline:\"\" /name:\"mysrv\" /typeNum:\"272\""
            " /priNum:\"-5\"");
  EXPECT_EQ(line.find("secret"), std::string::npos);
}

// Backslashes are doubled only in front of a quote or at the end of the value, where the closing
// quote follows. For a\"b the backslash becomes two and the quote gets one more, three in all,
// while \\server\share stays as it is.
TEST(InstalledCommandLine, QuotesAndBackslashesAreEscaped) {
  struct Case {
    std::string value, quoted;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"c:\\a b\\c.exe", "\"c:\\a b\\c.exe\""},
      {"\"c:\\my app\\app.exe\" -x", "\"\\\"c:\\my app\\app.exe\\\" -x\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"dir\\", "\"dir\\\\\""},
      {"dir\\\\", "\"dir\\\\\\\\\""},
      {"\\\\server\\share", "\"\\\\server\\share\""},
      {"\"", "\"\\\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteArgValue(c.value), c.quoted) << c.value;
}

TEST(InstalledCommandLine, DoubleByteCharactersGoThroughAsUnits) {
  struct Case {
    std::string value, quoted;
  } cases[] = {
      {"\x81\x5C", "\"\x81\x5C\""},           // second byte 0x5C is no backslash
      {"\x81\x5C\"", "\"\x81\x5C\\\"\""},    // so the quote's escape is a single one
      {"\x81\"", "\"\x81\"\""},                // the pair is copied whatever it holds
      {"\xC4\xE3\\", "\"\xC4\xE3\\\\\""},  // a real backslash after it is doubled at the end
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteArgValue(c.value, &IsGbkLeadByte), c.quoted);
  // Without a lead-byte test every byte stands alone.
  EXPECT_EQ(QuoteArgValue("\x81\x5C\""), "\"\x81\\\\\\\"\"");
}

TEST(SplitCommandLine, DoubleByteRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"p \x81\\\" x\"", {"p", "\x81\\ x"}},     // 0x81 0x5C, then a quote that opens
      {"\"c:\\\x81\\\" x", {"c:\\\x81\\", "x"}},  // program name too
      {"p a\x81\"b c", {"p", "a\x81\"b", "c"}},     // the quote is the second byte
      {"p \x81", {"p", "\x81"}},                   // a lone lead byte at the end
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line, &IsGbkLeadByte), c.args) << c.line;
}

// Before a quote, two backslashes give one: a\\"b c" becomes a\b c, and with three the quote
// itself is literal. Elsewhere backslashes stand for themselves. A doubled quote inside a quoted
// part gives one quote, and an unclosed part runs to the end of the line. In the program name a
// backslash never escapes.
TEST(SplitCommandLine, StandardRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog", {"prog"}},
      {"\"c:\\a b\\prog.exe\" x", {"c:\\a b\\prog.exe", "x"}},
      {"c:\\dir\\\"x y\" z", {"c:\\dir\\x y", "z"}},  // program name: no escapes
      {"p a b  \t c", {"p", "a", "b", "c"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p /cmdline:\"a b\"", {"p", "/cmdline:a b"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\"", {"p", ""}},
      {"p \"a b", {"p", "a b"}},
      {"p a\\", {"p", "a\\"}},
      {"p ", {"p"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

std::vector<std::string> RoundTrip(const SrvSettings& s) {
  // No lead-byte test is given on either side, so both work byte by byte.
  return SplitCommandLine(InstalledCommandLine(s));
}

TEST(InstalledCommandLine, ValuesSurviveTheStandardSplitting) {
  for (const std::string& v : kTrickyValues) {
    SrvSettings s;
    s.programPath = "C:\\Program Files\\vigil\\vigil.exe";
    s.cmdLine = v;
    s.srvName = v.empty() ? "x" : v;
    const std::vector<std::string> args = RoundTrip(s);
    // The program, /RunSrv and four options make six; a badly quoted space would raise the count,
    // and the indexes below need all six.
    ASSERT_EQ(args.size(), 6u) << v;
    EXPECT_EQ(args[0], s.programPath);
    EXPECT_EQ(args[1], "/RunSrv");
    EXPECT_EQ(args[2], "/cmdline:" + s.cmdLine) << v;
    EXPECT_EQ(args[3], "/name:" + s.srvName) << v;
    EXPECT_EQ(args[4], "/typeNum:16");
    EXPECT_EQ(args[5], "/priNum:32");
  }
}

TEST(InstalledCommandLine, EveryNumberComesBackWhole) {
  const std::uint32_t values[] = {0u, 16u, 272u, 0x7FFFFFFFu, 0x80000000u, 0x80000020u, 0xFFFFFFFBu, 0xFFFFFFFFu};
  for (std::uint32_t v : values) {
    SrvSettings s;
    s.programPath = "c:\\bin\\vigil.exe";
    s.srvName = "mysrv";
    s.srvType = v;
    // The complement gives the two fields different values, so mixing them up would show: 16 goes
    // with 0xFFFFFFEF, which is written as -17.
    s.priorityClass = ~v;
    const std::vector<std::string> args = RoundTrip(s);
    SrvSettings back;
    ReadSettings(ParseOf(args), back);
    EXPECT_EQ(back.srvType, s.srvType) << args[4];
    EXPECT_EQ(back.priorityClass, s.priorityClass) << args[5];
  }
}

TEST(InstalledCommandLine, RandomValuesSurviveTheStandardSplitting) {
  const char alphabet[] = {'a', ' ', '\t', '"', '\\', ':', '/', '\xB5', '\x81'};
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may yield other texts in another one.
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<int> length(0, 12);
  // The cast gives both list elements one type, without which the loop could not deduce it from a
  // bare nullptr.
  for (LeadByteTest isLead : {static_cast<LeadByteTest>(nullptr), &IsGbkLeadByte}) {
    // Single-byte: every byte may come; GBK: lead bytes only with a second byte.
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 1);
    auto randomText = [&] {
      std::string text;
      for (int i = length(rng); i > 0; --i) {
        const char c = alphabet[pick(rng)];
        text += c;
        // A lead byte left alone at the end of a value would take the closing quote as its second
        // byte, and the value could not come back. The remainder by 5 keeps to the first five
        // characters of the alphabet, none of them a lead byte.
        if (isLead != nullptr && isLead(static_cast<unsigned char>(c))) {
          text += alphabet[pick(rng) % 5];  // a second byte, 0x5C and 0x22 included
        }
      }
      return text;
    };
    for (int round = 0; round < 3000; ++round) {
      SrvSettings s;
      s.programPath = "c:\\vigil.exe";
      s.cmdLine = randomText();
      s.srvName = randomText();
      const std::string line = InstalledCommandLine(s, isLead);
      const std::vector<std::string> args = SplitCommandLine(line, isLead);
      ASSERT_EQ(args.size(), 6u) << line;
      ASSERT_EQ(args[2], "/cmdline:" + s.cmdLine) << line;
      ASSERT_EQ(args[3], "/name:" + s.srvName) << line;
    }
  }
}

TEST(DependencyList, ZeroSeparatedAndDoubleZeroEnded) {
  using V = std::vector<std::string>;
  EXPECT_EQ(DependencyList(V{}), std::string("\0\0", 2));
  // Each name brings its own zero and one more closes the list: 5 + 1 + 3 + 1 + 1 = 11. The
  // lengths are given because a plain literal would stop at the first zero. The empty list above
  // still has two zeros.
  EXPECT_EQ(DependencyList(V{"Tcpip", "Afd"}), std::string("Tcpip\0Afd\0\0", 11));
  EXPECT_EQ(DependencyList(V{"Tcpip"}), std::string("Tcpip\0\0", 7));
  EXPECT_EQ(DependencyList(V{"Tcpip", ""}), std::string("Tcpip\0\0\0", 8));
  EXPECT_EQ(DependencyList(V{""}), std::string("\0\0", 2));
}

}  // namespace
