// The driver's .def files against the header: for each entry point, the C
// file names it plainly and the __stdcall file decorates it with the bytes of
// arguments the i686 ABI gives its prototype. Those are the names the engine's
// references resolve to when it is linked, in either convention.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "phonic_ubox.h"

namespace {

// Bytes one argument takes on the i686 stack: every address and intptr_t is
// 4 bytes there, other values are rounded up to 4.
template <class T>
constexpr int i686_bytes() {
    if constexpr (std::is_pointer_v<T> || std::is_same_v<T, intptr_t>)
        return 4;
    else
        return static_cast<int>((sizeof(T) + 3) / 4 * 4);
}
template <class R, class... A>
constexpr int stdcall_bytes(R(PHONIC_UBOX_CALL *)(A...)) {
    return (0 + ... + i686_bytes<A>());
}

struct Entry {
    int ordinal;
    const char *role;
    int bytes;  // from the prototype
};
#define ENTRY(n, role) Entry{n, role, stdcall_bytes(&phonic_ubox_##n)}
const Entry kEntries[] = {
    ENTRY(1, "open"),           ENTRY(2, "close"),       ENTRY(6, "start recording"),
    ENTRY(8, "stop recording"), ENTRY(13, "read volume"), ENTRY(14, "voltage reports on"),
    ENTRY(15, "voltage reports off"), ENTRY(17, "dial"),  ENTRY(21, "gain control"),
    ENTRY(24, "read serial"),   ENTRY(27, "set volume"),
};
#undef ENTRY

// One EXPORTS line: "name[@bytes] @ordinal [NONAME]".
struct DefLine {
    std::string name;
    int bytes = -1;  // -1: undecorated
    int ordinal = -1;
    bool noname = false;
};
struct DefFile {
    std::string library;
    std::vector<DefLine> exports;
    std::string error;
};

DefFile read_def(const char *path) {
    DefFile def;
    std::ifstream in(path);
    if (!in) {
        def.error = std::string("cannot open ") + path;
        return def;
    }
    std::string line;
    bool in_exports = false;
    while (std::getline(in, line)) {
        if (const auto semi = line.find(';'); semi != std::string::npos) line.erase(semi);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "LIBRARY") {
            words >> def.library;
        } else if (first == "EXPORTS") {
            in_exports = true;
        } else if (in_exports) {
            DefLine e;
            const auto at = first.find('@');
            e.name = first.substr(0, at);
            if (at != std::string::npos) e.bytes = std::stoi(first.substr(at + 1));
            std::string ord, flag;
            words >> ord >> flag;
            if (ord.size() < 2 || ord[0] != '@') {
                def.error = "no ordinal: " + line;
                return def;
            }
            e.ordinal = std::stoi(ord.substr(1));
            e.noname = flag == "NONAME";
            def.exports.push_back(e);
        }
    }
    return def;
}

const DefLine *find_ordinal(const DefFile &def, int ordinal) {
    for (const auto &e : def.exports)
        if (e.ordinal == ordinal) return &e;
    return nullptr;
}

struct Convention {
    const char *name;
    const char *path;
    bool decorated;
};
const Convention kConventions[] = {
    {"C", PHONIC_UBOX_DEF_C, false},
    {"STDCALL", PHONIC_UBOX_DEF_STDCALL, true},
};

void PrintTo(const Convention &c, std::ostream *os) { *os << c.name; }

class DefFiles : public ::testing::TestWithParam<Convention> {};

TEST_P(DefFiles, EveryEntryPointByOrdinalUnderItsLinkerName) {
    const Convention &c = GetParam();
    const DefFile def = read_def(c.path);
    ASSERT_EQ(def.error, "");
    EXPECT_EQ(def.library, "phonic_ubox.dll");
    EXPECT_EQ(def.exports.size(), std::size(kEntries)) << "entry points beyond the header's";
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(std::string(e.role) + ", ordinal " + std::to_string(e.ordinal));
        const DefLine *line = find_ordinal(def, e.ordinal);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->name, "phonic_ubox_" + std::to_string(e.ordinal));
        EXPECT_EQ(line->bytes, c.decorated ? e.bytes : -1);
        EXPECT_TRUE(line->noname) << "the driver DLL names no entry point";
    }
}

INSTANTIATE_TEST_SUITE_P(Conventions, DefFiles, ::testing::ValuesIn(kConventions),
                         [](const auto &info) { return std::string(info.param.name); });

// The rule above, on prototypes whose i686 sizes are known without it.
TEST(StdcallBytes, FollowTheI686ArgumentSizes) {
    using NoArgs = int32_t (*)();
    using Mixed = int32_t (*)(int32_t, const char *, unsigned char *, intptr_t, int8_t);
    EXPECT_EQ(stdcall_bytes(NoArgs{}), 0);
    EXPECT_EQ(stdcall_bytes(Mixed{}), 4 + 4 + 4 + 4 + 4);
}

}  // namespace
