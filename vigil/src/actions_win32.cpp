// The console actions: add, remove, start, stop, the lifecycle settings
// (set, show) and the group listing. Each
// makes its own connection to the local service control manager, released
// on return and during unwinding.
#include "app.hpp"
#include "command_line.hpp"
#include "console_text.hpp"
#include "messages.hpp"
#include "settings.hpp"
#include "svc_mgr.hpp"

namespace {

// Used by Connect for every action, so -listgrp and -show ask for the same full access as -add,
// although they only read.
constexpr DWORD kManagerAccess = SC_MANAGER_ALL_ACCESS;
const char kDatabase[] = "ServicesActive";

Orin::CSvcMgr Connect() {
  Orin::CSvcMgr manager;
  // Not examined: without a connection the next call fails and is reported.
  manager.Open("", kDatabase, kManagerAccess);
  return manager;
}

}  // namespace

// Dispatch has filled g_settings before any action runs. An action returns normally on success and
// throws Exp on failure, and RunGuarded hands the Exp number back as its result, so changing a
// number here changes what callers see.
void CSrvApp::_InstallSrv() {
  Orin::CSvcMgr manager = Connect();
  const SrvSettings& s = g_settings;
  if (manager.Exists(s.srvName)) throw Exp(3, msg::InstallExists(s.srvName));

  // The Exists check above only gives the common case its own message. A service created by
  // someone else between the two calls makes this call fail, and that ends as error 7 instead of
  // 3. An empty account is passed as a null pointer, not as an empty name, to get the default
  // account.
  Orin::CSvcRef service = manager.CreateService(
      s.srvName, s.dispName, SERVICE_ALL_ACCESS, s.srvType, s.startType, s.errorControl,
      InstalledCommandLine(s, &AnsiLeadByte), s.loadGroup, DependencyList(s.dependencies),
      s.account.empty() ? nullptr : s.account.c_str(), s.accountPassword);
  if (!service) throw Exp(7, msg::InstallFailed(manager.lastError, manager.ErrorText()));

  // A refused description leaves the service installed without one.
  service->SetDescription(s.description);
}

void CSrvApp::_RemoveSrv() {
  Orin::CSvcMgr manager = Connect();
  const std::string& name = g_settings.srvName;
  if (!manager.Exists(name)) throw Exp(4, msg::NotExist(msg::kRemoveSrv, name));
  // Nothing here stops a running service. The service manager then only marks it for deletion and
  // drops it once it has stopped and the open handles to it are closed.
  if (!manager.DeleteService(name)) {
    throw Exp(11, msg::RemoveFailed(manager.lastError, manager.ErrorText()));
  }
}

void CSrvApp::_StartSrv() {
  Orin::CSvcMgr manager = Connect();
  const std::string& name = g_settings.srvName;
  if (!manager.Exists(name)) throw Exp(4, msg::NotExist(msg::kStartSrv, name));

  Orin::CSvcRef service = manager.OpenService(name, SERVICE_START | SERVICE_QUERY_STATUS);
  if (!service) {
    throw Exp(8, msg::OpenFailed(msg::kStartSrv, name, manager.lastError, manager.ErrorText()));
  }
  DWORD state = 0;
  // Only a confirmed running state ends here with error 5. If the query fails, or the service is
  // still starting, the start request goes out anyway and a refusal is reported as error 10.
  if (service->QueryState(state) && state == SERVICE_RUNNING) throw Exp(5, msg::kAlreadyRunning);
  if (!service->StartSrv({})) {
    // The error is read from the object whose call failed: the manager for opening, the service
    // for starting.
    throw Exp(10, msg::StartFailed(name, service->lastError, service->ErrorText()));
  }
}

