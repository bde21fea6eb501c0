// Holder natives remember each holder class's field IDs. Every case below
// must answer exactly as a lookup by name would: other classes, other field
// orders, a class loaded anew under the same name (the old one gone, with
// it the remembered IDs), classes lacking a field, more classes than the
// table holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_jvm.hpp"
#include "natives.h"
#include "ubox_sim.h"

namespace {

using fakejvm::Jvm;

// One call of the native on a new holder object of the named class.
struct Use {
    bool freshJvm;  // the previous Jvm ends first: its classes are unloaded
    const char *cls;
    std::vector<const char *> fields;  // declared in this order ("x" is an unrelated int)
    const char *pending;               // "" or the exception raised
};

// The uses run in order within one test, so what the native remembers from one carries into the
// next.
struct HolderCase {
    const char *name;
    std::vector<Use> uses;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes.
void PrintTo(const HolderCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<const char *> kStd = {"ba1Len", "ba1"};
const std::vector<const char *> kSwapped = {"x", "ba1", "ba1Len"};

// Gives 20 classes used twice over, 40 uses in all, so the second round returns to classes seen
// before the others came through.
std::vector<Use> manyClasses()
{
    // Static because the uses keep c_str() pointers into these strings. All names are added before
    // the first pointer is taken, as growth of the vector could move them.
    static std::vector<std::string> names;
    std::vector<Use> uses;
    for (int i = 0; i < 20; ++i)
        names.push_back("Many" + std::to_string(i));
    for (int round = 0; round < 2; ++round)
        for (const std::string &n : names)
            uses.push_back({false, n.c_str(), kStd, ""});
    return uses;
}

const HolderCase kCases[] = {
    {"SameClassAgain", {{false, "H1", kStd, ""}, {false, "H1", kStd, ""}}},
    {"TwoLayoutsAlternating",
     {{false, "A", kStd, ""}, {false, "B", kSwapped, ""}, {false, "A", kStd, ""}, {false, "B", kSwapped, ""}}},
    {"ReloadedUnderSameName", {{false, "R", kStd, ""}, {true, "R", kSwapped, ""}, {true, "R", kStd, ""}}},
    {"LackingFieldAfterGoodOnes",
     {{false, "G", kStd, ""},
      {false, "NoLen", {"ba1"}, "java/lang/NoSuchFieldError"},
      {false, "NoBytes", {"ba1Len"}, "java/lang/NoSuchFieldError"},
      {false, "G", kStd, ""},
      {false, "NoLen", {"ba1"}, "java/lang/NoSuchFieldError"}}},
    {"ReloadedWithoutAField", {{false, "L", kStd, ""}, {true, "L", {"ba1"}, "java/lang/NoSuchFieldError"}}},
    {"MoreClassesThanRemembered", manyClasses()},
};

class HolderCache : public ::testing::TestWithParam<HolderCase> {
protected:
    void SetUp() override
    {
        // Comes first because closing a driver left open by an earlier test already needs an env.
        jvm_ = std::make_unique<Jvm>();
        if (ubox_sim_is_open())
            Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm_->env(), nullptr);
        ubox_sim_reset();
        ASSERT_EQ(0, ubox_sim_configure_text("101"));
        fakejvm::Capture out(stdout);
        // The explicit lengths keep the zero bytes: the first array holds two bytes, 'x' and 0.
        ASSERT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcStartCtiC(
                         jvm_->env(), nullptr, 1, jvm_->newBytes(std::string("x\0", 2)),
                         jvm_->newBytes(std::string("\0", 1)), jvm_->newBytes(std::string("\0", 1))));
        ASSERT_EQ(0, ubox_sim_raise_text(101, 21, "13800138000"));
        // The raised number has to be processed before the test body asks for it.
        ASSERT_EQ(0, ubox_sim_wait_idle(5000));
        out.finish();
    }
    void TearDown() override
    {
        fakejvm::Capture out(stdout);
        Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm_->env(), nullptr);
        out.finish();
    }
    std::unique_ptr<Jvm> jvm_;
};

TEST_P(HolderCache, AnswersAsALookupByName)
{
    int step = 0;
    for (const Use &u : GetParam().uses) {
        SCOPED_TRACE("use " + std::to_string(step++) + " of " + u.cls);
        // The old Jvm is destroyed in this assignment, which clears the weak references to its
        // classes. The class defined below may then even reuse an old address.
        if (u.freshJvm)
            jvm_ = std::make_unique<Jvm>();
        Jvm &jvm = *jvm_;
        jclass cls = jvm.defineClass(u.cls);
        // A class used before in this Jvm already has its fields; adding them again would declare
        // duplicates.
        if (jvm.obj(cls)->fields.empty())
            for (const char *f : u.fields)
                jvm.addField(cls, f, std::string(f) == "ba1" ? "[B" : "I");
        jobject h = jvm.newInstance(cls);
        bool hasLen = false, hasBytes = false;
        for (const char *f : u.fields) {
            hasLen |= std::string(f) == "ba1Len";
            hasBytes |= std::string(f) == "ba1";
            // 77 marks a field as untouched. It differs from the expected length of 11, so a
            // missing or stray write shows.
            if (std::string(f) != "ba1")
                jvm.setIntField(h, f, 77);
        }
        jvm.clearPending();
        // The result is 0 even where a field is missing; the failure shows only as the pending
        // exception.
        EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(jvm.env(), nullptr, 0, h));
        EXPECT_EQ(u.pending, jvm.pending());
        // The count builds up over the Jvm's life, so this also covers earlier uses in the same
        // Jvm.
        EXPECT_EQ(0, jvm.callsWhilePending());
        if (std::string(u.pending).empty()) {
            EXPECT_EQ("13800138000", jvm.bytesOf(jvm.refField(h, "ba1")));
            // The number "13800138000" has 11 digits.
            EXPECT_EQ(11, jvm.intField(h, "ba1Len"));
        } else {
            // When one field is missing, the other must not be filled in either: the length keeps
            // 77 and the array stays null.
            if (hasLen) {
                EXPECT_EQ(77, jvm.intField(h, "ba1Len"));
            }
            if (hasBytes) {
                EXPECT_EQ(nullptr, jvm.refField(h, "ba1"));
            }
        }
        for (const char *f : u.fields) {
            // The unrelated int sits first in the swapped layout and must survive the call.
            if (std::string(f) == "x") {
                EXPECT_EQ(77, jvm.intField(h, "x"));
            }
        }
        jvm.clearPending();
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Holders, HolderCache, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HolderCase> &i) { return std::string(i.param.name); });

}  // namespace
