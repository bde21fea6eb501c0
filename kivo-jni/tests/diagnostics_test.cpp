// The diagnostic natives on the fake JVM: results, array effects, printed
// lines, and stopping at once when a lookup fails.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_jvm.hpp"
#define KIVO_JNI_DECL
#include "natives.h"

using fakejvm::Capture;
using fakejvm::Jvm;

namespace {

// The adjacent literals join into one text without an inner zero byte, so building a std::string
// from it keeps the whole length.
const char kTestText[] =
    "abcdabcd  xxxxxxxxxxxxxxxxxkdkdkdkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk\t"
    "kdkdkkdkdkdkdkdkkdkdkdk\tkdkdkdkdkdkkkkkkkkkkkkkkkkkkkkkkkkkkk xxxxx\t"
    "dddddddddddddddddddddddddddddddddddddddddddddddddd\t\tssssssssssssss";

// Line n (from 0) of a text, without its line feed.
std::string line(const std::string &text, int n)
{
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return "<none>";
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

TEST(Add, WrapsAroundIn32Bits)
{
    // The smallest jint is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // before the minus is applied. The second and third rows cross the limit in either direction.
    struct Case {
        jint a, b, sum;
    } cases[] = {{2, 3, 5},
                 {2147483647, 1, -2147483647 - 1},
                 {-2147483647 - 1, -1, 2147483647},
                 {-1, -1, -2},
                 {0, 0, 0}};
    Jvm jvm;
    for (const Case &c : cases)
        EXPECT_EQ(c.sum, Java_com_qmx_v_cutil_CUtil_add(jvm.env(), nullptr, c.a, c.b))
            << c.a << " + " << c.b;
}

TEST(InitEnv, PrintsTheNativeTypeSizes)
{
    Jvm jvm;
    Capture out(stdout);
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_initEnv(jvm.env(), nullptr));
    // The size of long differs between platforms and is therefore taken from the compiler, while
    // int and char are expected at 4 and 1.
    EXPECT_EQ("JNI local machine C information.........\n"
              "int size=4\n"
              "long size=" + std::to_string(sizeof(long)) + "\n"
              "char size=1\n"
              "........................................\n",
              out.finish());
}

TEST(SharedInteger, SetThenGetFromOtherThreads)
{
    Jvm jvm;
    EXPECT_EQ(7, Java_com_qmx_v_cutil_CUtil_set(jvm.env(), nullptr, 7));
    jint seen = 0;
    // A null environment is enough because the getter works without it. The join makes the other
    // thread's write to seen visible before it is compared.
    std::thread([&] { seen = Java_com_qmx_v_cutil_CUtil_get(nullptr, nullptr); }).join();
    EXPECT_EQ(7, seen);
}

TEST(SharedInteger, ConcurrentWritersAndReadersSeeWholeValues)
{
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int id = 1; id <= 3; ++id) {
        threads.emplace_back([id] {
            for (int i = 0; i < 20000; ++i) {
                // Both halves of the written value are equal, so a mixture of two writes can be
                // recognised. Id 2 at i = 5 gives the half 0x2005 and the value 0x20052005. With
                // ids up to 3 a half stays below 0x4000, so the shift does not reach the sign bit.
                const jint half = (id << 12) | (i & 0xfff);
                Java_com_qmx_v_cutil_CUtil_set(nullptr, nullptr, (half << 16) | half);
            }
        });
        threads.emplace_back([&torn] {
            for (int i = 0; i < 20000; ++i) {
                const auto v = static_cast<uint32_t>(Java_com_qmx_v_cutil_CUtil_get(nullptr, nullptr));
                if ((v >> 16) != (v & 0xffff))
                    torn = true;
            }
        });
    }
    // All six threads have to finish before torn is judged, and the readers hold a reference to
    // it.
    for (auto &t : threads)
        t.join();
    EXPECT_FALSE(torn);
}

TEST(SetBytes2, WritesOnlyWithinTheArray)
{
    // The native writes "efgh" and a zero byte, cut to the array: three bytes become "efg", five
    // take the zero too, and ten keep their last five. The printed text shows the old content up
    // to its first zero. One expected literal is split after \0 because the following digits would
    // otherwise join the octal escape.
    struct Case {
        std::string before, after;
        std::string shown;  // first element and text, as printed
    } cases[] = {
        {"", "", "[][]"},
        {"1", "e", "[1][1]"},
        {"123", "efg", "[1][123]"},
        {"1234", "efgh", "[1][1234]"},
        {"12345", std::string("efgh\0", 5), "[1][12345]"},
        {"0123456789", std::string("efgh\0" "56789", 10), "[0][0123456789]"},
        {std::string("abc\0xyz", 7), std::string("efgh\0yz", 7), "[a][abc]"},
    };
    for (const Case &c : cases) {
        Jvm jvm;
        jbyteArray a = jvm.newBytes(c.before);
        Capture out(stdout);
        EXPECT_EQ(static_cast<jint>(c.before.size()),
                  Java_com_qmx_v_cutil_CUtil_setBytes2(jvm.env(), nullptr, a));
        const std::string printed = out.finish();
        EXPECT_EQ(c.after, jvm.bytesOf(a)) << c.before;
        // The array must have been released by now, whatever its size.
        EXPECT_EQ(0u, jvm.pinned());
        const std::string size = "c setBytes size=" + std::to_string(c.before.size());
        EXPECT_EQ(size, line(printed, 0));
        EXPECT_EQ("]", line(printed, 1).substr(line(printed, 1).size() - 1));
        EXPECT_NE(std::string::npos, line(printed, 1).find("][0]"));
        EXPECT_EQ(size, line(printed, 2));
        const std::string last = line(printed, 3);
        // Only the end of the line is compared, so the wording before the two bracketed values is
        // left open.
        EXPECT_EQ(c.shown, last.substr(last.size() - c.shown.size())) << printed;
        EXPECT_EQ("<none>", line(printed, 5));
    }
}