void CSrvApp::_StopSrv() {
  Orin::CSvcMgr manager = Connect();
  const std::string& name = g_settings.srvName;
  if (!manager.Exists(name)) throw Exp(4, msg::NotExist(msg::kStopSrv, name));

  Orin::CSvcRef service = manager.OpenService(name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) {
    throw Exp(8, msg::OpenFailed(msg::kStopSrv, name, manager.lastError, manager.ErrorText()));
  }
  DWORD state = 0;
  // Mirrors the check in _StartSrv: a service that is already stopping is not caught here, so it
  // gets the request and a refusal becomes error 9. The action does no waiting of its own for the
  // stopped state.
  if (service->QueryState(state) && state == SERVICE_STOPPED) throw Exp(6, msg::kAlreadyStopped);
  if (!service->Control(SERVICE_CONTROL_STOP)) {
    throw Exp(9, msg::StopFailed(name, service->lastError, service->ErrorText()));
  }
}

void CSrvApp::_ListGrp() {
  Orin::CSvcMgr manager = Connect();
  std::vector<std::string> groups;
  // Silent by design: any failure leaves only the empty line.
  manager.GetGroupList(groups);
  // The text is collected first and written in one go. Groups A and B give an empty line, then A
  // and B on a line each.
  std::string text = "\n";
  for (const std::string& g : groups) text += g + "\n";
  WriteOut(text);
}

namespace {

// The installed command line of a service this program runs, for -set and -show.
Orin::CSvcRef OpenForConfig(Orin::CSvcMgr& manager, const char* action, const std::string& name,
                            DWORD access, std::string& binaryPath) {
  // Fails in three steps, each with its own number: 4 when the service does not exist, 8 when it
  // cannot be opened, 15 when its command line cannot be read. The access passed in must include
  // SERVICE_QUERY_CONFIG, or that last step is refused.
  if (!manager.Exists(name)) throw CSrvApp::Exp(4, msg::NotExist(action, name));
  Orin::CSvcRef service = manager.OpenService(name, access);
  if (!service) {
    throw CSrvApp::Exp(8, msg::OpenFailed(action, name, manager.lastError, manager.ErrorText()));
  }
  if (!service->QueryBinaryPath(binaryPath)) {
    throw CSrvApp::Exp(15, msg::QueryFailed(action, name, service->lastError, service->ErrorText()));
  }
  return service;
}

}  // namespace

void CSrvApp::_SetSrv() {
  Orin::CSvcMgr manager = Connect();
  const std::string& name = g_settings.srvName;
  std::string installed;
  Orin::CSvcRef service =
      OpenForConfig(manager, msg::kSetSrv, name, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG, installed);
  std::string updated, error;
  Lifecycle lifecycle;
  // Works on the text alone, so a command line that is not recognised, or a change that is
  // refused, ends as error 14 with the installed service untouched.
  if (!ChangeLifecycleInCommandLine(installed, g_settings.arguments, &AnsiLeadByte, updated,
                                    lifecycle, error)) {
    throw Exp(14, msg::NotVigil(msg::kSetSrv, name, error));
  }
  // An unchanged command line is not written back. The settings are printed in both cases, but not
  // after a refused write, because the throw leaves before WriteOut.
  if (updated != installed && !service->ChangeBinaryPath(updated)) {
    throw Exp(16, msg::ChangeFailed(name, service->lastError, service->ErrorText()));
  }
  WriteOut(ShowLifecycle(lifecycle));
}

void CSrvApp::_ShowSrv() {
  Orin::CSvcMgr manager = Connect();
  const std::string& name = g_settings.srvName;
  std::string installed;
  // Asks for no right to change the configuration, unlike _SetSrv.
  Orin::CSvcRef service = OpenForConfig(manager, msg::kShowSrv, name, SERVICE_QUERY_CONFIG, installed);
  Lifecycle lifecycle;
  std::string error;
  if (!LifecycleOfCommandLine(installed, &AnsiLeadByte, lifecycle, error)) {
    throw Exp(14, msg::NotVigil(msg::kShowSrv, name, error));
  }
  WriteOut(ShowLifecycle(lifecycle));
}
