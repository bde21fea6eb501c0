/*
 * Checks the lifecycle options from the command line through to restart decisions. ReadLifecycle
 * parses them, ShowLifecycle prints every setting, and LifecycleArgs writes back only what differs
 * from the defaults, which InstalledCommandLine appends to the service's line.
 * ChangeLifecycleInCommandLine combines these steps to edit an installed line and leaves the rest
 * of it untouched. RestartPolicy then takes the settings and decides, exit by exit, whether and
 * when the child starts again.
 */
#include <gtest/gtest.h>

#include "command_line.hpp"
#include "lifecycle.hpp"
#include "parse_of.hpp"
#include "settings.hpp"

namespace {

// Starts from the defaults, so each case states only its difference and the comparison also shows
// that no other field moved. It takes a plain function pointer, so the lambdas passed in cannot
// capture anything.
Lifecycle Changed(void (*change)(Lifecycle&)) {
  Lifecycle l;
  change(l);
  return l;
}

// The cases sit on the limits that must still be accepted, such as 86400000 ms, which is one day,
// and equal first and cap delays. They also show that names and the restart words ignore case, and
// that a value may follow "=" as well as ":".
TEST(Lifecycle, GoodValues) {
  struct Case {
    std::vector<std::string> args;
    Lifecycle want;
  } cases[] = {
      {{}, Lifecycle()},
      {{"-stoptimeout:0"}, Lifecycle()},
      {{"-stoptimeout:15000"}, Changed([](Lifecycle& l) { l.stopTimeoutMs = 15000; })},
      {{"/STOPTIMEOUT=86400000"}, Changed([](Lifecycle& l) { l.stopTimeoutMs = 86400000; })},
      {{"-restart:never"}, Lifecycle()},
      {{"-restart:OnFailure"}, Changed([](Lifecycle& l) { l.restart = RestartMode::kOnFailure; })},
      {{"-restart:always"}, Changed([](Lifecycle& l) { l.restart = RestartMode::kAlways; })},
      {{"-restartdelay:1,1"}, Changed([](Lifecycle& l) { l.restartFirstMs = l.restartCapMs = 1; })},
      {{"-restartdelay:500,8000"},
       Changed([](Lifecycle& l) { l.restartFirstMs = 500, l.restartCapMs = 8000; })},
      {{"-healthy:0"}, Changed([](Lifecycle& l) { l.healthyMs = 0; })},
      {{"-maxrestarts:3,30"}, Changed([](Lifecycle& l) { l.maxRestarts = 3, l.restartWindowS = 30; })},
      {{"-maxrestarts:1000,86400"},
       Changed([](Lifecycle& l) { l.maxRestarts = 1000, l.restartWindowS = 86400; })},
      {{"-exitcode"}, Changed([](Lifecycle& l) { l.exitCode = true; })},
      {{"-exitcode:on"}, Changed([](Lifecycle& l) { l.exitCode = true; })},
      {{"-exitcode:off"}, Lifecycle()},
      {{"-stdout:c:\\logs\\out.log"}, Changed([](Lifecycle& l) { l.stdoutPath = "c:\\logs\\out.log"; })},
      {{"/stderr:\xC4\xE3 \\"}, Changed([](Lifecycle& l) { l.stderrPath = "\xC4\xE3 \\"; })},
      {{"-logsize:4096"}, Changed([](Lifecycle& l) { l.logSize = 4096; })},
      {{"-logsize:2147483647"}, Changed([](Lifecycle& l) { l.logSize = 2147483647; })},
      {{"-logkeep:1"}, Changed([](Lifecycle& l) { l.logKeep = 1; })},
      {{"-logkeep:100"}, Changed([](Lifecycle& l) { l.logKeep = 100; })},
      // The first occurrence counts, as for every other option.
      {{"-stoptimeout:1", "-stoptimeout:2"}, Changed([](Lifecycle& l) { l.stopTimeoutMs = 1; })},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Besides standing in for the program name, this makes args.back() valid for the case without
    // arguments.
    args.insert(args.begin(), "vigil.exe");
    Lifecycle l;
    std::string error = "untouched";
    EXPECT_TRUE(ReadLifecycle(ParseOf(args), l, error)) << args.back();
    EXPECT_TRUE(l == c.want) << args.back() << "\n" << ShowLifecycle(l);
    // On success the error text is not even cleared, so callers must go by the return value.
    EXPECT_EQ(error, "untouched");
  }
}

TEST(Lifecycle, BadValuesChangeNothing) {
  // These texts are part of the error message shown to the user, so a changed limit has to be
  // changed here as well.
  const char* const ms = "milliseconds, 0 to 86400000";
  const char* const delay = "FIRST_MS,CAP_MS, 1 to 86400000, FIRST_MS not above CAP_MS";
  const char* const count = "COUNT,WINDOW_S, COUNT 1 to 1000, WINDOW_S 1 to 86400";
  const char* const path = "a file path of up to 1024 characters, or none";
  struct Case {
    std::string arg;
    std::string error;
  } cases[] = {
      {"-stoptimeout", std::string("bad value of -stoptimeout: \"\"\n  expected: ") + ms},
      {"-stoptimeout:abc", std::string("bad value of -stoptimeout: \"abc\"\n  expected: ") + ms},
      {"-stoptimeout:-1", std::string("bad value of -stoptimeout: \"-1\"\n  expected: ") + ms},
      {"-stoptimeout:+5", std::string("bad value of -stoptimeout: \"+5\"\n  expected: ") + ms},
      {"-stoptimeout: 5", std::string("bad value of -stoptimeout: \" 5\"\n  expected: ") + ms},
      {"-stoptimeout:86400001", std::string("bad value of -stoptimeout: \"86400001\"\n  expected: ") + ms},
      {"-stoptimeout:99999999999", std::string("bad value of -stoptimeout: \"99999999999\"\n  expected: ") + ms},
      {"-healthy:1.5", std::string("bad value of -healthy: \"1.5\"\n  expected: ") + ms},
      {"-restart:", "bad value of -restart: \"\"\n  expected: never, onfailure or always"},
      {"-restart:on-failure", "bad value of -restart: \"on-failure\"\n  expected: never, onfailure or always"},
      {"-restartdelay:1000", std::string("bad value of -restartdelay: \"1000\"\n  expected: ") + delay},
      {"-restartdelay:0,1000", std::string("bad value of -restartdelay: \"0,1000\"\n  expected: ") + delay},
      {"-restartdelay:2000,1000", std::string("bad value of -restartdelay: \"2000,1000\"\n  expected: ") + delay},
      {"-restartdelay:1,2,3", std::string("bad value of -restartdelay: \"1,2,3\"\n  expected: ") + delay},
      {"-maxrestarts:0,60", std::string("bad value of -maxrestarts: \"0,60\"\n  expected: ") + count},
      {"-maxrestarts:5,0", std::string("bad value of -maxrestarts: \"5,0\"\n  expected: ") + count},
      {"-maxrestarts:1001,60", std::string("bad value of -maxrestarts: \"1001,60\"\n  expected: ") + count},
      {"-maxrestarts:5,86401", std::string("bad value of -maxrestarts: \"5,86401\"\n  expected: ") + count},
      {"-exitcode:yes", "bad value of -exitcode: \"yes\"\n  expected: no value, on or off"},
      {"-stdout", std::string("bad value of -stdout: \"\"\n  expected: ") + path},
      {"-stderr:a\"b", std::string("bad value of -stderr: \"a\"b\"\n  expected: ") + path},
      {"-stdout:" + std::string(1025, 'p'),
       "bad value of -stdout: \"" + std::string(64, 'p') + "...\"\n  expected: " + path},
      {"-logsize:4095", "bad value of -logsize: \"4095\"\n  expected: bytes, 4096 to 2147483647"},
      {"-logsize:2147483648", "bad value of -logsize: \"2147483648\"\n  expected: bytes, 4096 to 2147483647"},
      {"-logkeep:0", "bad value of -logkeep: \"0\"\n  expected: a count of files, 1 to 100"},
      {"-logkeep:101", "bad value of -logkeep: \"101\"\n  expected: a count of files, 1 to 100"},
      // A long value is quoted only in part.
      {"-restart:" + std::string(100, 'x'),
       "bad value of -restart: \"" + std::string(64, 'x') + "...\"\n  expected: never, onfailure or always"},
  };
  // Most bad numbers lie just past a limit, such as 86400001 or 4095. The value 99999999999 does
  // not fit in 32 bits and must be refused, not wrapped into the range. Signs, spaces and
  // fractions are refused too. A path of 1025 characters is one too long, and the message quotes
  // only its first 64.
  for (const Case& c : cases) {
    Lifecycle l;
    // The two values differ from the defaults, so the comparison below catches a reader that
    // resets the settings before it fails, and not only one that stores the good option.
    l.stopTimeoutMs = 7;
    l.healthyMs = 9;
    const Lifecycle before = l;
    std::string error;
    // A good option beside the bad one is not taken either.
    EXPECT_FALSE(ReadLifecycle(ParseOf({"vigil.exe", c.arg, "-restart:always"}), l, error)) << c.arg;
    EXPECT_EQ(error, c.error) << c.arg;
    EXPECT_TRUE(l == before) << c.arg;
  }
}

TEST(Lifecycle, ShowListsEverySettingDefaultsIncluded) {
  // Every line appears even when its value is empty, as for stdout and stderr. The delays and the
  // healthy time are in milliseconds, while the second number of maxrestarts is in seconds. The
  // default log size is 10 * 1024 * 1024 bytes.
  EXPECT_EQ(ShowLifecycle(Lifecycle()),
            "stoptimeout=0\n"
            "restart=never\n"
            "restartdelay=1000,60000\n"
            "healthy=60000\n"
            "maxrestarts=10,600\n"
            "exitcode=off\n"
            "stdout=\n"
            "stderr=\n"
            "logsize=10485760\n"
            "logkeep=5\n");
  Lifecycle l;
  l.stopTimeoutMs = 20000;
  l.restart = RestartMode::kOnFailure;
  l.restartFirstMs = 2000;
  l.restartCapMs = 120000;
  l.healthyMs = 5000;
  l.maxRestarts = 3;
  l.restartWindowS = 60;
  l.exitCode = true;
  // Both streams may name the same file; the two paths are still shown on lines of their own.
  l.stdoutPath = l.stderrPath = "c:\\logs\\app.log";
  l.logSize = 4096;
  l.logKeep = 100;
  EXPECT_EQ(ShowLifecycle(l),
            "stoptimeout=20000\n"
            "restart=onfailure\n"
            "restartdelay=2000,120000\n"
            "healthy=5000\n"
            "maxrestarts=3,60\n"
            "exitcode=on\n"
            "stdout=c:\\logs\\app.log\n"
            "stderr=c:\\logs\\app.log\n"
            "logsize=4096\n"
            "logkeep=100\n");
}

// Options that hold two numbers are written whole when either number differs: changing only the
// cap to 2000 gives "1000,2000", with the default first delay. The path ending in a backslash has
// it doubled, so that it does not escape the closing quote.
TEST(Lifecycle, InstalledArgumentsOnlyForWhatDiffers) {
  struct Case {
    Lifecycle l;
    std::string args;
  } cases[] = {
      {Lifecycle(), ""},
      {Changed([](Lifecycle& l) { l.stopTimeoutMs = 500; }), " /stoptimeout:\"500\""},
      {Changed([](Lifecycle& l) { l.restart = RestartMode::kAlways; }), " /restart:\"always\""},
      {Changed([](Lifecycle& l) { l.restartCapMs = 2000; }), " /restartdelay:\"1000,2000\""},
      {Changed([](Lifecycle& l) { l.healthyMs = 1; }), " /healthy:\"1\""},
      {Changed([](Lifecycle& l) { l.restartWindowS = 1; }), " /maxrestarts:\"10,1\""},
      {Changed([](Lifecycle& l) { l.exitCode = true; }), " /exitcode:\"on\""},
      {Changed([](Lifecycle& l) { l.stdoutPath = "c:\\a b\\"; }), " /stdout:\"c:\\a b\\\\\""},
      {Changed([](Lifecycle& l) { l.stderrPath = "e.log", l.logSize = 5000, l.logKeep = 2; }),
       " /stderr:\"e.log\" /logsize:\"5000\" /logkeep:\"2\""},
      {Changed([](Lifecycle& l) { l.stopTimeoutMs = 9, l.restart = RestartMode::kOnFailure, l.exitCode = true; }),
       " /stoptimeout:\"9\" /restart:\"onfailure\" /exitcode:\"on\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LifecycleArgs(c.l), c.args);
    // And they read back as they were.
    std::vector<std::string> args = SplitCommandLine("vigil.exe" + c.args);
    Lifecycle back;
    std::string error;
    EXPECT_TRUE(ReadLifecycle(ParseOf(args), back, error)) << c.args;
    // Reading starts from the defaults again, which is why leaving out an unchanged option loses
    // nothing.
    EXPECT_TRUE(back == c.l) << c.args;
  }
}

TEST(Lifecycle, InstalledCommandLineWithoutOptionsIsAsBefore) {
  SrvSettings s;
  s.programPath = "c:\\v\\vigil.exe";
  s.cmdLine = "c:\\app.exe -x";
  s.srvName = "mysrv";
  EXPECT_EQ(InstalledCommandLine(s),
            "\"c:\\v\\vigil.exe\" /RunSrv /cmdline:\"c:\\app.exe -x\" /name:\"mysrv\" /typeNum:\"16\" "
            "/priNum:\"32\"");
  // The lifecycle options go after the older ones, so the part in front stays the same byte for
  // byte.
  s.lifecycle.stopTimeoutMs = 3000;
  EXPECT_EQ(InstalledCommandLine(s),
            "\"c:\\v\\vigil.exe\" /RunSrv /cmdline:\"c:\\app.exe -x\" /name:\"mysrv\" /typeNum:\"16\" "
            "/priNum:\"32\" /stoptimeout:\"3000\"");
}

TEST(Lifecycle, SetAndShowOnAnInstalledCommandLine) {
  // A quoted program path, a GBK character whose second byte is a backslash,
  // a type with the top bit set: all must come through a change unchanged.
  SrvSettings installed;
  installed.programPath = "c:\\v\\vigil.exe";
  installed.cmdLine = "\"c:\\a b\\app.exe\" -x \xC4\x5C \"q\\\"";
  installed.srvName = "my srv";
  // 0x80000010 is 2147483664; less 2^32 this gives the -2147483632 expected in the line.
  installed.srvType = 0x80000010u;
  installed.priorityClass = 128;
  // The lead-byte test must be passed here and in every later step. Without it the 0x5C after 0xC4
  // would be taken for a backslash of its own.
  const std::string plain = InstalledCommandLine(installed, &IsGbkLeadByte);
  ASSERT_EQ(plain,
            "\"c:\\v\\vigil.exe\" /RunSrv /cmdline:\"\\\"c:\\a b\\app.exe\\\" -x \xC4\x5C \\\"q\\\\\\\"\" "
            "/name:\"my srv\" /typeNum:\"-2147483632\" /priNum:\"128\"");
  Lifecycle l;
  std::string error;
  ASSERT_TRUE(LifecycleOfCommandLine(plain, &IsGbkLeadByte, l, error)) << error;
  EXPECT_TRUE(l == Lifecycle());

  // The steps build on each other. The third gives only -restart, yet the timeout and the exit
  // code set before it remain, and the options come out in their fixed order, not in the order
  // they were given. The fourth sets everything back to the defaults, so the options vanish and
  // the line equals the plain one again.
  struct Step {
    std::vector<std::string> args;
    std::string tail;  // what follows the unchanged part of the line
    std::string shown;
  } steps[] = {
      {{"-set", "-name:mysrv"}, "", ShowLifecycle(Lifecycle())},
      {{"-set", "-stoptimeout:20000", "-exitcode"}, " /stoptimeout:\"20000\" /exitcode:\"on\"",
       ShowLifecycle(Changed([](Lifecycle& x) { x.stopTimeoutMs = 20000, x.exitCode = true; }))},
      {{"-set", "-restart:onfailure"}, " /stoptimeout:\"20000\" /restart:\"onfailure\" /exitcode:\"on\"",
       ShowLifecycle(Changed([](Lifecycle& x) {
         x.stopTimeoutMs = 20000, x.exitCode = true, x.restart = RestartMode::kOnFailure;
       }))},
      {{"-set", "-stoptimeout:0", "-exitcode:off", "-restart:never"}, "", ShowLifecycle(Lifecycle())},
  };
  std::string line = plain;
  for (const Step& step : steps) {
    std::vector<std::string> args = step.args;
    // The arguments are those of the -set call, not of the service. The -name in the first step
    // does not rename the service in the line, which keeps "my srv".
    args.insert(args.begin(), "vigil.exe");
    std::string updated;
    ASSERT_TRUE(ChangeLifecycleInCommandLine(line, args, &IsGbkLeadByte, updated, l, error)) << error;
    // Comparing with the whole plain line proves that the program path, the command line, the name
    // and both numbers pass through unchanged.
    EXPECT_EQ(updated, plain + step.tail);
    EXPECT_EQ(ShowLifecycle(l), step.shown);
    Lifecycle shown;
    ASSERT_TRUE(LifecycleOfCommandLine(updated, &IsGbkLeadByte, shown, error));
    // The settings are read again from the new line, so the returned l and the written text are
    // both checked.
    EXPECT_EQ(ShowLifecycle(shown), step.shown);
    // The next step edits this result, as repeated -set calls on one service would.
    line = updated;
  }
}

// A line counts as vigil's only when it has /RunSrv in exactly this spelling; "/runsrv" is refused
// like a foreign program. The last line does run vigil but holds a bad value, so the error names
// the option instead.
TEST(Lifecycle, LinesThatAreNotOursAreRefused) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"", "the service does not run vigil"},
      {"c:\\other\\svc.exe -service", "the service does not run vigil"},
      {"\"c:\\v\\vigil.exe\" /runsrv /name:\"x\"", "the service does not run vigil"},
      {"\"c:\\v\\vigil.exe\" /RunSrv /name:\"x\" /restart:\"maybe\"",
       "bad value of -restart: \"maybe\"\n  expected: never, onfailure or always"},
  };
  for (const Case& c : cases) {
    Lifecycle l;
    std::string error, updated = "untouched";
    EXPECT_FALSE(LifecycleOfCommandLine(c.line, nullptr, l, error)) << c.line;
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(ChangeLifecycleInCommandLine(c.line, {"vigil.exe", "-set"}, nullptr, updated, l, error));
    // The caller's line must survive a refusal, so that nothing half-made can be written back.
    EXPECT_EQ(updated, "untouched");
  }
}

