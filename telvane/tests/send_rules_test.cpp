// Cutting texts into parts and the destination number rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "send.hpp"
#include "test_text.hpp"

namespace telvane {
namespace {

using test::repeat;

// Checks the rules applied to a message before it is sent: first_part says how many bytes of a
// text go into the first part, is_wide decides which limit applies, and apply_number_rules edits
// the destination in its buffer. The tables hold values on both sides of each limit. No modem is
// involved.
const std::string kNi = "\xc4\xe3";  // a GB2312 character (2 units)

// A narrow text is cut at 138 bytes, a wide one at 69 characters, and the result is in bytes
// either way. With 60 letters and 20 wide characters, 69 characters are the 60 letters plus 9 wide
// ones, 60 + 18 = 78 bytes. A lone lead byte makes a text wide too, so 137 letters and \xc4 give
// 69 although 138 bytes would fit.
TEST(Cutting, FirstPartTable) {
    struct {
        const char *name;
        std::string text;
        std::size_t first;
    } cases[] = {
        {"empty", "", 0},
        {"short narrow", "Hello", 5},
        {"138 narrow bytes whole", std::string(138, 'a'), 138},
        {"139 narrow bytes", std::string(139, 'a'), 138},
        {"200 narrow bytes", std::string(200, 'a'), 138},
        {"69 wide characters whole", repeat(kNi, 69), 138},
        {"70 wide characters", repeat(kNi, 70), 138},
        {"100 wide characters", repeat(kNi, 100), 138},
        {"mixed: ASCII counts 2 in a wide text", std::string(60, 'a') + repeat(kNi, 20), 60 + 18},
        {"mixed 69 characters whole", std::string(68, 'a') + kNi, 70},
        {"mixed 70 characters", std::string(69, 'a') + kNi, 69},
        {"wide by a dangling lead byte", std::string(137, 'a') + "\xc4", 69},
        {"lead byte last, taken alone", std::string(68, 'a') + "\xc4\xe3\xc4", 70},
        {"1005 narrow bytes", std::string(1005, 'z'), 138},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(first_part(c.text.data(), c.text.size()), c.first) << c.name;
    }
}

TEST(Cutting, WideMeansAByteOfA1OrAbove) {
    EXPECT_FALSE(is_wide("Hello", 5));
    // These bytes are above ASCII yet below A1, so the text still counts as narrow.
    EXPECT_FALSE(is_wide("\x80\xa0", 2));
    EXPECT_TRUE(is_wide("a\xa1", 2));
    EXPECT_TRUE(is_wide(kNi.data(), kNi.size()));
}

// In these rows the wide flag changes only the form of the prefix, "86" instead of "+86". Numbers
// starting with 86 pass with 13 digits and are refused with 4, 12 or 14. A refused number stays as
// it was.
TEST(NumberRules, Table) {
    struct {
        const char *in;
        bool wide;
        NumberRule rule;
        const char *out;
    } cases[] = {
        {"13912345678", false, NumberRule::prefixed, "+8613912345678"},
        {"13912345678", true, NumberRule::prefixed, "8613912345678"},
        {"139123456789", true, NumberRule::prefixed, "86139123456789"},
        {"1391234567", false, NumberRule::unchanged, "1391234567"},
        {"8613912345678", true, NumberRule::unchanged, "8613912345678"},
        {"8613912345678", false, NumberRule::unchanged, "8613912345678"},
        {"861391234567", true, NumberRule::refused, "861391234567"},
        {"86139123456789", false, NumberRule::refused, "86139123456789"},
        {"8613", false, NumberRule::refused, "8613"},
        {"10086", true, NumberRule::unchanged, "10086"},
        {"15912345678", true, NumberRule::unchanged, "15912345678"},
        {"+8613912345678", false, NumberRule::unchanged, "+8613912345678"},
        {"", false, NumberRule::unchanged, ""},
    };
    for (const auto &c : cases) {
        // The prefix is added in place, so the buffer needs spare room: 11 digits become 14
        // characters with "+86", plus the terminator.
        char buf[64] = {};
        std::strcpy(buf, c.in);
        EXPECT_EQ(apply_number_rules(buf, c.wide), c.rule) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

}  // namespace
}  // namespace telvane
