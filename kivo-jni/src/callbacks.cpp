// Native of the default-package class Callbacks: a call back into Java from
// native code, which may recurse through Java into this native again.
#include <jni.h>

#include <cstdio>

#include "natives.h"

extern "C" JNIEXPORT void JNICALL Java_Callbacks_nativeMethod(JNIEnv *env, jobject self,
                                                              jint depth)
{
    jclass cls = env->GetObjectClass(self);
    jmethodID callback = env->GetMethodID(cls, "callback", "(I)V");
    env->DeleteLocalRef(cls);
    if (callback == nullptr)
        return;  // NoSuchMethodError stays pending for the Java caller
    std::printf("In C, depth = %d, about to enter Java\n", static_cast<int>(depth));
    // Flushed so the lines keep their order with whatever Java prints.
    std::fflush(stdout);
    env->CallVoidMethod(self, callback, depth);
    // Printed also when the callback threw; the exception stays pending.
    std::printf("In C, depth = %d, back from Java\n", static_cast<int>(depth));
    std::fflush(stdout);
}