// One exit of the child: its code, how long it ran, when it ended; the verdict
// and the delay before the next start.
struct Exit {
  std::uint32_t code;
  std::uint64_t ranMs, nowMs;
  RestartPolicy::Verdict verdict;
  std::uint32_t delayMs;
};
constexpr auto kNo = RestartPolicy::Verdict::kNoRestart;
constexpr auto kRe = RestartPolicy::Verdict::kRestart;
constexpr auto kGive = RestartPolicy::Verdict::kGiveUp;

// One policy object takes the whole list, because each verdict depends on the earlier exits; a new
// call starts without any history.
void Replay(const Lifecycle& l, const std::vector<Exit>& exits) {
  RestartPolicy policy(l);
  for (std::size_t i = 0; i < exits.size(); ++i) {
    const Exit& e = exits[i];
    // The odd preset shows that the delay is written only with kRestart. After the other verdicts
    // it still holds 12345, so callers must not use it then.
    std::uint32_t delay = 12345;
    EXPECT_EQ(policy.AfterExit(e.code, e.ranMs, e.nowMs, delay), e.verdict) << "exit " << i;
    EXPECT_EQ(delay, e.verdict == kRe ? e.delayMs : 12345u) << "exit " << i;
  }
}

// In the first sequence the delay doubles as 100, 200, 400 and then 700, since 800 is above the
// cap. The sixth run lasted exactly healthyMs, which is enough to go back to 100. It does not
// clear the count, though: six restarts lie within the last 60 seconds, so the seventh exit gives
// up.
TEST(RestartPolicy, Sequences) {
  Lifecycle onFailure;
  onFailure.restart = RestartMode::kOnFailure;
  onFailure.restartFirstMs = 100;
  onFailure.restartCapMs = 700;
  onFailure.healthyMs = 5000;
  onFailure.maxRestarts = 6;
  onFailure.restartWindowS = 60;
  // Doubling up to the cap; a run of the healthy time sets it back.
  Replay(onFailure, {{1, 10, 1000, kRe, 100},
                     {1, 10, 2000, kRe, 200},
                     {1, 10, 3000, kRe, 400},
                     {1, 10, 4000, kRe, 700},
                     {1, 10, 5000, kRe, 700},
                     {1, 5000, 11000, kRe, 100},
                     {1, 10, 12000, kGive, 0}});
  // A clean end is no failure.
  Replay(onFailure, {{0, 10, 1000, kNo, 0}});
  // Restarts older than the window no longer count.
  Lifecycle windowed = onFailure;
  windowed.maxRestarts = 2;
  windowed.restartWindowS = 10;
  // At 3000 both earlier restarts are within 10 seconds, so the policy gives up. At 11000 the one
  // from 1000 is exactly 10 seconds old and no longer counts, which leaves room for another. Its
  // delay is 400, the next after 200, so giving up did not advance the doubling. At 11500 the
  // restarts from 2000 and 11000 fill the window again.
  Replay(windowed, {{1, 10, 1000, kRe, 100},
                    {1, 10, 2000, kRe, 200},
                    {1, 10, 3000, kGive, 0},
                    {1, 10, 11000, kRe, 400},
                    {1, 10, 11500, kGive, 0}});
  Lifecycle always = onFailure;
  always.restart = RestartMode::kAlways;
  // In this mode a clean end restarts as well, and exits with codes 0 and 7 share one doubling
  // sequence.
  Replay(always, {{0, 10, 1000, kRe, 100}, {7, 10, 2000, kRe, 200}});
  // The default mode is never, so not even a failure code leads to a restart.
  Replay(Lifecycle(), {{1, 10, 1000, kNo, 0}, {0, 10, 2000, kNo, 0}});
  // The doubling stops at the cap without overflowing.
  Lifecycle big = always;
  big.restartFirstMs = 3000000000u / 2;
  big.restartCapMs = 86400000;
  big.restartFirstMs = 50000000;
  // Twice 50000000 is 100000000, above the cap of 86400000, so the second delay is the cap itself
  // and the third stays there.
  Replay(big, {{0, 1, 1, kRe, 50000000}, {0, 1, 2, kRe, 86400000}, {0, 1, 3, kRe, 86400000}});
}

}  // namespace
