// The application front: banner, usage, the dispatcher that runs at most one
// action, and the top-level handler that turns a failure into a report on
// standard error and an exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "errors.hpp"
#include "thread.hpp"

namespace Orin {
class CCmdArgs;
}

constexpr std::uint32_t VIGIL_VERSION = 0x01000003;

class CSrvApp {
 public:
  class Exp : public Orin::orExp {
   public:
    using orExp::orExp;
  };

  // Starts the configured program and waits for it; its end stops the service.
  class CCmdThread : public Orin::CThread {
   protected:
    std::int32_t Run() override;
    void OnExit() override;
  };

  enum class Action { kNone, kInstall, kRemove, kStart, kStop, kListGrp, kRunSrv, kSet, kShow };

  void ShowBanner();
  void Dispatch(int argc, const char* const* argv);
  void ShowUsage();

  // Pure parts of the dispatcher, kept apart so they can be checked alone.
  static bool WantsUsage(const Orin::CCmdArgs& args);
  static bool WantsLifecycleHelp(const Orin::CCmdArgs& args);
  static Action SelectAction(const Orin::CCmdArgs& args);
  // -set or -show, when SelectAction found no other action.
  static Action SelectSettingsAction(const Orin::CCmdArgs& args);
  static std::string BannerText();
  static std::string UsageText();

  void _InstallSrv();
  void _RemoveSrv();
  void _StartSrv();
  void _StopSrv();
  void _ListGrp();
  void _RunSrv();
  void _SetSrv();
  void _ShowSrv();

  // -set and -show are reached through these, which the Windows program
  // fills in, so that the dispatcher links without the service-manager code
  // behind them; left empty, the two actions do nothing.
  using ActionFn = void (CSrvApp::*)();
  static ActionFn setAction;
  static ActionFn showAction;
};

// The command thread of a service run; set for the lifetime of the program by
// the entry point (null when none exists).
extern CSrvApp::CCmdThread* g_cmdThread;

// Runs body; on a failure puts the report into report and returns its exit
// code (the number, -2 for a standard library failure, -3 for anything else).
int RunGuarded(const std::function<void()>& body, std::string& report);

// Standard output carries only banner, usage and the group listing.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);
