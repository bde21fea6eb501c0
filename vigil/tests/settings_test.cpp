/*
 * Turns argument lists into SrvSettings and compares the fields with fixed expectations.
 * SettingsOf starts from a fresh object, so a field that no option touches shows its default. The
 * word and number options share one table, whose rows repeat the defaults 16, 2, 1 and 32 in the
 * columns they do not concern, so changing a default breaks many rows.
 */
#include <gtest/gtest.h>

#include "parse_of.hpp"
#include "settings.hpp"

namespace {

// The inserted element stands where argv[0] would, so callers list only the options. args is a
// copy, so the insertion does not reach the table row whose first argument later serves as label.
SrvSettings SettingsOf(std::vector<std::string> args) {
  args.insert(args.begin(), "vigil.exe");
  SrvSettings s;
  ReadSettings(ParseOf(args), s);
  return s;
}

// Beyond the bare object, this checks that arguments naming no setting leave the defaults alone.
TEST(Settings, Defaults) {
  const SrvSettings s;
  EXPECT_EQ(s.srvType, 16u);
  EXPECT_EQ(s.startType, 2u);
  EXPECT_EQ(s.errorControl, 1u);
  EXPECT_EQ(s.priorityClass, 32u);
  EXPECT_TRUE(s.cmdLine.empty());
  EXPECT_TRUE(s.dependencies.empty());
  EXPECT_TRUE(s.account.empty());
  const SrvSettings none = SettingsOf({"-foo", "add"});
  EXPECT_EQ(none.srvType, 16u);
  EXPECT_EQ(none.priorityClass, 32u);
  EXPECT_TRUE(none.srvName.empty());
}

// Either prefix and either separator work, and the option name ignores case. The value runs from
// the first separator to the end: "/desc:a=b" splits at the colon and keeps "a=b".
TEST(Settings, TextOptionsAreCopied) {
  const SrvSettings s = SettingsOf({"/cmdline:c:\\tools\\myapp.exe -arg1 -arg2", "/NAME:mysrv",
                                    "-dispname=My Service", "/desc:a=b", "/group:Net",
                                    "/user:.\\bob", "/pass:secret", "/name:second"});
  EXPECT_EQ(s.cmdLine, "c:\\tools\\myapp.exe -arg1 -arg2");
  EXPECT_EQ(s.srvName, "mysrv");  // the first occurrence wins
  EXPECT_EQ(s.dispName, "My Service");
  EXPECT_EQ(s.description, "a=b");
  EXPECT_EQ(s.loadGroup, "Net");
  EXPECT_EQ(s.account, ".\\bob");
  EXPECT_EQ(s.accountPassword, "secret");
}

TEST(Settings, WordOptions) {
  struct Case {
    std::vector<std::string> args;
    // The expected values stand in this order after the arguments. A word matches without regard
    // to case, and an unknown or empty word keeps the default. A number option that is present but
    // has no digits gives 0 instead of the default, and -5 wraps to 2^32 - 5.
    std::uint32_t srvType, startType, errorControl, priorityClass;
  } cases[] = {
      {{"/type:FileSystemDriver"}, 2, 2, 1, 32},
      {{"/type:KernelDriver"}, 1, 2, 1, 32},
      {{"/type:OwnProcess"}, 16, 2, 1, 32},
      {{"/type:ShareProcess"}, 32, 2, 1, 32},
      {{"/type:interactiveprocess"}, 272, 2, 1, 32},
      {{"/type:Bogus"}, 16, 2, 1, 32},
      {{"/type:"}, 16, 2, 1, 32},
      {{"/starttype:SystemStart"}, 16, 1, 1, 32},
      {{"/starttype:BOOTSTART"}, 16, 0, 1, 32},
      {{"/starttype:AutoStart"}, 16, 2, 1, 32},
      {{"-starttype=DemandStart"}, 16, 3, 1, 32},
      {{"/starttype:Disabled"}, 16, 4, 1, 32},
      {{"/starttype:Manual"}, 16, 2, 1, 32},
      {{"/errctl:ErrorIgnore"}, 16, 2, 0, 32},
      {{"/errctl:ErrorNormal"}, 16, 2, 1, 32},
      {{"/errctl:errorsevere"}, 16, 2, 2, 32},
      {{"/errctl:ErrorCritical"}, 16, 2, 3, 32},
      {{"/priority:Idle"}, 16, 2, 1, 64},
      {{"/priority:BelowNormal"}, 16, 2, 1, 16384},
      {{"/priority:Normal"}, 16, 2, 1, 32},
      {{"/priority:AboveNormal"}, 16, 2, 1, 32768},
      {{"/priority:HIGH"}, 16, 2, 1, 128},
      {{"/priority:RealTime"}, 16, 2, 1, 256},
      {{"/priority:Fast"}, 16, 2, 1, 32},
      {{"/typeNum:272"}, 272, 2, 1, 32},
      {{"/type:OwnProcess", "/typeNum:272"}, 16, 2, 1, 32},
      {{"/type:Bogus", "/typeNum:272"}, 16, 2, 1, 32},  // the word option wins even unmatched
      {{"/TYPENUM:272"}, 16, 2, 1, 32},  // exact name only
      {{"/priNum:128"}, 16, 2, 1, 128},
      {{"/priNum:0x80"}, 16, 2, 1, 0},
      {{"/priNum:abc"}, 16, 2, 1, 0},
      {{"/priNum:"}, 16, 2, 1, 0},
      {{"/priNum"}, 16, 2, 1, 0},
      {{"/priNum:-5"}, 16, 2, 1, 0xFFFFFFFBu},
      {{"/prinum:128"}, 16, 2, 1, 32},
      {{"/priority:High", "/priNum:64"}, 16, 2, 1, 128},
  };
  for (const Case& c : cases) {
    const SrvSettings s = SettingsOf(c.args);
    // Only the first argument is shown, so a failure labelled /type:OwnProcess can come from the
    // row with that option alone or from the one that adds /typeNum:272.
    const std::string label = c.args[0];
    EXPECT_EQ(s.srvType, c.srvType) << label;
    EXPECT_EQ(s.startType, c.startType) << label;
    EXPECT_EQ(s.errorControl, c.errorControl) << label;
    EXPECT_EQ(s.priorityClass, c.priorityClass) << label;
  }
}

// Empty pieces are kept. "-depen:" therefore gives one empty entry, while leaving the option out
// gives an empty list.
TEST(Settings, Dependencies) {
  struct Case {
    std::string arg;
    std::vector<std::string> list;
  } cases[] = {
      {"-depen:Tcpip/Afd", {"Tcpip", "Afd"}},
      {"-depen:Tcpip", {"Tcpip"}},
      {"-depen:Tcpip/", {"Tcpip", ""}},
      {"-depen:/Tcpip", {"", "Tcpip"}},
      {"-depen:a//b", {"a", "", "b"}},
      {"-depen:", {""}},
      {"-foo", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsOf({c.arg}).dependencies, c.list) << c.arg;
  }
}

TEST(Settings, InstalledCommandLineIsReadBack) {
  const SrvSettings s = SettingsOf(
      {"/RunSrv", "/cmdline:c:\\tools\\myapp.exe -arg1", "/name:mysrv", "/typeNum:272", "/priNum:128"});
  EXPECT_EQ(s.cmdLine, "c:\\tools\\myapp.exe -arg1");
  EXPECT_EQ(s.srvName, "mysrv");
  EXPECT_EQ(s.srvType, 272u);
  EXPECT_EQ(s.priorityClass, 128u);
}

}  // namespace
