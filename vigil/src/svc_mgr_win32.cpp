/*
 * Carries out service control manager requests through the ANSI Win32 calls. A CSvcMgr is opened
 * first; its handle then serves to look up, create or delete services, and a service that is
 * opened or created comes back as a shared CSvc owning its own handle. Failed Win32 calls leave
 * their code in lastError, from which ErrorText makes the message. Apart from Open, a success does
 * not clear that code, so it means something only right after a failure.
 */
#include "svc_mgr.hpp"

#include "errors.hpp"

namespace Orin {

// Runs when the last CSvcRef lets go, so the handle stays valid as long as one reference is held.
CSvc::~CSvc() {
  if (handle_ != nullptr) ::CloseServiceHandle(handle_);
}

bool CSvc::StartSrv(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  // The pointers borrow from args, which stays unchanged until the call below has returned.
  for (const std::string& a : args) pointers.push_back(a.c_str());
  // Success means that the start was accepted, not that the service is running yet; QueryState
  // tells how far it has come.
  if (::StartServiceA(handle_, static_cast<DWORD>(pointers.size()),
                      pointers.empty() ? nullptr : pointers.data())) {
    return true;
  }
  lastError = ::GetLastError();
  return false;
}

bool CSvc::Control(DWORD code, SERVICE_STATUS* status) {
  // ControlService must have somewhere to write the status, so a caller who passes none gets this
  // local one.
  SERVICE_STATUS own{};
  if (::ControlService(handle_, code, status != nullptr ? status : &own)) return true;
  lastError = ::GetLastError();
  return false;
}

bool CSvc::SetDescription(const std::string& text) {
  SERVICE_DESCRIPTIONA description{};
  // The structure wants a non-const pointer, but the call only reads the text.
  description.lpDescription = const_cast<char*>(text.c_str());
  if (::ChangeServiceConfig2A(handle_, SERVICE_CONFIG_DESCRIPTION, &description)) return true;
  lastError = ::GetLastError();
  return false;
}

bool CSvc::QueryState(DWORD& state) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (::QueryServiceStatusEx(handle_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                             sizeof(status), &needed)) {
    state = status.dwCurrentState;
    return true;
  }
  lastError = ::GetLastError();
  return false;
}

bool CSvc::QueryBinaryPath(std::string& path) {
  // The first call passes no buffer and is expected to fail, leaving the required size in needed.
  // If it fails for another reason, needed stays 0 and the error code is passed on.
  DWORD needed = 0;
  ::QueryServiceConfigA(handle_, nullptr, 0, &needed);
  // The configuration with its strings; a command line is at most 32767 characters.
  if (needed == 0 || needed > 256 * 1024) {
    lastError = ::GetLastError();
    return false;
  }
  // The strings lie in the same block behind the structure, so sizeof(QUERY_SERVICE_CONFIGA) would
  // be too small. The path is copied out before the block is freed.
  std::vector<unsigned char> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!::QueryServiceConfigA(handle_, config, needed, &needed)) {
    lastError = ::GetLastError();
    return false;
  }
  path = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "";
  return true;
}

bool CSvc::ChangeBinaryPath(const std::string& path) {
  // SERVICE_NO_CHANGE and null pointers keep the stored values; an empty string instead of null
  // would count as a new value.
  if (::ChangeServiceConfigA(handle_, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                             path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    return true;
  }
  lastError = ::GetLastError();
  return false;
}

std::string CSvc::ErrorText() const { return SysErrorText(lastError); }

bool CSvcMgr::Open(const std::string& machine, const std::string& database, DWORD access) {
  machine_ = machine;
  database_ = database;
  // A fresh cell is taken before opening, so copies of this object keep the handle they already
  // share. After a failed open the cell exists but holds null, and HasCell is still true.
  cell_.Renew();
  *cell_.Slot() = ::OpenSCManagerA(machine.empty() ? nullptr : machine.c_str(),
                                   database.empty() ? nullptr : database.c_str(), access);
  if (cell_.Get() != nullptr) {
    lastError = 0;
    return true;
  }
  lastError = ::GetLastError();
  return false;
}

// False covers every failure, including a service that denies READ_CONTROL; lastError tells that
// apart from a missing one.
bool CSvcMgr::Exists(const std::string& name) {
  if (!cell_.HasCell()) return false;
  SC_HANDLE h = ::OpenServiceA(cell_.Get(), name.c_str(), READ_CONTROL);
  if (h == nullptr) {
    lastError = ::GetLastError();
    return false;
  }
  ::CloseServiceHandle(h);
  return true;
}

CSvcRef CSvcMgr::OpenService(const std::string& name, DWORD access) {
  if (!cell_.HasCell()) return CSvcRef();
  SC_HANDLE h = ::OpenServiceA(cell_.Get(), name.c_str(), access);
  if (h == nullptr) {
    lastError = ::GetLastError();
    return CSvcRef();
  }
  return CSvcRef(new CSvc(h, name));
}

CSvcRef CSvcMgr::CreateService(const std::string& name, const std::string& displayName,
                               DWORD access, DWORD type, DWORD startType, DWORD errorControl,
                               const std::string& commandLine, const std::string& loadGroup,
                               const std::string& dependencies, const char* account,
                               const std::string& password) {
  if (!cell_.HasCell()) return CSvcRef();
  // c_str() adds just one zero, so the separators and the rest of the double-zero ending must be
  // inside dependencies. An empty loadGroup means no group.
  SC_HANDLE h = ::CreateServiceA(cell_.Get(), name.c_str(), displayName.c_str(), access, type,
                                 startType, errorControl, commandLine.c_str(), loadGroup.c_str(),
                                 nullptr, dependencies.c_str(), account, password.c_str());
  if (h == nullptr) {
    lastError = ::GetLastError();
    return CSvcRef();
  }
  return CSvcRef(new CSvc(h, name));
}

bool CSvcMgr::DeleteService(const std::string& name) {
  // Without a cell Get returns null, so this call fails and records the error, which makes a
  // HasCell check unnecessary.
  SC_HANDLE h = ::OpenServiceA(cell_.Get(), name.c_str(), DELETE);
  if (h == nullptr) {
    lastError = ::GetLastError();
    return false;
  }
  const BOOL deleted = ::DeleteService(h);
  // The code is read before CloseServiceHandle, which could overwrite it. Windows only marks the
  // service here; it goes once it has stopped and its open handles are closed.
  if (!deleted) lastError = ::GetLastError();
  ::CloseServiceHandle(h);
  return deleted != FALSE;
}

std::string CSvcMgr::ErrorText() const { return SysErrorText(lastError); }

}  // namespace Orin
