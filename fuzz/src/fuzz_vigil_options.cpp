// vigil's option parser, its settings and the choice of the usage text or
// an action, compared with a plain reading of the rules. The input is the
// argument vector, arguments separated by zero bytes (the first is the
// program's name).
#include <cstdint>
#include <string>
#include <vector>

#include "app.hpp"
#include "cmd_args.hpp"
#include "fuzz_support.hpp"
#include "settings.hpp"

namespace {

// Bounds the entry list, because each lookup below walks it again for many names. Once 64
// arguments are read, the rest of the input is ignored.
constexpr std::size_t kMaxArgs = 64;

// Folds A to Z only, by hand, so the locale has no say and bytes above 0x7F compare as they are.
std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The defaults describe a plain argument: not an option, with empty name and value. The program's
// name gets such an entry too, which keeps indexes equal to argument positions.
struct Entry {
    bool option = false;
    std::string name, value;
};

// A lone "-" still counts as an option, with an empty name, since substr(1) on a one-character
// string is valid and yields "".
Entry split(const std::string &raw) {
    Entry e;
    if (raw.empty() || (raw[0] != '-' && raw[0] != '/')) return e;
    e.option = true;
    // The search starts after the prefix and stops at the first separator of either kind, so later
    // ones stay in the value: "/a=b:c" gives name "a" and value "b:c".
    std::size_t at = raw.find_first_of(":=", 1);
    e.name = raw.substr(1, at == std::string::npos ? std::string::npos : at - 1);
    if (at != std::string::npos) e.value = raw.substr(at + 1);
    return e;
}

// Index of the k-th entry with the name, or -1.
int find(const std::vector<Entry> &entries, const std::string &name, int k, bool exact) {
    // Plain arguments and a bare "-" all have empty names, so without this line an empty name
    // would match them.
    if (name.empty()) return -1;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::string &n = entries[i].name;
        if (exact ? n == name : lower(n) == lower(name)) {
            // k counts down on each match: with k = 1 the first match is passed over and the
            // second one's index is returned.
            if (k-- == 0) return static_cast<int>(i);
        }
    }
    return -1;
}

struct Word {
    const char *text;
    std::uint32_t value;
};

// Compares without regard to case. An unlisted word leaves the setting as it was, so the default
// survives.
template <std::size_t N>
void word(const std::string &value, const Word (&words)[N], std::uint32_t &setting) {
    for (const Word &w : words)
        if (lower(value) == lower(w.text)) {
            setting = w.value;
            return;
        }
}

// A decimal number when the text is nothing else: sign, then 1 to 9 digits.
bool plain_decimal(const std::string &v, std::int32_t &out) {
    std::size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    // Nine digits at most keeps n within 999999999, so neither the multiplication nor the negation
    // can overflow 32 bits.
    if (v.size() == i || v.size() - i > 9) return false;
    std::int32_t n = 0;
    for (std::size_t j = i; j < v.size(); ++j) {
        if (v[j] < '0' || v[j] > '9') return false;
        n = n * 10 + (v[j] - '0');
    }
    out = v[0] == '-' ? -n : n;
    return true;
}

