// The installed service command line: whatever cmdLine and srvName the add
// action writes into it come back unchanged through the standard Windows
// splitting, the option parser and the settings, together with the service
// type and priority class; and the line starts the service action. Checked
// for a single-byte code page (any bytes) and for GBK, where the C runtime
// takes a lead byte and the next one as one character (valid GBK text only:
// the system keeps command lines in UTF-16, so nothing else survives anyway).
// Input: type and priority (4 bytes each), then program path, command line
// and service name separated by zero bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "app.hpp"
#include "cmd_args.hpp"
#include "fuzz_support.hpp"
#include "command_line.hpp"
#include "settings.hpp"

namespace {

// Every lead byte followed by a second byte of GBK (0x40-0xFE but 0x7F).
bool valid_gbk(const std::string &t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!IsGbkLeadByte(static_cast<unsigned char>(t[i]))) continue;
        if (i + 1 >= t.size()) return false;
        auto trail = static_cast<unsigned char>(t[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

void check(const SrvSettings &s, LeadByteTest isLead) {
    const std::string line = InstalledCommandLine(s, isLead);
    const std::vector<std::string> args = SplitCommandLine(line, isLead);
    const std::vector<std::string> want = {s.programPath,
                                           "/RunSrv",
                                           "/cmdline:" + s.cmdLine,
                                           "/name:" + s.srvName,
                                           "/typeNum:" + std::to_string(static_cast<std::int32_t>(s.srvType)),
                                           "/priNum:" + std::to_string(static_cast<std::int32_t>(s.priorityClass))};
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
    FUZZ_CHECK(back.srvType == s.srvType);
    FUZZ_CHECK(back.priorityClass == s.priorityClass);
}

}  // namespace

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
    check(s, nullptr);
    if (valid_gbk(s.programPath) && valid_gbk(s.cmdLine) && valid_gbk(s.srvName)) check(s, &IsGbkLeadByte);
    return 0;
}
