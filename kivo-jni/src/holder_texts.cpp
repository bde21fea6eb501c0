// Natives of com.qmx.v.cutil.HolderTexts, the Java side of CUtil's holder
// natives. A call into the JVM from native code costs several empty native
// calls, so for the holder class kivo.jar provides the text travels through
// a direct buffer the calling thread owns, only when it changed since that
// thread last read it, and the Java code fills the holder; any other holder
// class goes through the JNI field lookups as before.
#include <jni.h>

#include <cstdint>
#include <cstring>

#include "jni_util.hpp"
#include "kivocore.h"
#include "natives.h"

extern "C" {

JNIEXPORT jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_address(JNIEnv *env, jclass,
                                                                 jobject buffer)
{
    if (kivo_jni::throwIfNull(env, buffer, "buffer"))
        return 0;
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(env->GetDirectBufferAddress(buffer)));
}

JNIEXPORT jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_readChanged(JNIEnv *, jclass, jint kind, jint ch,
                                                                     jlong address, jint capacity,
                                                                     jint version)
{
    char *out = reinterpret_cast<char *>(static_cast<std::uintptr_t>(address));
    std::uint32_t seen = static_cast<std::uint32_t>(version);
    const std::int32_t length = kivo_readText(kind, ch, &seen, out, capacity);
    if (length == KIVO_TEXT_UNCHANGED)
        return 0;
    if (length < 0)
        return kivo_jni::kTextFailed;
    return kivo_jni::kTextChanged | static_cast<jlong>(static_cast<std::uint64_t>(length) << 32) |
           static_cast<jlong>(seen);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_HolderTexts_intoHolder(JNIEnv *env, jclass, jint kind,
                                                                   jint ch, jobject holder)
{
    return kivo_jni::textIntoHolder(env, kind, ch, holder);
}

}  // extern "C"
