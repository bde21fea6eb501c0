// Natives of com.qmx.v.cutil.HolderTexts, the Java side of CUtil's holder
// natives. A call into the JVM from native code costs several empty native
// calls, so for the holder class kivo.jar provides the text travels through
// a direct buffer the calling thread owns and the Java code fills the holder;
// any other holder class goes through the JNI field lookups as before.
#include <jni.h>

#include <cstdint>
#include <cstring>

#include "jni_util.hpp"
#include "natives.h"

extern "C" {

JNIEXPORT jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_address(JNIEnv *env, jclass,
                                                                 jobject buffer)
{
    if (kivo_jni::throwIfNull(env, buffer, "buffer"))
        return 0;
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(env->GetDirectBufferAddress(buffer)));
}

JNIEXPORT jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_fetch(JNIEnv *, jclass, jint kind, jint ch,
                                                               jlong address)
{
    char *out = reinterpret_cast<char *>(static_cast<std::uintptr_t>(address));
    std::size_t length = 0;
    const jint result = kivo_jni::fetchHolderText(kind, ch, out, &length);
    return static_cast<jlong>((static_cast<std::uint64_t>(length) << 32) |
                              static_cast<std::uint32_t>(result));
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_HolderTexts_intoHolder(JNIEnv *env, jclass, jint kind,
                                                                   jint ch, jobject holder)
{
    return kivo_jni::textIntoHolder(env, kind, ch, holder);
}

}  // extern "C"
