#include "command_line.hpp"

#include <cstdint>

#include "cmd_args.hpp"
#include "settings.hpp"

bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string QuoteArgValue(const std::string& value, LeadByteTest isLead) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, and the quote itself escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
    // A two-byte character goes through as a unit, whatever its second byte.
    if (isLead != nullptr && isLead(static_cast<unsigned char>(c)) && i + 1 < value.size()) {
      out += value[++i];
    }
  }
  // Backslashes before the closing quote would escape it: double them.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string InstalledCommandLine(const SrvSettings& s, LeadByteTest isLead) {
  // A Windows path cannot hold a double quote, so the program path needs no
  // escaping; the program-name rule of the splitting reads it up to the next quote.
  std::string line = "\"" + s.programPath + "\"";
  line += " /RunSrv";
  line += " /cmdline:" + QuoteArgValue(s.cmdLine, isLead);
  line += " /name:" + QuoteArgValue(s.srvName, isLead);
  // The numbers are read back as signed 32-bit values, which stop at
  // 2147483647: a pattern with the top bit set is written as its negative
  // reading so that it comes back whole. Smaller values look as before.
  line += " /typeNum:\"" + std::to_string(static_cast<std::int32_t>(s.srvType)) + "\"";
  line += " /priNum:\"" + std::to_string(static_cast<std::int32_t>(s.priorityClass)) + "\"";
  // Only what differs from the defaults: a service without lifecycle options
  // keeps the line it always had.
  line += LifecycleArgs(s.lifecycle, isLead);
  return line;
}

namespace {

Orin::CCmdArgs ParseArguments(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  Orin::CCmdArgs args;
  args.Parse(static_cast<int>(argv.size()), argv.data(), "-/", ":=");
  return args;
}

// The installed line's settings; false unless it is one of ours.
bool ReadInstalled(const std::string& installed, LeadByteTest isLead, SrvSettings& s,
                   std::string& error) {
  const std::vector<std::string> words = SplitCommandLine(installed, isLead);
  if (words.size() < 2 || words[1] != "/RunSrv") {
    error = "the service does not run vigil";
    return false;
  }
  const Orin::CCmdArgs args = ParseArguments(words);
  s.programPath = words[0];
  ReadSettings(args, s);
  if (!ReadLifecycle(args, s.lifecycle, error)) return false;
  return true;
}

}  // namespace

bool LifecycleOfCommandLine(const std::string& installed, LeadByteTest isLead, Lifecycle& lifecycle,
                            std::string& error) {
  SrvSettings s;
  if (!ReadInstalled(installed, isLead, s, error)) return false;
  lifecycle = s.lifecycle;
  return true;
}

bool ChangeLifecycleInCommandLine(const std::string& installed,
                                  const std::vector<std::string>& arguments, LeadByteTest isLead,
                                  std::string& updated, Lifecycle& lifecycle, std::string& error) {
  SrvSettings s;
  if (!ReadInstalled(installed, isLead, s, error)) return false;
  if (!ReadLifecycle(ParseArguments(arguments), s.lifecycle, error)) return false;
  updated = InstalledCommandLine(s, isLead);
  lifecycle = s.lifecycle;
  return true;
}

std::string DependencyList(const std::vector<std::string>& dependencies) {
  std::string list;
  for (const std::string& d : dependencies) {
    list += d;
    list += '\0';
  }
  if (dependencies.empty()) list += '\0';
  list += '\0';
  return list;
}

std::vector<std::string> SplitCommandLine(const std::string& line, LeadByteTest isLead) {
  std::vector<std::string> args;
  const std::size_t n = line.size();
  std::size_t i = 0;
  auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  // Copies a two-byte character as a unit; true when line[i] began one.
  auto copyDoubleByte = [&](std::string& to) {
    if (isLead == nullptr || !isLead(static_cast<unsigned char>(line[i])) || i + 1 >= n) return false;
    to += line[i];
    to += line[i + 1];
    i += 2;
    return true;
  };

  // Program name: a quoted part runs to the next quote, with no escapes.
  std::string program;
  bool quoted = false;
  while (i < n && (quoted || !blank(i))) {
    if (copyDoubleByte(program)) continue;
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
    ++i;
  }
  args.push_back(program);

  for (;;) {
    while (i < n && blank(i)) ++i;
    if (i >= n) break;
    std::string arg;
    bool inQuotes = false;
    while (i < n && (inQuotes || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < n && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (inQuotes && i + 1 < n && line[i + 1] == '"') {
          // A doubled quote inside quotes stands for one quote.
          arg += '"';
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < n && (inQuotes || !blank(i))) {
          if (!copyDoubleByte(arg)) arg += line[i++];
        }
      }
    }
    args.push_back(arg);
  }
  return args;
}
