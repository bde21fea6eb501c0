// vigil: installs, removes, starts and stops services that run any program,
// lists the load-order groups, and, started by the service control manager,
// runs the configured program.
#include "app.hpp"
#include "console_text.hpp"

int main(int argc, char** argv) {
  UseBinaryStdStreams();
  CSrvApp::setAction = &CSrvApp::_SetSrv;
  CSrvApp::showAction = &CSrvApp::_ShowSrv;
  std::string report;
  const int code = RunGuarded(
      [&] {
        // Made first, inside the handler, so a semaphore failure is reported
        // like any other internal error (exit code 1).
        CSrvApp::CCmdThread cmdThread;
        struct Publish {
          explicit Publish(CSrvApp::CCmdThread* t) { g_cmdThread = t; }
          ~Publish() { g_cmdThread = nullptr; }
        } publish(&cmdThread);

        CSrvApp app;
        app.ShowBanner();
        app.Dispatch(argc, argv);
      },
      report);
  if (!report.empty()) WriteErr(report);
  return code;
}
