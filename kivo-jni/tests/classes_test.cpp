// The natives of Callbacks and FieldAccess on the fake JVM.
#include <gtest/gtest.h>

#include <string>

#include "fake_jvm.hpp"
#define KIVO_JNI_DECL
#include "natives.h"

using fakejvm::Capture;
using fakejvm::Jvm;

namespace {

// callback(depth) recursing into nativeMethod(depth + 1) up to a limit, and
// optionally throwing at one depth.
jobject callbacksObject(Jvm &jvm, int limit, int throwAt, std::string &trace)
{
    jclass cls = jvm.defineClass("Callbacks");
    // The lambda keeps a reference to trace, so the caller's string has to stay alive as long as
    // callbacks can run on this class.
    jvm.addMethod(cls, "callback", "(I)V", [limit, throwAt, &trace](Jvm &j, jobject self, jint d) {
        trace += "J" + std::to_string(d) + " ";
        // Depths in these tests start at 0 or above, so a throwAt of -1 matches none and turns
        // throwing off. A throwing callback returns without recursing, which hands the pending
        // exception straight back to the native that called it.
        if (d == throwAt) {
            j.throwJava("java/lang/IllegalStateException");
            return;
        }
        // With limit 2 and a start at 0, callbacks run at 0, 1 and 2. The last one does not
        // re-enter the native, and that ends the recursion.
        if (d < limit)
            Java_Callbacks_nativeMethod(j.env(), self, d + 1);
    });
    return jvm.newInstance(cls);
}

TEST(Callbacks, RecursionEntersRisingAndLeavesFalling)
{
    Jvm jvm;
    std::string trace;
    // The trace records only the Java side and stdout only the native side, so the two
    // expectations together pin down the order of the crossings.
    jobject self = callbacksObject(jvm, 2, -1, trace);
    Capture out(stdout);
    Java_Callbacks_nativeMethod(jvm.env(), self, 0);
    EXPECT_EQ("In C, depth = 0, about to enter Java\n"
              "In C, depth = 1, about to enter Java\n"
              "In C, depth = 2, about to enter Java\n"
              "In C, depth = 2, back from Java\n"
              "In C, depth = 1, back from Java\n"
              "In C, depth = 0, back from Java\n",
              out.finish());
    EXPECT_EQ("J0 J1 J2 ", trace);
    EXPECT_EQ("", jvm.pending());
}

TEST(Callbacks, ExceptionStaysPendingAndBackLinesArePrinted)
{
    Jvm jvm;
    std::string trace;
    // The limit of 5 would allow six levels, but the throw at depth 1 ends the descent after two.
    jobject self = callbacksObject(jvm, 5, 1, trace);
    Capture out(stdout);
    Java_Callbacks_nativeMethod(jvm.env(), self, 0);
    EXPECT_EQ("In C, depth = 0, about to enter Java\n"
              "In C, depth = 1, about to enter Java\n"
              "In C, depth = 1, back from Java\n"
              "In C, depth = 0, back from Java\n",
              out.finish());
    EXPECT_EQ("java/lang/IllegalStateException", jvm.pending());
}

TEST(Callbacks, WithoutCallbackMethodReturnsAtOnce)
{
    Jvm jvm;
    jclass cls = jvm.defineClass("Callbacks");
    // The name matches but the signature takes a long, so a lookup for "(I)V" must not settle for
    // it. FAIL() fires if the method is called all the same.
    jvm.addMethod(cls, "callback", "(J)V", [](Jvm &, jobject, jint) { FAIL(); });
    Capture out(stdout);
    Java_Callbacks_nativeMethod(jvm.env(), jvm.newInstance(cls), 0);
    EXPECT_EQ("", out.finish());
    EXPECT_EQ("java/lang/NoSuchMethodError", jvm.pending());
    // After the failed lookup the native has to return without making further JNI calls while the
    // error is pending.
    EXPECT_EQ(0, jvm.callsWhilePending());
}

TEST(Callbacks, MethodInheritedFromASuperclass)
{
    Jvm jvm;
    std::string trace;
    jobject base = callbacksObject(jvm, 0, -1, trace);
    // The helper returns only an instance, so the superclass handle is taken from that object's
    // class pointer. Sub declares no callback itself, which forces the lookup up to its parent.
    jclass sub = jvm.defineClass("Sub", reinterpret_cast<jclass>(jvm.obj(base)->cls));
    Capture out(stdout);
    // Starting at depth 4 with limit 0 gives exactly one callback, since 4 < 0 is false.
    Java_Callbacks_nativeMethod(jvm.env(), jvm.newInstance(sub), 4);
    EXPECT_EQ("In C, depth = 4, about to enter Java\nIn C, depth = 4, back from Java\n",
              out.finish());
    EXPECT_EQ("J4 ", trace);
}

// One row describes which fields the class declares and what must be left afterwards. siAfter and
// sAfter are compared only when their field exists, so the 0 in noSi and the empty text in noS are
// fillers.
struct FieldCase {
    const char *name;
    bool hasSi, hasS, sNull, hasX;
    const char *printed;
    jint siAfter;
    const char *sAfter;
    const char *pending;
};

class FieldAccess : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldAccess, ReadsPrintsAndWrites)
{
    const FieldCase &c = GetParam();
    Jvm jvm;
    jclass cls = jvm.defineClass("FieldAccess");
    if (c.hasSi)
        jvm.addField(cls, "si", "I", true);
    if (c.hasS)
        jvm.addField(cls, "s", "Ljava/lang/String;");
    if (c.hasX)
        jvm.addField(cls, "x", "I");
    jobject self = jvm.newInstance(cls);
    if (c.hasSi)
        jvm.setStaticInt(cls, "si", 100);
    // With sNull the field is declared but keeps its initial null, which is a different case from
    // the field being absent.
    if (c.hasS && !c.sNull)
        jvm.setRefField(self, "s", jvm.newString("abc"));
    if (c.hasX)
        jvm.setIntField(self, "x", 5);
    Capture out(stdout);
    Java_FieldAccess_accessFields(jvm.env(), self);
    EXPECT_EQ(c.printed, out.finish());
    EXPECT_EQ(c.pending, jvm.pending());
    EXPECT_EQ(0, jvm.callsWhilePending());
    if (c.hasSi) {
        EXPECT_EQ(c.siAfter, jvm.staticInt(cls, "si"));
    }
    if (c.hasS) {
        EXPECT_EQ(c.sAfter, jvm.textOf(jvm.refField(self, "s")));
    }
}

