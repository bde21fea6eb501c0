/*
 * Wraps registry keys and uses them to read the service load-order groups. Opening, creating and
 * connecting follow one pattern: close the old key, renew the cell, call Windows, then record the
 * result in lastError and open_. GetGroupList goes from the local or remote root through SubKey to
 * ReadMultiString, which relies on QueryValue for the raw bytes.
 */
#include "orin_text.hpp"
#include "svc_mgr.hpp"

namespace Orin {

bool CRegKeyRef::OpenKey(HKEY root, const std::string& path, REGSAM access) {
  if (open_) Close();
  cell_.Renew();
  access_ = access;
  lastError = ::RegOpenKeyExA(root, path.c_str(), 0, access, cell_.Slot());
  open_ = lastError == ERROR_SUCCESS;
  // A failed open leaves a null handle in the slot, in step with open_ being false.
  if (!open_) *cell_.Slot() = nullptr;
  return open_;
}

bool CRegKeyRef::CreateKey(HKEY root, const std::string& path, REGSAM access, DWORD options,
                           SECURITY_ATTRIBUTES* security) {
  if (open_) Close();
  cell_.Renew();
  access_ = access;
  lastError = ::RegCreateKeyExA(root, path.c_str(), 0, nullptr, options, access, security,
                                cell_.Slot(), nullptr);
  open_ = lastError == ERROR_SUCCESS;
  if (!open_) *cell_.Slot() = nullptr;
  return open_;
}

bool CRegKeyRef::Connect(const std::string& machine, HKEY root, REGSAM access) {
  if (open_) Close();
  cell_.Renew();
  access_ = access;
  // An empty machine name is passed as null, which Windows takes as the local computer.
  lastError = ::RegConnectRegistryA(machine.empty() ? nullptr : machine.c_str(), root, cell_.Slot());
  open_ = lastError == ERROR_SUCCESS;
  if (!open_) *cell_.Slot() = nullptr;
  return open_;
}

void CRegKeyRef::Close() {
  // Returning early keeps the lastError of a failed open; closing an open key replaces it with
  // kClosed.
  if (!open_) return;
  cell_.Renew();
  access_ = 0;
  open_ = false;
  lastError = kClosed;
}

CRegKeyRef CRegKeyRef::SubKey(const std::string& path, REGSAM access, DWORD options,
                              SECURITY_ATTRIBUTES* security) const {
  CRegKeyRef sub;
  // Creates the key if it is absent. On failure the returned object is simply not open, and the
  // error is in its own lastError, not in the parent's.
  if (open_) sub.CreateKey(cell_.Get(), path, access, options, security);
  return sub;
}

bool CRegKeyRef::QueryValue(const std::string& name, std::vector<unsigned char>& data, DWORD& type) {
  if (!open_) return false;
  DWORD size = 0;
  // The first call, without a buffer, only asks for the size. If the value grows before the second
  // call, that one fails and its code goes to lastError.
  LONG r = ::RegQueryValueExA(cell_.Get(), name.c_str(), nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) {
    lastError = r;
    return false;
  }
  data.assign(size, 0);
  r = ::RegQueryValueExA(cell_.Get(), name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(),
                         &size);
  if (r != ERROR_SUCCESS) {
    lastError = r;
    return false;
  }
  // Trims to the byte count the second call returned, which may be smaller.
  data.resize(size);
  return true;
}

bool CRegKeyRef::ReadMultiString(const std::string& name, std::vector<std::string>& list) {
  if (!open_) return false;
  std::vector<unsigned char> data;
  DWORD type = REG_NONE;
  if (!QueryValue(name, data, type)) return false;
  if (type != REG_MULTI_SZ) {
    lastError = kNotMultiString;
    return false;
  }
  // The caller's list is replaced only here, so it stays as it was on failure.
  list = ParseMultiString(std::string(data.begin(), data.end()));
  return true;
}

bool CSvcMgr::GetGroupList(std::vector<std::string>& groups) {
  if (!cell_.HasCell()) return false;
  CRegKeyRef root;
  const bool rootOpen = machine_.empty() ? root.OpenKey(HKEY_LOCAL_MACHINE, "", KEY_READ)
                                         : root.Connect(machine_, HKEY_LOCAL_MACHINE, KEY_READ);
  if (!rootOpen) return false;
  CRegKeyRef order = root.SubKey("SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder",
                                 KEY_ALL_ACCESS, REG_OPTION_NON_VOLATILE, nullptr);
  // Needs no check of order first: a key that is not open makes this return false.
  return order.ReadMultiString("List", groups);
}

}  // namespace Orin
