// The texts the service-control actions raise. Kept free of Win32 so their
// bytes can be checked.
#pragma once

#include <cstdint>
#include <string>

namespace msg {

// "  error number = N\n  error description = T"
std::string ErrorBlock(std::uint32_t code, const std::string& text);

// The trailing numbers are the exception codes that go with the texts: _RunSrv throws Exp(12,
// kNotStartedBySystem). Keep number and text paired when adding or moving one.
std::string InstallExists(const std::string& name);                               // 3
// The action is printed first and must not be null, since a std::string is built from it.
std::string NotExist(const char* action, const std::string& name);                // 4
// Declared without a size, so sizeof does not work on these arrays outside messages.cpp; use them
// as C strings.
extern const char kAlreadyRunning[];                                              // 5
extern const char kAlreadyStopped[];                                              // 6
// Code and text describe the same error and are both printed as given; nothing checks that they
// match.
std::string InstallFailed(std::uint32_t code, const std::string& text);           // 7
std::string OpenFailed(const char* action, const std::string& name, std::uint32_t code,
                       const std::string& text);                                  // 8
std::string StopFailed(const std::string& name, std::uint32_t code, const std::string& text);   // 9
std::string StartFailed(const std::string& name, std::uint32_t code, const std::string& text);  // 10
std::string RemoveFailed(std::uint32_t code, const std::string& text);            // 11
extern const char kNotStartedBySystem[];                                          // 12
std::string BadOption(const std::string& reason);                                 // 13
std::string NotVigil(const char* action, const std::string& name, const std::string& reason);  // 14
std::string QueryFailed(const char* action, const std::string& name, std::uint32_t code,
                        const std::string& text);                                 // 15
std::string ChangeFailed(const std::string& name, std::uint32_t code, const std::string& text);  // 16
extern const char kSemaphoreFailed[];                                             // CSem::Exp 1

// Labels for the action parameter above. They name the method that failed, so a caller passes its
// own.
extern const char kInstallSrv[];
extern const char kRemoveSrv[];
extern const char kStartSrv[];
extern const char kStopSrv[];
extern const char kSetSrv[];
extern const char kShowSrv[];

}  // namespace msg
