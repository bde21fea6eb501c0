// Thin wrappers of the service control manager, one opened service and a
// registry key. Each records the error code of its last failed call in
// lastError and reports failure by false or an empty reference.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared_cell.hpp"

namespace Orin {

struct CloseScHandle {
  void operator()(SC_HANDLE h) const { ::CloseServiceHandle(h); }
};
struct CloseRegKey {
  void operator()(HKEY h) const { ::RegCloseKey(h); }
};

class CSvc {
 public:
  CSvc(SC_HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~CSvc();
  CSvc(const CSvc&) = delete;
  CSvc& operator=(const CSvc&) = delete;

  bool StartSrv(const std::vector<std::string>& args);
  bool Control(DWORD code, SERVICE_STATUS* status = nullptr);
  bool SetDescription(const std::string& text);
  bool QueryState(DWORD& state);
  // The command line the service manager runs for the service.
  bool QueryBinaryPath(std::string& path);
  // Replaces only that command line.
  bool ChangeBinaryPath(const std::string& path);
  std::string ErrorText() const;
  const std::string& Name() const { return name_; }

  DWORD lastError = 0;

 private:
  SC_HANDLE handle_;
  std::string name_;
};

using CSvcRef = SharedRef<CSvc>;

class CSvcMgr {
 public:
  bool Open(const std::string& machine, const std::string& database, DWORD access);
  bool Exists(const std::string& name);
  CSvcRef OpenService(const std::string& name, DWORD access);
  // account may be null (LocalSystem); dependencies is a double-zero-ended list.
  CSvcRef CreateService(const std::string& name, const std::string& displayName, DWORD access,
                        DWORD type, DWORD startType, DWORD errorControl,
                        const std::string& commandLine, const std::string& loadGroup,
                        const std::string& dependencies, const char* account,
                        const std::string& password);
  bool DeleteService(const std::string& name);
  std::string ErrorText() const;
  bool GetGroupList(std::vector<std::string>& groups);

  DWORD lastError = 0;

 private:
  SharedCell<SC_HANDLE, CloseScHandle> cell_;
  std::string machine_;
  std::string database_;
};

class CRegKeyRef {
 public:
  static constexpr LONG kClosed = 100000;
  static constexpr LONG kNotMultiString = 100001;

  bool OpenKey(HKEY root, const std::string& path, REGSAM access);
  bool CreateKey(HKEY root, const std::string& path, REGSAM access, DWORD options,
                 SECURITY_ATTRIBUTES* security);
  bool Connect(const std::string& machine, HKEY root, REGSAM access);
  void Close();
  CRegKeyRef SubKey(const std::string& path, REGSAM access, DWORD options,
                    SECURITY_ATTRIBUTES* security) const;
  bool QueryValue(const std::string& name, std::vector<unsigned char>& data, DWORD& type);
  bool ReadMultiString(const std::string& name, std::vector<std::string>& list);

  bool IsOpen() const { return open_; }
  REGSAM Access() const { return access_; }
  HKEY Handle() const { return cell_.Get(); }
  long Users() const { return cell_.Users(); }

  LONG lastError = 0;

 private:
  SharedCell<HKEY, CloseRegKey> cell_;
  REGSAM access_ = 0;
  bool open_ = false;
};

}  // namespace Orin
