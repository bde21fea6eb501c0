// The installed command line checked against the real C runtime splitting:
// a child is started with it, and the arguments it received are compared.
#include <gtest/gtest.h>

#include <windows.h>

#include "command_line.hpp"
#include "console_text.hpp"
#include "kivo_test/hex.hpp"
#include "settings.hpp"
#include "tricky_values.hpp"

namespace {

std::string ProbePath() {
  char self[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  return path.substr(0, path.find_last_of('\\') + 1) + "vigil_argv_probe.exe";
}

std::string Hex(const std::string& text) { return kivo_test::hexOf(text); }

// Runs commandLine (no application name, as the service runtime does) and
// returns the child's output lines.
std::vector<std::string> RunProbe(const std::string& commandLine) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  const BOOL created = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
  ::CloseHandle(writeEnd);
  std::string output;
  if (created) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      output.append(buffer, got);
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
  }
  ::CloseHandle(readEnd);
  EXPECT_TRUE(created) << commandLine;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = output.find('\n', start)) != std::string::npos; start = at + 1) {
    std::string l = output.substr(start, at - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST(ArgvRoundTrip, CodePageIsGbk) {
  // The cases below are chosen for code page 936, which the test runner sets.
  EXPECT_EQ(::GetACP(), 936u);
  EXPECT_TRUE(AnsiLeadByte(0x81));
  EXPECT_FALSE(AnsiLeadByte(0x5C));
}

TEST(ArgvRoundTrip, InstalledCommandLineThroughTheRealSplitting) {
  for (const std::string& v : kTrickyValues) {
    SrvSettings s;
    s.programPath = ProbePath();
    s.cmdLine = v;
    s.srvName = "name " + v;
    s.srvType = 272;
    s.priorityClass = 128;
    const std::string commandLine = InstalledCommandLine(s, &AnsiLeadByte);
    const std::vector<std::string> expected = {
        Hex(s.programPath),       Hex("/RunSrv"),       Hex("/cmdline:" + s.cmdLine),
        Hex("/name:" + s.srvName), Hex("/typeNum:272"), Hex("/priNum:128")};
    EXPECT_EQ(RunProbe(commandLine), expected) << commandLine;
    // Our own splitting agrees with the runtime's.
    EXPECT_EQ(SplitCommandLine(commandLine, &AnsiLeadByte),
              (std::vector<std::string>{s.programPath, "/RunSrv", "/cmdline:" + s.cmdLine,
                                        "/name:" + s.srvName, "/typeNum:272", "/priNum:128"}));
  }
}

TEST(ArgvRoundTrip, OwnSplittingMatchesTheRuntimeOnAwkwardLines) {
  const std::vector<std::string> tails = {
      "a b", "\"a b\" c", "a\\\\b", "a\\\"b", "a\\\\\"b c\"", "\"a\"\"b\"", "\"\"", "\"a b",
      "a\\", "x\"y z\"w", "\\\\\\\"", "\"\\\\\"", "\t a \t",
      "\x81\\\" x\"", "\"\x81\\\" y",
      // (Invalid pairs such as 0x81 0x22 are lost before any splitting: the
      // system keeps command lines as UTF-16.)
  };
  for (const std::string& tail : tails) {
    const std::string commandLine = "\"" + ProbePath() + "\" " + tail;
    std::vector<std::string> expected;
    for (const std::string& a : SplitCommandLine(commandLine, &AnsiLeadByte)) expected.push_back(Hex(a));
    EXPECT_EQ(RunProbe(commandLine), expected) << tail;
  }
}

}  // namespace
