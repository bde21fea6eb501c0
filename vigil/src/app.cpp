/*
 * Turns a command line into at most one action, and failures into a report text and a number.
 * Dispatch parses the arguments, answers the two help requests at once, and otherwise fills
 * g_settings, checks the lifecycle options and calls the chosen action method. The actions take no
 * parameters: they read g_settings, so it must be complete before they run. They signal failure by
 * throwing, and RunGuarded is the boundary that catches what its body throws. Console text goes
 * through one helper that flushes after each write.
 */
#include "app.hpp"

#include <cstdio>
#include <exception>

#include "cmd_args.hpp"
#include "lifecycle.hpp"
#include "messages.hpp"
#include "settings.hpp"

CSrvApp::CCmdThread* g_cmdThread = nullptr;

namespace {

const char kRule[] = "=======================================================================\n";

// Each entry carries its own line end, because UsageText joins them with nothing in between.
const char* const kUsageLines[] = {
    "Run any program as a Service\n",
    "\n",
    "USAGE: vigil <Action> <Options>\n",
    kRule,
    "Actions:\n",
    "  -add      - Add a Service.\n",
    "  -remove   - Remove a Service.\n",
    "  -start    - Start a Service.\n",
    "  -stop     - Stop a Service.\n",
    "  -listgrp  - List all service load order groups on local system.\n",
    "  -h        - this screen\n",
    kRule,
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
    kRule,
    "Examples:\n",
    "  vigil /add /cmdline:\"c:\\tools\\myapp.exe -arg1 -arg2\" /name:\"mysrv\"\n",
    "\n",
};

// Writes by length, so a null character inside the text does not cut it short. The flush happens
// even for empty text, which pushes out anything already buffered on the stream.
void Write(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void WriteOut(const std::string& text) { Write(stdout, text); }
void WriteErr(const std::string& text) { Write(stderr, text); }

std::string CSrvApp::BannerText() {
  std::string text = "\n";
  text += kRule;
  text += "  Vigil Ver ";
  // The version is packed into 32 bits as fields of 8, 8, 4 and 12 bits. For example, 0x01023004
  // prints as 1.2.3.4. The third part can therefore not exceed 15, nor the last 4095.
  text += std::to_string((VIGIL_VERSION >> 24) & 0xFF) + ".";
  text += std::to_string((VIGIL_VERSION >> 16) & 0xFF) + ".";
  text += std::to_string((VIGIL_VERSION >> 12) & 0xF) + ".";
  text += std::to_string(VIGIL_VERSION & 0xFFF) + "\n";
  text += kRule;
  return text;
}

std::string CSrvApp::UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += line;
  return text;
}

void CSrvApp::ShowBanner() { WriteOut(BannerText()); }

void CSrvApp::ShowUsage() { WriteOut(UsageText()); }

// A negative result from the find calls means the option is absent. A command line without options
// counts as a request for help, so Dispatch never reaches an action with nothing to go on.
bool CSrvApp::WantsUsage(const Orin::CCmdArgs& args) {
  return args.Find("h", 0) >= 0 || args.FindExact("?", 0) >= 0 || args.optionCount == 0;
}

bool CSrvApp::WantsLifecycleHelp(const Orin::CCmdArgs& args) { return args.Find("hx", 0) >= 0; }

// The order of the tests decides, not the order on the command line: with both -remove and -add
// given, -add wins and -remove is ignored. kNone is not yet a failure, as Dispatch then tries
// SelectSettingsAction.
CSrvApp::Action CSrvApp::SelectAction(const Orin::CCmdArgs& args) {
  if (args.Find("add", 0) >= 0) return Action::kInstall;
  if (args.Find("remove", 0) >= 0) return Action::kRemove;
  if (args.Find("start", 0) >= 0) return Action::kStart;
  if (args.Find("stop", 0) >= 0) return Action::kStop;
  if (args.Find("listgrp", 0) >= 0) return Action::kListGrp;
  if (args.FindExact("RunSrv", 0) >= 0) return Action::kRunSrv;
  return Action::kNone;
}

// Dispatch asks here only after SelectAction has found nothing, so -set given together with -start
// starts the service and changes no settings.
CSrvApp::Action CSrvApp::SelectSettingsAction(const Orin::CCmdArgs& args) {
  if (args.Find("set", 0) >= 0) return Action::kSet;
  if (args.Find("show", 0) >= 0) return Action::kShow;
  return Action::kNone;
}

// Both stay null until other code assigns them. While they are null, Dispatch accepts -set and
// -show but does nothing and raises no error, so a program using these actions must assign them
// before calling Dispatch.
CSrvApp::ActionFn CSrvApp::setAction = nullptr;
CSrvApp::ActionFn CSrvApp::showAction = nullptr;

void CSrvApp::Dispatch(int argc, const char* const* argv) {
  Orin::CCmdArgs args;
  args.Parse(argc, argv, "-/", ":=");
  // Help comes before any settings are read, so a bad option value next to -h still shows the
  // usage screen instead of error 13. The usage screen also wins over -hx when both are given.
  if (WantsUsage(args)) {
    ShowUsage();
    return;
  }
  if (WantsLifecycleHelp(args)) {
    WriteOut(LifecycleHelpText());
    return;
  }
  g_settings.programPath = args.ProgramName();
  ReadSettings(args, g_settings);
  // Checked before any action, so a bad value changes nothing.
  std::string error;
  if (!ReadLifecycle(args, g_settings.lifecycle, error)) throw Exp(13, msg::BadOption(error));
  // Keeps the options as they were typed, for _SetSrv to apply to the installed command line. The
  // entries are appended, so a second Dispatch in the same process would add to those of the
  // first.
  for (const Orin::ArgEntry& e : args.entries) g_settings.arguments.push_back(e.raw);
  Action action = SelectAction(args);
  if (action == Action::kNone) action = SelectSettingsAction(args);
  switch (action) {
    case Action::kInstall: _InstallSrv(); break;
    case Action::kRemove: _RemoveSrv(); break;
    case Action::kStart: _StartSrv(); break;
    case Action::kStop: _StopSrv(); break;
    case Action::kListGrp: _ListGrp(); break;
    case Action::kRunSrv: _RunSrv(); break;
    case Action::kSet: if (setAction != nullptr) (this->*setAction)(); break;
    case Action::kShow: if (showAction != nullptr) (this->*showAction)(); break;
    // Options without a known action end here quietly: Dispatch returns normally, and RunGuarded
    // would count that as success.
    case Action::kNone: break;
  }
}

// Runs the body and lets no exception out of it. Success gives 0 and an empty report; the report
// is cleared first so that text from an earlier call cannot be taken for a new failure. The text
// is only returned, not printed, which leaves the caller to choose where it goes.
int RunGuarded(const std::function<void()>& body, std::string& report) {
  report.clear();
  try {
    body();
    return 0;
  } catch (const CSrvApp::Exp& e) {
    report = "\n[APPLICATION ERROR] " + std::to_string(e.number) + " :: " + e.Message();
    // The number serves as both text and result: Exp(4, ...) from _RemoveSrv returns 4, and its
    // report starts with "[APPLICATION ERROR] 4 ::" after an empty line.
    return static_cast<int>(e.number);
  } catch (const Orin::orExp& e) {
    report = "\n[INTERNEL ERROR] " + std::to_string(e.number) + " :: " + e.Message();
    return static_cast<int>(e.number);
  } catch (const std::exception& e) {
    report = std::string("\n[SYSTEM ERROR] :: ") + e.what();
    // Standard exceptions carry no number of their own, so they share -2, and anything else thrown
    // gets -3. Being negative, these stay apart from the positive numbers the actions throw.
    return -2;
  } catch (...) {
    report = "\n[UNKNOWN ERROR] :: unknown error occured";
    return -3;
  }
}
