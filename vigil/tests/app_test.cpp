/*
 * Runs the command-line front end with the service actions replaced by recorders. DispatchOf is
 * the main path: it resets the shared g_ran and g_settings, passes an argument list to
 * CSrvApp::Dispatch and returns the captured console output, so a test can check the output, the
 * action that ran and the settings that were filled. Other tests call the text builders and the
 * action selectors directly. The last ones check how RunGuarded turns a thrown exception into an
 * exit code and a report.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app.hpp"
#include "cmd_args.hpp"
#include "lifecycle.hpp"
#include "kivo_test/output_capture.hpp"
#include "messages.hpp"
#include "parse_of.hpp"
#include "settings.hpp"

// The actions are Win32 code; here they only record that they ran.
namespace {
// Shared by all tests here. DispatchOf clears it before each run, so it holds only what the latest
// dispatch ran, in order.
std::vector<std::string> g_ran;
}
// These are the definitions of the CSrvApp members themselves, not overrides. A program can hold
// only one definition of each, so the Win32 bodies cannot be linked into the same test program.
void CSrvApp::_InstallSrv() { g_ran.push_back("add"); }
void CSrvApp::_RemoveSrv() { g_ran.push_back("remove"); }
void CSrvApp::_StartSrv() { g_ran.push_back("start"); }
void CSrvApp::_StopSrv() { g_ran.push_back("stop"); }
void CSrvApp::_ListGrp() { g_ran.push_back("listgrp"); }
void CSrvApp::_RunSrv() { g_ran.push_back("RunSrv"); }
void CSrvApp::_SetSrv() { g_ran.push_back("set"); }
void CSrvApp::_ShowSrv() { g_ran.push_back("show"); }

namespace {

// As the Windows program does.
struct SettingsActions {
  // Constructing the global object below fills the two static member pointers before any test
  // runs. Without them -set and -show would select no recorder, and ActionOrder would fail.
  SettingsActions() {
    CSrvApp::setAction = &CSrvApp::_SetSrv;
    CSrvApp::showAction = &CSrvApp::_ShowSrv;
  }
} g_settingsActions;

// Takes the arguments without the program name and puts "vigil.exe" in front, since entry 0 is
// never read as an option.
std::string DispatchOf(std::vector<std::string> args) {
  args.insert(args.begin(), "vigil.exe");
  std::vector<const char*> argv;
  // The pointers lead into the strings of args, so args must not be changed after this loop. The
  // array has no closing null pointer as main's argv has; the count alone marks its end.
  for (const std::string& a : args) argv.push_back(a.c_str());
  g_ran.clear();
  // Dispatch fills this global, so values left by an earlier case would otherwise show up in the
  // next one.
  g_settings = SrvSettings();
  kivo_test::OutputCapture cap;
  cap.start();
  CSrvApp().Dispatch(static_cast<int>(argv.size()), argv.data());
  // When Dispatch throws, this line is not reached and the exception goes on to the caller.
  // BadLifecycleValueStopsBeforeAnyAction depends on that.
  return cap.stop();
}

TEST(App, BannerBytes) {
  // The literal fixes the text; the second check then proves that ShowBanner prints exactly this
  // text and nothing around it.
  EXPECT_EQ(CSrvApp::BannerText(),
            "\n"
            "=======================================================================\n"
            "  Vigil Ver 1.0.0.3\n"
            "=======================================================================\n");
  kivo_test::OutputCapture cap;
  cap.start();
  CSrvApp().ShowBanner();
  EXPECT_EQ(cap.stop(), CSrvApp::BannerText());
}

// The lines of text, each with its line feed; the rest after the last one.
std::vector<std::string> LinesOf(const std::string& text, std::string& rest) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    // The length at + 1 - start keeps the line feed: "a\nb" gives the line "a\n", then start is 2
    // and the rest is "b".
    lines.push_back(text.substr(start, at + 1 - start));
    start = at + 1;
  }
  // When the text ends with a line feed, start equals its size; substr allows that position and
  // gives an empty rest.
  rest = text.substr(start);
  return lines;
}

TEST(App, UsageHas59LinesByteForByte) {
  // The same file the end-to-end run compares vigil.exe's output with.
  std::ifstream file(VIGIL_USAGE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << VIGIL_USAGE_FILE;
  std::ostringstream golden;
  golden << file.rdbuf();
  std::string goldenRest;
  const std::vector<std::string> expected = LinesOf(golden.str(), goldenRest);
  // An unfinished last line would land in the rest and be missed by the line count, so the
  // expected file must end with a line feed as well.
  ASSERT_EQ(goldenRest, "") << VIGIL_USAGE_FILE;

  // Every line as the user sees it; a slip inside a line of the same length
  // would otherwise go unnoticed.
  const std::string usage = CSrvApp::UsageText();
  std::string rest;
  const std::vector<std::string> lines = LinesOf(usage, rest);
  EXPECT_EQ(rest, "") << "text ends with a line feed";
  ASSERT_EQ(lines.size(), 59u);
  // Both counts are asserted before the loop, because it runs to lines.size() and uses the same
  // index on expected.
  ASSERT_EQ(expected.size(), 59u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(usage.size(), 2338u);
  EXPECT_EQ(usage.find('\r'), std::string::npos);
}

// Usage appears when no argument is an option, as with "add", or when an option is named h or ?. A
// value does not matter, so "-h:x" still counts, while "-?x" is a different name. An unknown
// option such as "-foo" is still an option and therefore prints nothing.
TEST(App, UsageChecks) {
  struct Case {
    std::vector<std::string> args;
    bool usage;
  } cases[] = {
      {{}, true},
      {{"add"}, true},
      {{"-h"}, true},
      {{"/H"}, true},
      {{"/?"}, true},
      {{"-h", "-add"}, true},
      {{"-add", "/?"}, true},
      {{"-add"}, false},
      {{"-foo"}, false},
      {{"-help"}, false},
      {{"-h:x"}, true},
      {{"-?x"}, false},
  };
  for (const Case& c : cases) {
    const std::string out = DispatchOf(c.args);
    // The first case has no arguments, so args[0] would be out of range there.
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    if (c.usage) {
      EXPECT_EQ(out, CSrvApp::UsageText()) << label;
      EXPECT_TRUE(g_ran.empty()) << label;
      // An ordinary dispatch stores the program name here, so an empty path shows that the usage
      // screen came before the settings were read.
      EXPECT_TRUE(g_settings.programPath.empty()) << label;  // nothing else happens
    } else {
      EXPECT_EQ(out, "") << label;
    }
  }
}

// At most one action runs, chosen by a fixed rank and not by position: "-add -remove" and "-remove
// -add" both give add. RunSrv ranks below listgrp but above show. Its name must match in case, so
// "/RUNSRV" selects nothing, while "/ADD" works.
TEST(App, ActionOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ran;
  } cases[] = {
      {{"-add"}, {"add"}},
      {{"/ADD"}, {"add"}},
      {{"-remove"}, {"remove"}},
      {{"-start"}, {"start"}},
      {{"-stop"}, {"stop"}},
      {{"-listgrp"}, {"listgrp"}},
      {{"/RunSrv"}, {"RunSrv"}},
      {{"-add", "-remove"}, {"add"}},
      {{"-remove", "-add"}, {"add"}},
      {{"-stop", "-start"}, {"start"}},
      {{"-listgrp", "-stop"}, {"stop"}},
      {{"/RunSrv", "-listgrp"}, {"listgrp"}},
      {{"-runsrv"}, {}},
      {{"/RUNSRV"}, {}},
      {{"-foo"}, {}},
      {{"--add"}, {}},
      {{"-name:x"}, {}},
      {{"-set"}, {"set"}},
      {{"/SHOW"}, {"show"}},
      {{"-show", "-set"}, {"set"}},
      {{"-set", "-stop"}, {"stop"}},
      {{"/RunSrv", "-show"}, {"RunSrv"}},
      {{"-stoptimeout:5"}, {}},
      {{"-setx"}, {}},
  };
  for (const Case& c : cases) {
    DispatchOf(c.args);
    // The whole vector is compared, so a second action running after the expected one would fail
    // too.
    EXPECT_EQ(g_ran, c.ran) << c.args[0];
  }
}

TEST(App, SettingsAreFilledBeforeTheAction) {
  // The value of /cmdline holds a colon of its own; the split is at the first one, so the path
  // stays whole.
  DispatchOf({"/RunSrv", "/cmdline:c:\\a.exe -x", "/name:mysrv", "/typeNum:272", "/priNum:128"});
  EXPECT_EQ(g_ran, std::vector<std::string>{"RunSrv"});
  EXPECT_EQ(g_settings.programPath, "vigil.exe");
  EXPECT_EQ(g_settings.cmdLine, "c:\\a.exe -x");
  EXPECT_EQ(g_settings.srvName, "mysrv");
  EXPECT_EQ(g_settings.srvType, 272u);
  EXPECT_EQ(g_settings.priorityClass, 128u);
}

TEST(App, SettingsActionsComeAfterTheOthers) {
  const auto of = [](std::vector<std::string> args) {
    args.insert(args.begin(), "vigil.exe");
    return ParseOf(args);
  };
  // The choice among the original actions is as it always was.
  EXPECT_EQ(CSrvApp::SelectAction(of({"-set"})), CSrvApp::Action::kNone);
  EXPECT_EQ(CSrvApp::SelectSettingsAction(of({"-set"})), CSrvApp::Action::kSet);
  EXPECT_EQ(CSrvApp::SelectSettingsAction(of({"-show", "-set"})), CSrvApp::Action::kSet);
  EXPECT_EQ(CSrvApp::SelectSettingsAction(of({"/SHOW"})), CSrvApp::Action::kShow);
  EXPECT_EQ(CSrvApp::SelectSettingsAction(of({"-shows"})), CSrvApp::Action::kNone);
  // Without the Windows program's actions, -set does nothing.
  CSrvApp::setAction = nullptr;
  DispatchOf({"-set"});
  EXPECT_TRUE(g_ran.empty());
  // The pointer is static and outlives the test; left null, a later "-set" case would record
  // nothing. The check above is an EXPECT, which does not leave the function, so this line is
  // reached even when it fails.
  CSrvApp::setAction = &CSrvApp::_SetSrv;
}

TEST(App, LifecycleHelp) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-hx"}, {"/HX", "-add"}, {"-add", "-hx", "-stoptimeout:bad"}}) {
    // The last case also has a bad -stoptimeout value. Help must be chosen before the lifecycle
    // values are read, or Dispatch would throw here.
    EXPECT_EQ(DispatchOf(args), LifecycleHelpText()) << args[0];
    EXPECT_TRUE(g_ran.empty());
  }
  // -h wins over -hx: the usage screen as it always was.
  EXPECT_EQ(DispatchOf({"-hx", "-h"}), CSrvApp::UsageText());
}

TEST(App, LifecycleOptionsAreReadBeforeTheAction) {
  DispatchOf({"-add", "/cmdline:a.exe", "-stoptimeout:2500", "-restart:always", "-exitcode"});
  EXPECT_EQ(g_ran, std::vector<std::string>{"add"});
  EXPECT_EQ(g_settings.lifecycle.stopTimeoutMs, 2500u);
  EXPECT_EQ(g_settings.lifecycle.restart, RestartMode::kAlways);
  EXPECT_TRUE(g_settings.lifecycle.exitCode);
  // The raw arguments are kept as given, program name included, besides the values parsed from
  // them.
  EXPECT_EQ(g_settings.arguments,
            (std::vector<std::string>{"vigil.exe", "-add", "/cmdline:a.exe", "-stoptimeout:2500",
                                      "-restart:always", "-exitcode"}));
}

TEST(App, BadLifecycleValueStopsBeforeAnyAction) {
  for (const char* action : {"-add", "-set", "/RunSrv"}) {
    std::string report;
    // RunGuarded catches what DispatchOf lets through and turns the exception number into the exit
    // code.
    const int code = RunGuarded([&] { DispatchOf({action, "/name:x", "-restart:sometimes"}); }, report);
    EXPECT_EQ(code, 13) << action;
    EXPECT_EQ(report,
              "\n[APPLICATION ERROR] 13 :: CSrvApp::Dispatch() - bad value of -restart: \"sometimes\"\n"
              "  expected: never, onfailure or always\n"
              "  nothing was changed; run with \"-hx\" for the options.")
        << action;
    // DispatchOf emptied the record before dispatching, so an empty one means this run threw ahead
    // of any action.
    EXPECT_TRUE(g_ran.empty()) << action;
  }
}

// CSrvApp::Exp is also an Orin::orExp, so RunGuarded must pick out the derived type first to keep
// the two headings apart. Standard exceptions give -2 and anything else -3. The texts are compared
// byte for byte, so a message and its expectation change together.
TEST(App, HandlerReports) {
  struct Case {
    std::function<void()> body;
    int code;
    std::string report;
  } cases[] = {
      {[] {}, 0, ""},
      {[] { throw CSrvApp::Exp(4, msg::NotExist(msg::kStartSrv, "mysrv")); }, 4,
       "\n[APPLICATION ERROR] 4 :: CSrvApp::_StartSrv() - service dose not exist.\n"
       "  servcie name = mysrv"},
      {[] { throw CSrvApp::Exp(12, msg::kNotStartedBySystem); }, 12,
       "\n[APPLICATION ERROR] 12 :: this service can only start by Windows System.\n"
       "for more infomation, please run this program with \"-h\" option."},
      {[] { throw Orin::CSem::Exp(1, msg::kSemaphoreFailed); }, 1,
       "\n[INTERNEL ERROR] 1 :: Orin::CSem::CSem() - failed create semaphore"},
      {[] { throw Orin::orExp(77, "plain"); }, 77, "\n[INTERNEL ERROR] 77 :: plain"},
      {[] { throw std::length_error("too long"); }, -2, "\n[SYSTEM ERROR] :: too long"},
      {[] { throw 5; }, -3, "\n[UNKNOWN ERROR] :: unknown error occured"},
  };
  for (const Case& c : cases) {
    // The preset text proves that the report is overwritten even when the body succeeds, where it
    // must end up empty.
    std::string report = "stale";
    EXPECT_EQ(RunGuarded(c.body, report), c.code);
    EXPECT_EQ(report, c.report);
  }
  std::string report;
  // The number 0xFFFFFFFE becomes -2 as an int, the same code a standard exception gets, so only
  // the report's heading tells the two apart.
  EXPECT_EQ(RunGuarded([] { throw CSrvApp::Exp(0xFFFFFFFEu, "x"); }, report), -2);
  EXPECT_EQ(report, "\n[APPLICATION ERROR] 4294967294 :: x");  // unsigned decimal
}

TEST(App, ExceptionsCarryNumberAndMessage) {
  const CSrvApp::Exp e(7, "line1\nline2");
  const Orin::orExp& base = e;
  EXPECT_EQ(base.number, 7u);
  EXPECT_EQ(base.Message(), "line1\nline2");
  // This copy is sliced down to the base class, so the message has to be held by the Orin::orExp
  // part to survive.
  Orin::orExp copy = e;
  EXPECT_EQ(copy.Message(), "line1\nline2");
}

}  // namespace
