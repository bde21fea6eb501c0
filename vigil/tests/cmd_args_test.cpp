/*
 * Checks how Orin::CCmdArgs splits an argument vector into entries of raw text, name and value,
 * and how lookups search them afterwards. Entry 0 is the program name and takes no part in option
 * lookups. Find ignores the case of ASCII letters and FindExact does not; both take a zero-based
 * occurrence and return an entry index or -1. Value and ValueExact follow the same matching and
 * give empty text on a miss.
 */
#include <gtest/gtest.h>

#include "cmd_args.hpp"
#include "parse_of.hpp"

namespace {

TEST(CmdArgs, ConstructionIsEmpty) {
  Orin::CCmdArgs args;
  EXPECT_TRUE(args.entries.empty());
  EXPECT_TRUE(args.prefixes.empty());
  EXPECT_TRUE(args.delimiters.empty());
  EXPECT_EQ(args.optionCount, 0);
  // Lookups before any Parse must report a miss instead of reaching into the empty entry list.
  EXPECT_EQ(args.Find("x", 0), -1);
  EXPECT_EQ(args.ProgramName(), "");
}

// One prefix character is removed, so "--add" is named "-add". The name ends at the first
// delimiter of either kind and the rest is the value: "/desc:a=b:c" gives "desc" and "a=b:c".
// Without a leading prefix both parts stay empty.
TEST(CmdArgs, EntriesSplitIntoNameAndValue) {
  struct Case {
    std::string raw, name, value;
  } cases[] = {
      {"-add", "add", ""},
      {"/ADD", "ADD", ""},
      {"/name:mysrv", "name", "mysrv"},
      {"-starttype=DemandStart", "starttype", "DemandStart"},
      {"/name", "name", ""},
      {"/name:", "name", ""},
      {"/cmdline:c:\\tools\\app.exe", "cmdline", "c:\\tools\\app.exe"},
      {"/desc=a=b", "desc", "a=b"},
      {"/desc:a=b:c", "desc", "a=b:c"},
      {"--add", "-add", ""},
      {"-", "", ""},
      {"-:x", "", "x"},
      {"/:", "", ""},
      {"a/b", "", ""},  // the prefix must come first
      {"add", "", ""},
      {"", "", ""},
      {"/cmdline:c:\\my app.exe -arg1 -arg2", "cmdline", "c:\\my app.exe -arg1 -arg2"},
      {"/name:\xC4\xE3\xBA\xC3", "name", "\xC4\xE3\xBA\xC3"},
  };
  for (const Case& c : cases) {
    const Orin::CCmdArgs args = ParseOf({"vigil.exe", c.raw});
    ASSERT_EQ(args.entries.size(), 2u);
    EXPECT_EQ(args.entries[1].raw, c.raw);
    EXPECT_EQ(args.entries[1].name, c.name) << c.raw;
    EXPECT_EQ(args.entries[1].value, c.value) << c.raw;
    // The prefix alone makes an option, so "-" and "-:x" are counted although their names are
    // empty.
    const bool isOption = !c.raw.empty() && (c.raw[0] == '-' || c.raw[0] == '/');
    EXPECT_EQ(args.optionCount, isOption ? 1 : 0) << c.raw;
  }
}

TEST(CmdArgs, EmptyArgumentVectorIsRefusedAndChangesNothing) {
  Orin::CCmdArgs args = ParseOf({"vigil.exe", "-add"});
  const char* none[] = {nullptr};
  // The count is checked before anything is stored: the old entries survive, and so does the old
  // prefix set, not "x".
  EXPECT_FALSE(args.Parse(0, none, "x", "y"));
  EXPECT_FALSE(args.Parse(-1, none, "x", "y"));
  EXPECT_EQ(args.entries.size(), 2u);
  EXPECT_EQ(args.prefixes, "-/");
  EXPECT_EQ(args.optionCount, 1);
}

TEST(CmdArgs, EmptyPrefixSetFailsTheSplit) {
  const char* argv[] = {"vigil.exe", "-add"};
  Orin::CCmdArgs args;
  EXPECT_FALSE(args.Parse(2, argv, "", ":"));
  // The raw texts are stored before the split fails, so the entries exist but have no names to
  // find.
  EXPECT_EQ(args.entries.size(), 2u);
  EXPECT_EQ(args.entries[1].raw, "-add");
  EXPECT_EQ(args.Find("add", 0), -1);
}

TEST(CmdArgs, NullArgumentIsTakenAsEmpty) {
  const char* argv[] = {"vigil.exe", nullptr, "-add"};
  Orin::CCmdArgs args;
  EXPECT_TRUE(args.Parse(3, argv, "-/", ":="));
  EXPECT_EQ(args.entries[1].raw, "");
  // The null argument keeps its place as an empty entry, so "-add" is still found at index 2.
  EXPECT_EQ(args.Find("add", 0), 2);
}

TEST(CmdArgs, ProgramNameOnly) {
  const Orin::CCmdArgs args = ParseOf({"c:\\bin\\vigil.exe"});
  EXPECT_EQ(args.optionCount, 0);
  EXPECT_EQ(args.ProgramName(), "c:\\bin\\vigil.exe");
  EXPECT_EQ(args.Find("add", 0), -1);
  EXPECT_EQ(args.FindExact("add", 0), -1);
  EXPECT_EQ(args.Value("add", 0), "");
  EXPECT_EQ(args.ValueExact("add", 0), "");
}

TEST(CmdArgs, ProgramNameIsNeverAnOption) {
  const Orin::CCmdArgs args = ParseOf({"-add", "x"});
  EXPECT_EQ(args.optionCount, 0);
  EXPECT_EQ(args.Find("add", 0), -1);
  EXPECT_EQ(args.ProgramName(), "-add");
}

TEST(CmdArgs, Lookups) {
  const Orin::CCmdArgs args =
      ParseOf({"vigil", "-add", "/ADD", "add", "/name:a", "/Name:b", "-", "--add", "-RunSrv", "/?"});
  // Of the ten entries, "vigil" and the bare "add" are no options; the other eight count, the lone
  // "-" included.
  EXPECT_EQ(args.optionCount, 8);
  EXPECT_EQ(args.Find("add", 0), 1);
  EXPECT_EQ(args.Find("add", 1), 2);
  EXPECT_EQ(args.Find("add", 2), -1);  // neither "add" (no prefix) nor "--add"
  EXPECT_EQ(args.Find("ADD", 0), 1);
  EXPECT_EQ(args.FindExact("add", 0), 1);
  EXPECT_EQ(args.FindExact("add", 1), -1);
  EXPECT_EQ(args.FindExact("ADD", 0), 2);
  EXPECT_EQ(args.Value("name", 0), "a");
  EXPECT_EQ(args.Value("name", 1), "b");
  // A missing option and one without a value both give empty text; only Find can tell them apart.
  EXPECT_EQ(args.Value("name", 2), "");
  EXPECT_EQ(args.ValueExact("name", 0), "a");
  EXPECT_EQ(args.ValueExact("Name", 0), "b");
  EXPECT_EQ(args.Find("", 0), -1);  // the lone "-" can never be found
  EXPECT_EQ(args.FindExact("", 0), -1);
  EXPECT_EQ(args.Find("-add", 0), 7);
  EXPECT_EQ(args.FindExact("runsrv", 0), -1);
  EXPECT_EQ(args.Find("runsrv", 0), 8);
  EXPECT_EQ(args.FindExact("?", 0), 9);
  EXPECT_EQ(args.Find("add", -1), -1);
}

// Upper and lower case ASCII letters differ by 0x20, but so do 0xC1 and 0xE1, or "[" and "{". Only
// real letters may be folded, or these names would match.
TEST(CmdArgs, NamesDifferingInHighBytesOrNonLettersDoNotMatch) {
  const Orin::CCmdArgs args = ParseOf({"vigil", "/n\xC1me", "/na_e", "/na[e"});
  EXPECT_EQ(args.Find("n\xE1me", 0), -1);
  EXPECT_EQ(args.Find("name", 0), -1);
  EXPECT_EQ(args.Find("na{e", 0), -1);
  EXPECT_EQ(args.Find("n\xC1ME", 0), 1);
}

TEST(CmdArgs, ReparseReplacesEntries) {
  Orin::CCmdArgs args = ParseOf({"vigil", "-a", "-b", "-c"});
  const char* again[] = {"other", "x"};
  EXPECT_TRUE(args.Parse(2, again, "-/", ":="));
  EXPECT_EQ(args.entries.size(), 2u);
  // The count starts afresh with each Parse; the three options of the first one must not be
  // carried over.
  EXPECT_EQ(args.optionCount, 0);
  EXPECT_EQ(args.ProgramName(), "other");
}

}  // namespace
