/*
 * Composes the multi-line texts for failed service actions. A text from a builder opens with an
 * action label and a short reason, followed by indented detail lines. Builders that are given an
 * error code finish with ErrorBlock, so number and description come last. The functions keep no
 * state: the caller looks up the description and passes it in, and gets a new string back.
 */
#include "messages.hpp"


namespace msg {

// A const at namespace scope is local to its file by default; the extern declarations in
// messages.hpp, included above, are what let other files link to these arrays.
const char kAlreadyRunning[] = "service already running";
const char kAlreadyStopped[] = "service already stoped";
const char kNotStartedBySystem[] =
    "this service can only start by Windows System.\n"
    "for more infomation, please run this program with \"-h\" option.";
const char kSemaphoreFailed[] = "Orin::CSem::CSem() - failed create semaphore";

// Labels that open a message. NotExist, OpenFailed, NotVigil and QueryFailed take theirs from the
// caller, so one builder serves several actions.
const char kInstallSrv[] = "CSrvApp::_InstallSrv()";
const char kRemoveSrv[] = "CSrvApp::_RemoveSrv()";
const char kStartSrv[] = "CSrvApp::_StartSrv()";
const char kStopSrv[] = "CSrvApp::_StopSrv()";
const char kSetSrv[] = "CSrvApp::_SetSrv()";
const char kShowSrv[] = "CSrvApp::_ShowSrv()";

// The code is printed as unsigned decimal: 0x80070005 shows as 2147942405. No line feed follows
// the text, so the block has to stay last.
std::string ErrorBlock(std::uint32_t code, const std::string& text) {
  return "  error number = " + std::to_string(code) + "\n" + "  error description = " + text;
}

std::string InstallExists(const std::string& name) {
  // The std::string around the label is needed: an array plus a literal would add two pointers,
  // which does not compile.
  return std::string(kInstallSrv) + " - the service already exist.\n" + "  service name = " + name;
}

std::string NotExist(const char* action, const std::string& name) {
  return std::string(action) + " - service dose not exist.\n" + "  servcie name = " + name;
}

std::string InstallFailed(std::uint32_t code, const std::string& text) {
  return std::string(kInstallSrv) + " - error create service\n" + ErrorBlock(code, text);
}

std::string OpenFailed(const char* action, const std::string& name, std::uint32_t code,
                       const std::string& text) {
  return std::string(action) + " - unable open the service.\n" + "  service name = " + name +
         "\n" + ErrorBlock(code, text);
}

std::string StopFailed(const std::string& name, std::uint32_t code, const std::string& text) {
  return std::string(kStopSrv) + " - unable stop the service.\n" + "  service name = " + name +
         "\n" + ErrorBlock(code, text);
}

std::string StartFailed(const std::string& name, std::uint32_t code, const std::string& text) {
  return std::string(kStartSrv) + " - unable start the service.\n" + "  service name = " + name +
         "\n" + ErrorBlock(code, text);
}

std::string BadOption(const std::string& reason) {
  // The wording says nothing was changed, so it fits only errors raised before a service is
  // touched.
  return "CSrvApp::Dispatch() - " + reason + "\n  nothing was changed; run with \"-hx\" for the options.";
}

std::string NotVigil(const char* action, const std::string& name, const std::string& reason) {
  // The full stop after the reason is added here; pass the reason without one.
  return std::string(action) + " - " + reason + ".\n" + "  service name = " + name;
}

std::string QueryFailed(const char* action, const std::string& name, std::uint32_t code,
                        const std::string& text) {
  return std::string(action) + " - unable read the service's configuration.\n" +
         "  service name = " + name + "\n" + ErrorBlock(code, text);
}

std::string ChangeFailed(const std::string& name, std::uint32_t code, const std::string& text) {
  return std::string(kSetSrv) + " - unable change the service.\n" + "  service name = " + name +
         "\n" + ErrorBlock(code, text);
}

std::string RemoveFailed(std::uint32_t code, const std::string& text) {
  return std::string(kRemoveSrv) + " - cannt remove service\n" + ErrorBlock(code, text);
}

}  // namespace msg
