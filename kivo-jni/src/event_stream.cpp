// Natives of com.qmx.v.events.EventStream: KivoCore's event stream copied
// into arrays the Java reader owns and reuses, so a read makes no garbage.
#include <jni.h>

#include "jni_util.hpp"
#include "kivocore.h"
#include "natives.h"

namespace {

// Also the stride in the fields array: record i starts at i * 8.
constexpr jint kFields = 8;  // seq, tick, kind, ch, uh, code, value, reserved
constexpr jint kText = KIVO_EVENT_TEXT_SIZE;
// Sizes the batch on the stack, so read must refuse a larger max.
constexpr jint kMaxBatch = 64;

// If the class cannot be found, the error from FindClass stays pending instead.
void throwIllegalArgument(JNIEnv *env, const char *message)
{
    jclass cls = env->FindClass("java/lang/IllegalArgumentException");
    if (cls != nullptr)
        env->ThrowNew(cls, message);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_qmx_v_events_EventStream_head(JNIEnv *, jclass)
{
    return static_cast<jint>(kivo_eventHead());
}

JNIEXPORT jint JNICALL Java_com_qmx_v_events_EventStream_read(JNIEnv *env, jclass, jintArray position, jintArray fields,
                                                              jbyteArray texts, jint max, jint timeoutMs)
{
    using kivo_jni::throwIfNull;
    if (throwIfNull(env, position, "position") || throwIfNull(env, fields, "fields") ||
        throwIfNull(env, texts, "texts"))
        return -1;
    // Checked before the array lengths, so the products below stay small and cannot overflow.
    if (max < 1 || max > kMaxBatch || timeoutMs < 0) {
        throwIllegalArgument(env, "max must be 1 to 64 and timeoutMs not negative");
        return -1;
    }
    // For max 2, fields needs 16 ints and texts needs 2 * kText bytes.
    if (env->GetArrayLength(position) < 1 || env->GetArrayLength(fields) < max * kFields ||
        env->GetArrayLength(texts) < max * kText) {
        throwIllegalArgument(env, "arrays too short for max records");
        return -1;
    }
    jint posWord = 0;
    env->GetIntArrayRegion(position, 0, 1, &posWord);
    // Java has no unsigned int, so the position crosses as the same 32 bits and may look negative
    // there.
    uint32_t pos = static_cast<uint32_t>(posWord);
    kivo_event batch[kMaxBatch];
    // Events land in native memory first, so no Java array is pinned during the call.
    const int32_t n = kivo_waitEvents(&pos, batch, max, timeoutMs);
    // A zero or negative n copies nothing and is returned unchanged.
    for (int32_t i = 0; i < n; ++i) {
        const kivo_event &e = batch[i];
        const jint words[kFields] = {
            static_cast<jint>(e.seq), static_cast<jint>(e.tick), e.kind, e.ch, e.uh, e.code, e.value, e.reserved};
        env->SetIntArrayRegion(fields, i * kFields, kFields, words);
        env->SetByteArrayRegion(texts, i * kText, kText, reinterpret_cast<const jbyte *>(e.text));
    }
    // Written back whatever n is, after the records are in place.
    posWord = static_cast<jint>(pos);
    env->SetIntArrayRegion(position, 0, 1, &posWord);
    return n;
}

}  // extern "C"