// Reads a numeric option the way the rules say; false when the value is not
// a plain decimal, whose reading is the implementation's to choose.
bool number(const std::vector<Entry> &e, const char *name, std::uint32_t &setting) {
    // The name must match in case here, unlike the options taking words. An absent option returns
    // true and keeps the default.
    int i = find(e, name, 0, true);
    if (i < 0) return true;
    const std::string &v = e[static_cast<std::size_t>(i)].value;
    std::int32_t n = 0;
    bool digit = false;
    for (char c : v) digit = digit || (c >= '0' && c <= '9');
    // A value without a single digit, empty or "abc", reads as 0. Something mixed like "12x" goes
    // on to plain_decimal and is reported as unknown.
    if (!digit) {
        setting = 0;
        return true;
    }
    if (!plain_decimal(v, n)) return false;
    // Negative numbers wrap modulo 2^32: "-1" becomes 4294967295.
    setting = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    // Even empty input yields one argument, because args[0] is read below as the program's name.
    std::vector<std::string> args;
    while (args.size() < kMaxArgs && (in.left() > 0 || args.empty())) args.push_back(in.field(0));
    // These pointers refer to the strings in args, which must not change from here on.
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());

    Orin::CCmdArgs parsed;
    FUZZ_CHECK(parsed.Parse(static_cast<int>(argv.size()), argv.data(), "-/", ":="));
    FUZZ_CHECK(parsed.entries.size() == args.size());
    FUZZ_CHECK(parsed.ProgramName() == args[0]);

    std::vector<Entry> ref;
    int options = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        ref.push_back(i == 0 ? Entry{} : split(args[i]));
        const Orin::ArgEntry &e = parsed.entries[i];
        FUZZ_CHECK(e.raw == args[i]);
        if (i == 0) continue;
        // Counts by prefix alone, so nameless options are included.
        options += ref[i].option ? 1 : 0;
        FUZZ_CHECK(e.name == ref[i].name && e.value == ref[i].value);
    }
    FUZZ_CHECK(parsed.optionCount == options);

    // Lookups: the names the program asks for, and names from the input.
    std::vector<std::string> names = {"h", "?", "add", "remove", "start", "stop", "listgrp", "RunSrv",
                                      "cmdline", "name", "dispname", "desc", "type", "typeNum", "starttype",
                                      "errctl", "group", "depen", "user", "pass", "priority", "priNum", ""};
    // Takes at most seven names from the input; plain arguments contribute empty ones, which must
    // find nothing.
    for (std::size_t i = 1; i < ref.size() && i < 8; ++i) names.push_back(ref[i].name);
    for (const std::string &n : names) {
        // Three rounds cover repeated options and also asking past the last match, where -1 and an
        // empty value are expected.
        for (int k = 0; k < 3; ++k) {
            int i = find(ref, n, k, false), x = find(ref, n, k, true);
            FUZZ_CHECK(parsed.Find(n, k) == i);
            FUZZ_CHECK(parsed.FindExact(n, k) == x);
            FUZZ_CHECK(parsed.Value(n, k) == (i < 0 ? "" : ref[static_cast<std::size_t>(i)].value));
            FUZZ_CHECK(parsed.ValueExact(n, k) == (x < 0 ? "" : ref[static_cast<std::size_t>(x)].value));
        }
    }

    // Usage, then the first action present.
    bool usage = find(ref, "h", 0, false) >= 0 || find(ref, "?", 0, true) >= 0 || options == 0;
    FUZZ_CHECK(CSrvApp::WantsUsage(parsed) == usage);
    CSrvApp::Action action = CSrvApp::Action::kNone;
    const std::pair<const char *, CSrvApp::Action> actions[] = {
        {"add", CSrvApp::Action::kInstall}, {"remove", CSrvApp::Action::kRemove},
        {"start", CSrvApp::Action::kStart}, {"stop", CSrvApp::Action::kStop},
        {"listgrp", CSrvApp::Action::kListGrp}};
    // The table's order decides, not the command line's: "-stop -add" selects kInstall.
    for (const auto &a : actions)
        if (action == CSrvApp::Action::kNone && find(ref, a.first, 0, false) >= 0) action = a.second;
    // Considered only when no other action matched, and case counts: "-runsrv" selects nothing.
    if (action == CSrvApp::Action::kNone && find(ref, "RunSrv", 0, true) >= 0) action = CSrvApp::Action::kRunSrv;
    FUZZ_CHECK(CSrvApp::SelectAction(parsed) == action);

    // The settings, from the defaults.
    SrvSettings got;
    ReadSettings(parsed, got);
    // Starts from the same defaults as got, so a setting no option touches must come out
    // unchanged.
    SrvSettings want;
    auto text = [&](const char *name, std::string &setting) {
        // The first occurrence wins, and an option given without a value replaces the default with
        // an empty string.
        int i = find(ref, name, 0, false);
        if (i >= 0) setting = ref[static_cast<std::size_t>(i)].value;
    };
    text("cmdline", want.cmdLine);
    text("name", want.srvName);
    text("dispname", want.dispName);
    text("desc", want.description);
    text("group", want.loadGroup);
    text("user", want.account);
    text("pass", want.accountPassword);
    static const Word types[] = {{"FileSystemDriver", 2}, {"KernelDriver", 1}, {"OwnProcess", 16},
                                 {"ShareProcess", 32}, {"InteractiveProcess", 272}};
    static const Word starts[] = {{"SystemStart", 1}, {"BootStart", 0}, {"AutoStart", 2}, {"DemandStart", 3},
                                  {"Disabled", 4}};
    static const Word errctls[] = {{"ErrorIgnore", 0}, {"ErrorNormal", 1}, {"ErrorSevere", 2},
                                   {"ErrorCritical", 3}};
    static const Word priorities[] = {{"Idle", 64}, {"BelowNormal", 16384}, {"Normal", 32},
                                      {"AboveNormal", 32768}, {"High", 128}, {"RealTime", 256}};
    // Turns false once a numeric option has a value whose reading is left open.
    bool numbers_known = true;
    // Presence alone decides: with "-type:foo -typeNum:2" the unknown word keeps the default and
    // typeNum is never read.
    if (int i = find(ref, "type", 0, false); i >= 0)
        word(ref[static_cast<std::size_t>(i)].value, types, want.srvType);
    else
        numbers_known = number(ref, "typeNum", want.srvType) && numbers_known;
    if (int i = find(ref, "starttype", 0, false); i >= 0)
        word(ref[static_cast<std::size_t>(i)].value, starts, want.startType);
    if (int i = find(ref, "errctl", 0, false); i >= 0)
        word(ref[static_cast<std::size_t>(i)].value, errctls, want.errorControl);
    // Same precedence as type over typeNum. In the else branch number() stands first in the &&, so
    // it runs even if typeNum was already unknown.
    if (int i = find(ref, "priority", 0, false); i >= 0)
        word(ref[static_cast<std::size_t>(i)].value, priorities, want.priorityClass);
    else
        numbers_known = number(ref, "priNum", want.priorityClass) && numbers_known;
    if (int i = find(ref, "depen", 0, false); i >= 0) {
        // Every piece between slashes, empty ones included.
        const std::string &v = ref[static_cast<std::size_t>(i)].value;
        std::size_t start = 0;
        for (std::size_t at; (at = v.find('/', start)) != std::string::npos; start = at + 1)
            want.dependencies.push_back(v.substr(start, at - start));
        // The piece after the last slash is always added: "a//b" gives "a", "", "b", and an empty
        // value gives one empty piece.
        want.dependencies.push_back(v.substr(start));
    }

    // No option sets the program path, so it must stay empty.
    FUZZ_CHECK(got.programPath.empty());
    FUZZ_CHECK(got.cmdLine == want.cmdLine && got.srvName == want.srvName);
    FUZZ_CHECK(got.dispName == want.dispName && got.description == want.description);
    FUZZ_CHECK(got.loadGroup == want.loadGroup && got.account == want.account);
    FUZZ_CHECK(got.accountPassword == want.accountPassword);
    FUZZ_CHECK(got.startType == want.startType && got.errorControl == want.errorControl);
    FUZZ_CHECK(got.dependencies == want.dependencies);
    // One unreadable number skips both comparisons, as the flag does not tell which of the two it
    // was.
    if (numbers_known) FUZZ_CHECK(got.srvType == want.srvType && got.priorityClass == want.priorityClass);
    return 0;
}
