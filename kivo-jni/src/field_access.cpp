// Native of the default-package class FieldAccess: reads and writes a static
// and two instance fields of the object it is called on.
#include <jni.h>

#include <cstdio>

#include "natives.h"

extern "C" JNIEXPORT void JNICALL Java_FieldAccess_accessFields(JNIEnv *env, jobject self)
{
    jclass cls = env->GetObjectClass(self);
    std::printf("In C:\n");
    std::fflush(stdout);

    jfieldID si = env->GetStaticFieldID(cls, "si", "I");
    if (si == nullptr)
        return;  // NoSuchFieldError pending
    std::printf("  FieldAccess.si = %d\n", static_cast<int>(env->GetStaticIntField(cls, si)));
    std::fflush(stdout);
    env->SetStaticIntField(cls, si, 200);

    jfieldID s = env->GetFieldID(cls, "s", "Ljava/lang/String;");
    if (s == nullptr)
        return;
    auto old = static_cast<jstring>(env->GetObjectField(self, s));
    if (old == nullptr) {
        // Nothing to read: say so rather than hand a null to GetStringUTFChars.
        std::printf("  c.s = null\n");
    } else {
        const char *chars = env->GetStringUTFChars(old, nullptr);
        if (chars == nullptr)
            return;  // OutOfMemoryError pending
        std::printf("  c.s = \"%s\"\n", chars);
        env->ReleaseStringUTFChars(old, chars);
    }
    std::fflush(stdout);
    jstring replacement = env->NewStringUTF("123");
    if (replacement == nullptr)
        return;
    env->SetObjectField(self, s, replacement);

    jfieldID x = env->GetFieldID(cls, "x", "I");
    if (x == nullptr)
        return;
    std::printf("  c.x=%d \n", static_cast<int>(env->GetIntField(self, x)));
    std::fflush(stdout);
}