// The rows show that si, s and x are handled strictly in turn, each one finished before the next
// lookup. In noS, si is already 200 when the lookup of s fails; in noX, s is already "123" as
// well. In noSi nothing has changed, so s still reads "abc".
INSTANTIATE_TEST_SUITE_P(
    Shapes, FieldAccess,
    ::testing::Values(
        FieldCase{"all", true, true, false, true,
                  "In C:\n  FieldAccess.si = 100\n  c.s = \"abc\"\n  c.x=5 \n", 200, "123", ""},
        FieldCase{"nullString", true, true, true, true,
                  "In C:\n  FieldAccess.si = 100\n  c.s = null\n  c.x=5 \n", 200, "123", ""},
        FieldCase{"noSi", false, true, false, true, "In C:\n", 0, "abc",
                  "java/lang/NoSuchFieldError"},
        FieldCase{"noS", true, false, false, true, "In C:\n  FieldAccess.si = 100\n", 200, "",
                  "java/lang/NoSuchFieldError"},
        FieldCase{"noX", true, true, false, false,
                  "In C:\n  FieldAccess.si = 100\n  c.s = \"abc\"\n", 200, "123",
                  "java/lang/NoSuchFieldError"}),
    [](const ::testing::TestParamInfo<FieldCase> &i) { return std::string(i.param.name); });

}  // namespace