TEST(SetBytes2, NullArrayThrowsNullPointerException)
{
    Jvm jvm;
    Capture out(stdout);
    // The 0 returned here is also what an empty array gives, so only the pending exception tells
    // the two apart.
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_setBytes2(jvm.env(), nullptr, nullptr));
    EXPECT_EQ("", out.finish());
    EXPECT_EQ("java/lang/NullPointerException", jvm.pending());
}

// Holder classes of several shapes for getBytes.
struct HolderShape {
    const char *name;
    bool hasLength, hasBytes;
    // The signature is used only when hasBytes is set, so the row without ba1 leaves it empty.
    const char *bytesSig;
    jint expectLength;          // ba1Len afterwards (starts at 5)
    bool expectText;            // ba1 holds the test text afterwards
    const char *pending;        // "" when none
    const char *lastErrLine;    // last line on standard error
};

class GetBytes : public ::testing::TestWithParam<HolderShape> {};

TEST_P(GetBytes, FillsOrStops)
{
    const HolderShape &s = GetParam();
    Jvm jvm;
    jclass cls = jvm.defineClass("Holder");
    if (s.hasLength)
        jvm.addField(cls, "ba1Len", "I");
    if (s.hasBytes)
        jvm.addField(cls, "ba1", s.bytesSig);
    jobject h = jvm.newInstance(cls);
    // The 5 differs from the 218 the native stores, so an untouched length can be told from a
    // written one.
    if (s.hasLength)
        jvm.setIntField(h, "ba1Len", 5);
    Capture err(stderr);
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_getBytes(jvm.env(), nullptr, h));
    const std::string printed = err.finish();
    EXPECT_EQ(s.pending, jvm.pending());
    EXPECT_EQ(0, jvm.callsWhilePending());
    if (s.hasLength) {
        // The length is stored before ba1 is looked up, so it is already 218 in the rows where
        // that second lookup fails.
        EXPECT_EQ(s.expectLength, jvm.intField(h, "ba1Len"));
    }
    // A field declared as "I" holds no array, so its content is read only for the byte array
    // signature.
    if (s.hasBytes && std::string(s.bytesSig) == "[B") {
        EXPECT_EQ(s.expectText ? std::string(kTestText) : std::string(),
                  jvm.bytesOf(jvm.refField(h, "ba1")));
    }
    EXPECT_EQ("here in cutil's getBytes", line(printed, 0));
    // A position of 0 means the line starts with this text; the class reference printed after it
    // varies from run to run.
    EXPECT_EQ(0u, line(printed, 1).find("here in cutil's getBytes class1="));
    // The search starts one character before the final line feed and so finds the one that ends
    // the line before it.
    const std::size_t end = printed.rfind('\n', printed.size() - 2);
    const std::string last = printed.substr(end + 1);
    const std::string want = s.lastErrLine;
    // A found field prints an identifier that cannot be predicted, so only the prefix is compared.
    // A missing one prints a plain 0, and that line has to match in full.
    if (want.back() == '=') {  // an identifier follows
        EXPECT_EQ(0u, last.find(want)) << printed;
    } else {
        EXPECT_EQ(want + "\n", last) << printed;
    }
}

// The rows fail at successive points: noLength stops at the first lookup, noBytes and
// bytesNotAnArray at the second. The last has the right name but the wrong type, which counts as
// missing too.
INSTANTIATE_TEST_SUITE_P(
    Holders, GetBytes,
    ::testing::Values(
        HolderShape{"both", true, true, "[B", 218, true, "", "here in cutil's getBytes fid_ba1="},
        HolderShape{"noLength", false, true, "[B", 0, false, "java/lang/NoSuchFieldError",
                    "NULL RETURNED TO fid_ba1Len"},
        HolderShape{"noBytes", true, false, "", 218, false, "java/lang/NoSuchFieldError",
                    "here in cutil's getBytes fid_ba1=0"},
        HolderShape{"bytesNotAnArray", true, true, "I", 218, false,
                    "java/lang/NoSuchFieldError", "here in cutil's getBytes fid_ba1=0"}),
    [](const ::testing::TestParamInfo<HolderShape> &i) { return std::string(i.param.name); });

TEST(GetBytesText, Is218Bytes)
{
    // sizeof includes the literal's terminator, hence the minus one. This ties the text to the 218
    // that the rows above expect as the length.
    EXPECT_EQ(218u, sizeof kTestText - 1);
    Jvm jvm;
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_getBytes(jvm.env(), nullptr, nullptr));
    EXPECT_EQ("java/lang/NullPointerException", jvm.pending());
}

}  // namespace
