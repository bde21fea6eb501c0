#include <gtest/gtest.h>

#include <stdexcept>

#include "app.hpp"
#include "cmd_args.hpp"
#include "messages.hpp"
#include "settings.hpp"

// The actions are Win32 code; here they only record that they ran.
namespace {
std::vector<std::string> g_ran;
}
void CSrvApp::_InstallSrv() { g_ran.push_back("add"); }
void CSrvApp::_RemoveSrv() { g_ran.push_back("remove"); }
void CSrvApp::_StartSrv() { g_ran.push_back("start"); }
void CSrvApp::_StopSrv() { g_ran.push_back("stop"); }
void CSrvApp::_ListGrp() { g_ran.push_back("listgrp"); }
void CSrvApp::_RunSrv() { g_ran.push_back("RunSrv"); }

namespace {

std::string DispatchOf(std::vector<std::string> args) {
  args.insert(args.begin(), "vigil.exe");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  g_ran.clear();
  g_settings = SrvSettings();
  testing::internal::CaptureStdout();
  CSrvApp().Dispatch(static_cast<int>(argv.size()), argv.data());
  return testing::internal::GetCapturedStdout();
}

TEST(App, BannerBytes) {
  EXPECT_EQ(CSrvApp::BannerText(),
            "\n"
            "=======================================================================\n"
            "  Vigil Ver 1.0.0.3\n"
            "=======================================================================\n");
  testing::internal::CaptureStdout();
  CSrvApp().ShowBanner();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), CSrvApp::BannerText());
}

TEST(App, UsageHas59LinesByteForByte) {
  // Every line as the user sees it; a slip inside a line of the same length
  // would otherwise go unnoticed.
  const char* const expected[] = {
      "Run any program as a Service\n",
      "\n",
      "USAGE: vigil <Action> <Options>\n",
      "=======================================================================\n",
      "Actions:\n",
      "  -add      - Add a Service.\n",
      "  -remove   - Remove a Service.\n",
      "  -start    - Start a Service.\n",
      "  -stop     - Stop a Service.\n",
      "  -listgrp  - List all service load order groups on local system.\n",
      "  -h        - this screen\n",
      "=======================================================================\n",
      "Options:\n",
      "  -cmdline   - when the service start, witch program you want to run.\n",
      "  -name      - the service name.\n",
      "  -dispname  - service's display name in service manager\n",
      "  -desc      - service's description in service manager\n",
      "                 DEFAULT: none\n",
      "  -type      - service type, can be:\n",
      "                 FileSystemDriver\n",
      "                 KernelDriver\n",
      "                 OwnProcess (DEFAULT)\n",
      "                 ShareProcess\n",
      "                 InteractiveProcess\n",
      "               NOTE: set this option incorrectly may endanger your system!\n",
      "  -starttype - service start type, can be:\n",
      "                 SystemStart\n",
      "                 BootStart\n",
      "                 AutoStart (DEFAULT)\n",
      "                 DemandStart\n",
      "                 Disabled\n",
      "               NOTE: set this option incorrectly may endanger your system!\n",
      "  -errctl    - service error control policy, can be:\n",
      "                 ErrorIgnore\n",
      "                 ErrorNormal (DEFAULT)\n",
      "                 ErrorSevere\n",
      "                 ErrorCritical\n",
      "               NOTE: set this option incorrectly may endanger your system!\n",
      "  -group     - specify service load order group\n",
      "                 DEFAULT: none\n",
      "  -depen     - names of services or load ordering groups that the system\n",
      "               must start before this service, delimited by '/'\n",
      "                 DEFAULT: none\n",
      "  -user      - specifies the name of the account under which the service\n",
      "               should run.\n",
      "                 DEFAULT: LocalSystem\n",
      "  -pass      - contains the password to the account name\n",
      "                 DEFAULT: none\n",
      "  -priority  - priority of the program you want to run, can be:\n",
      "                 Idle\n",
      "                 BelowNormal\n",
      "                 Normal (DEFAULT)\n",
      "                 AboveNormal\n",
      "                 High\n",
      "                 RealTime\n",
      "=======================================================================\n",
      "Examples:\n",
      "  vigil /add /cmdline:\"c:\\tools\\myapp.exe -arg1 -arg2\" /name:\"mysrv\"\n",
      "\n",
  };
  const std::string usage = CSrvApp::UsageText();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', start)) {
    lines.push_back(usage.substr(start, at + 1 - start));
    start = at + 1;
  }
  EXPECT_EQ(start, usage.size()) << "text ends with a line feed";
  ASSERT_EQ(lines.size(), 59u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(usage.size(), 2338u);
  EXPECT_EQ(usage.find('\r'), std::string::npos);
}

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
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    if (c.usage) {
      EXPECT_EQ(out, CSrvApp::UsageText()) << label;
      EXPECT_TRUE(g_ran.empty()) << label;
      EXPECT_TRUE(g_settings.programPath.empty()) << label;  // nothing else happens
    } else {
      EXPECT_EQ(out, "") << label;
    }
  }
}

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
  };
  for (const Case& c : cases) {
    DispatchOf(c.args);
    EXPECT_EQ(g_ran, c.ran) << c.args[0];
  }
}

TEST(App, SettingsAreFilledBeforeTheAction) {
  DispatchOf({"/RunSrv", "/cmdline:c:\\a.exe -x", "/name:mysrv", "/typeNum:272", "/priNum:128"});
  EXPECT_EQ(g_ran, std::vector<std::string>{"RunSrv"});
  EXPECT_EQ(g_settings.programPath, "vigil.exe");
  EXPECT_EQ(g_settings.cmdLine, "c:\\a.exe -x");
  EXPECT_EQ(g_settings.srvName, "mysrv");
  EXPECT_EQ(g_settings.srvType, 272u);
  EXPECT_EQ(g_settings.priorityClass, 128u);
}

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
    std::string report = "stale";
    EXPECT_EQ(RunGuarded(c.body, report), c.code);
    EXPECT_EQ(report, c.report);
  }
  std::string report;
  EXPECT_EQ(RunGuarded([] { throw CSrvApp::Exp(0xFFFFFFFEu, "x"); }, report), -2);
  EXPECT_EQ(report, "\n[APPLICATION ERROR] 4294967294 :: x");  // unsigned decimal
}

TEST(App, ExceptionsCarryNumberAndMessage) {
  const CSrvApp::Exp e(7, "line1\nline2");
  const Orin::orExp& base = e;
  EXPECT_EQ(base.number, 7u);
  EXPECT_EQ(base.Message(), "line1\nline2");
  Orin::orExp copy = e;
  EXPECT_EQ(copy.Message(), "line1\nline2");
}

}  // namespace
