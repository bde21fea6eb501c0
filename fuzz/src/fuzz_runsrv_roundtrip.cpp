// The installed service command line: whatever cmdLine and srvName the add
// action writes into it come back unchanged through the standard Windows
// splitting, the option parser and the settings, together with the service
// type and priority class; and the line starts the service action.
// Input: type and priority (4 bytes each), then program path, command line
// and service name separated by zero bytes.
#include <string>
#include <vector>

#include "app.hpp"
#include "cmd_args.hpp"
#include "fuzz_support.hpp"
#include "messages.hpp"
#include "settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    SrvSettings s;
    s.srvType = in.u32();
    s.priorityClass = in.u32();
    s.programPath = in.field(0);
    s.cmdLine = in.field(0);
    s.srvName = in.field(0);
    // A Windows path holds no double quote; the program's name is never empty.
    if (s.programPath.empty() || s.programPath.find('"') != std::string::npos) return 0;

    const std::string line = InstalledCommandLine(s);
    const std::vector<std::string> args = SplitCommandLine(line);
    const std::vector<std::string> want = {s.programPath,
                                           "/RunSrv",
                                           "/cmdline:" + s.cmdLine,
                                           "/name:" + s.srvName,
                                           "/typeNum:" + std::to_string(s.srvType),
                                           "/priNum:" + std::to_string(s.priorityClass)};
    FUZZ_CHECK(args == want);

    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    Orin::CCmdArgs parsed;
    FUZZ_CHECK(parsed.Parse(static_cast<int>(argv.size()), argv.data(), "-/", ":="));
    FUZZ_CHECK(!CSrvApp::WantsUsage(parsed));
    FUZZ_CHECK(CSrvApp::SelectAction(parsed) == CSrvApp::Action::kRunSrv);
    SrvSettings back;
    ReadSettings(parsed, back);
    FUZZ_CHECK(back.cmdLine == s.cmdLine);
    FUZZ_CHECK(back.srvName == s.srvName);
    // The numbers are written in unsigned decimal and read back as signed
    // 32-bit values, which stop at 2147483647: only smaller ones survive.
    // Every word and every real flag combination is far below that.
    if (s.srvType <= 0x7FFFFFFFu) FUZZ_CHECK(back.srvType == s.srvType);
    if (s.priorityClass <= 0x7FFFFFFFu) FUZZ_CHECK(back.priorityClass == s.priorityClass);
    return 0;
}
