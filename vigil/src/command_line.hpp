// The command line the install action registers, and the standard Windows
// splitting it must survive. Kept free of Win32 so both can be checked.
#pragma once

#include <string>
#include <vector>

struct SrvSettings;
struct Lifecycle;

// Tells whether a byte begins a two-byte character of the ANSI code page
// (GBK lead bytes on the systems we serve). The C runtime's splitting copies
// such a byte and the next one as one character, so a second byte 0x5C is no
// backslash there. Null means a single-byte code page.
using LeadByteTest = bool (*)(unsigned char);

// The argument value between double quotes, escaped so that the standard
// Windows splitting gives back exactly value: quotes and the backslashes
// before them are escaped, and trailing backslashes are doubled. Values
// without quotes and trailing backslashes are written as they are. (A value
// that ends in a lone lead byte cannot come back: the splitting would take
// the closing quote as its second byte.)
std::string QuoteArgValue(const std::string& value, LeadByteTest isLead = nullptr);

// The command line the service control manager runs for an installed service:
// "<programPath>" /RunSrv /cmdline:"..." /name:"..." /typeNum:"N" /priNum:"N".
// The password is never part of it.
std::string InstalledCommandLine(const SrvSettings& settings, LeadByteTest isLead = nullptr);

// The lifecycle settings an installed command line holds. False, with error
// set, when the line is not one this program installed or holds a bad value.
bool LifecycleOfCommandLine(const std::string& installed, LeadByteTest isLead, Lifecycle& lifecycle,
                            std::string& error);

// The installed command line with the lifecycle options in arguments (program
// name first) applied over the ones it holds; everything else stays as it was.
bool ChangeLifecycleInCommandLine(const std::string& installed,
                                  const std::vector<std::string>& arguments, LeadByteTest isLead,
                                  std::string& updated, Lifecycle& lifecycle, std::string& error);

// Each dependency followed by a zero byte, then one more zero byte.
std::string DependencyList(const std::vector<std::string>& dependencies);

// The standard Windows splitting of a command line into arguments (the rules
// the C runtime applies before main), including the program-name rule for
// the first argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine,
                                          LeadByteTest isLead = nullptr);

// GBK's lead bytes, 0x81 to 0xFE.
bool IsGbkLeadByte(unsigned char c);
