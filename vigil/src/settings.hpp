// Every value of the command line, filled once before an action runs and only
// read afterwards (the service callbacks have no other way to reach them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lifecycle.hpp"

namespace Orin {
class CCmdArgs;
}

struct SrvSettings {
  std::string programPath;
  std::string cmdLine;
  std::string srvName;
  std::string dispName;
  std::string description;
  std::uint32_t srvType = 16;       // SERVICE_WIN32_OWN_PROCESS
  std::uint32_t startType = 2;      // SERVICE_AUTO_START
  std::uint32_t errorControl = 1;   // SERVICE_ERROR_NORMAL
  std::string loadGroup;
  std::vector<std::string> dependencies;
  std::string account;              // empty: LocalSystem
  std::string accountPassword;
  std::uint32_t priorityClass = 32; // NORMAL_PRIORITY_CLASS
  Lifecycle lifecycle;
  std::vector<std::string> arguments;  // as received, program name first; -set applies them anew
};

extern SrvSettings g_settings;

// Reads the options into settings, in the fixed order; a setting changes only
// when its option is present, and an unknown word leaves it as it was.
void ReadSettings(const Orin::CCmdArgs& args, SrvSettings& settings);
