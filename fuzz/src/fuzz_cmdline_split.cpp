// vigil's model of the C runtime's command-line splitting against a second,
// independent reading of the documented rules, on any line: blanks (space,
// tab) separate arguments outside quotes; 2n backslashes before a quote give
// n backslashes and the quote opens or closes a quoted part, 2n+1 give n and
// a literal quote; a doubled quote inside a quoted part is one literal quote;
// other backslashes are literal. The program name ends at the first blank
// outside quotes and takes no escapes. With GBK, a lead byte and the byte
// after it are one character. Input: a mode byte (bit 0: GBK), then the line.
#include <string>
#include <vector>

#include "command_line.hpp"
#include "fuzz_support.hpp"

namespace {

std::vector<std::string> reference_split(const std::string &line, bool gbk) {
    std::vector<std::string> args;
    const std::size_t n = line.size();
    auto lead = [&](std::size_t i) { return gbk && IsGbkLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < n; };
    auto blank = [](char c) { return c == ' ' || c == '\t'; };

    std::size_t i = 0;
    std::string program;
    bool quoted = false;
    for (; i < n; ++i) {
        if (lead(i)) {
            program.append(line, i, 2);
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (blank(line[i]) && !quoted) {
            break;
        } else {
            program += line[i];
        }
    }
    args.push_back(program);

    std::string arg;
    bool have = false, in_quotes = false;
    std::size_t slashes = 0;
    for (; i < n; ++i) {
        const char c = line[i];
        if (c == '\\' && !lead(i)) {
            ++slashes;
            have = true;
            continue;
        }
        if (c == '"') {
            arg.append(slashes / 2, '\\');
            const bool escaped = slashes % 2 == 1;
            slashes = 0;
            have = true;
            if (escaped) {
                arg += '"';
            } else if (in_quotes && i + 1 < n && line[i + 1] == '"') {
                arg += '"';
                ++i;
            } else {
                in_quotes = !in_quotes;
            }
            continue;
        }
        arg.append(slashes, '\\');
        slashes = 0;
        if (lead(i)) {
            arg.append(line, i, 2);
            ++i;
            have = true;
        } else if (blank(c) && !in_quotes) {
            if (have) args.push_back(arg);
            arg.clear();
            have = false;
        } else {
            arg += c;
            have = true;
        }
    }
    arg.append(slashes, '\\');
    if (have) args.push_back(arg);
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const bool gbk = (in.byte() & 1) != 0;
    // The runtime sees the line up to its first zero byte.
    const std::string line = in.field(0);
    FUZZ_CHECK(SplitCommandLine(line, gbk ? &IsGbkLeadByte : nullptr) == reference_split(line, gbk));
    return 0;
}
