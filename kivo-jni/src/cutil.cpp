// Natives of com.qmx.v.cutil.CUtil: the Lc* methods, each a thin conversion
// around one kivo_* call, and the diagnostic methods that exercise the JNI
// boundary itself. None of them reads its receiver.
#include <jni.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "jni_util.hpp"
#include "kivocore.h"
#include "natives.h"

using kivo_jni::InputText;
using kivo_jni::throwIfNull;

namespace {

// kivo_getSN is given no size, so this is the room it has to write in. It also caps parseSerial at
// eight characters, so the largest value, 99999999, is far inside a jlong.
constexpr std::size_t kSerialCapacity = 8;

// Result when a native stops before its kivo_* call (a Java error is then
// pending, so the caller never sees it).
constexpr jint kNotCalled = -1;

// The one piece of state: written by set, read by get, from any thread.
std::atomic<jint> g_shared{0};

// Sample text that getBytes hands to Java. The array also holds a terminating zero, which is why
// its users take sizeof minus one.
const char kTestText[] =
    "abcdabcd  xxxxxxxxxxxxxxxxxkdkdkdkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk\tkdkdkkdkdkdkdkdkkdkdkdk\tkdkdkdkdkdkkkkkkkkkkkkkkkkkkkkkkkkkkk xxxxx\tdddddddddddddddddddddddddddddddddddddddddddddddddd\t\tssssssssssssss";
static_assert(sizeof(kTestText) - 1 == 218, "test text is 218 bytes");

// White space as the C locale knows it; the JVM may have switched the
// process locale, and serial bytes must not read differently then.
bool isBlank(unsigned char c)
{
    // The range from tab to carriage return is codes 9 to 13, so it also takes in newline,
    // vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Signed decimal at the start of the serial buffer: leading white space,
// optional sign, digits up to a non-digit, a zero byte or the buffer's end.
jlong parseSerial(const unsigned char *bytes, std::size_t size)
{
    // The index only moves forward, and each step checks it against size before reading. For "
    // -42" and a zero byte, the blank moves i to 1, the sign sets negative and moves it to 2, the
    // digits build 4 and then 42, and the result is -42.
    std::size_t i = 0;
    while (i < size && isBlank(bytes[i]))
        ++i;
    bool negative = false;
    // At most one sign is taken: "--5" stops at the second sign and gives 0.
    if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
        negative = bytes[i] == '-';
        ++i;
    }
    // Stays 0 when no digit follows, so an empty or non-numeric buffer reads as serial 0 and not
    // as an error.
    jlong value = 0;
    for (; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10 + (bytes[i] - '0');
    return negative ? -value : value;
}

}  // namespace

extern "C" {

// ---- Phone-box natives ----

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcStartCtiC(JNIEnv *env, jclass, jint sleep,
                                                              jbyteArray list1, jbyteArray list2,
                                                              jbyteArray list3)
{
    // The checks stop at the first null, so only one exception is raised and it names the first
    // missing list. They come before any InputText because its constructor asks the JVM for the
    // array's length and elements.
    if (throwIfNull(env, list1, "first list") || throwIfNull(env, list2, "second list") ||
        throwIfNull(env, list3, "third list"))
        return kNotCalled;
    // Each text is checked before the next is built, since JNI calls such as GetByteArrayElements
    // must not be made with an exception pending. On an early return the destructors give back the
    // texts already held.
    InputText first(env, list1);
    if (!first.ok())
        return kNotCalled;
    InputText second(env, list2);
    if (!second.ok())
        return kNotCalled;
    InputText third(env, list3);
    if (!third.ok())
        return kNotCalled;
    // The three pointers are good only until the releases below, so the result is kept in a local
    // first.
    const jint result = kivo_start(sleep, first.c_str(), second.c_str(), third.c_str());
    // Gives the elements back at once. The destructors then find nothing left to release, so no
    // array is released twice.
    first.release();
    second.release();
    third.release();
    return result;
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(JNIEnv *, jclass)
{
    return kivo_close();
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxChC(JNIEnv *, jclass)
{
    return kivo_maxChCnt();
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxUsableBoardC(JNIEnv *, jclass)
{
    return kivo_boxCnt();
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxCfgBoardC(JNIEnv *, jclass)
{
    // The same call as in LcGetMaxUsableBoardC, so configured and usable boards are one number
    // here.
    return kivo_boxCnt();
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetUsableChC(JNIEnv *, jclass)
{
    return kivo_getUsableCh();
}

JNIEXPORT jlong JNICALL Java_com_qmx_v_cutil_CUtil_LcGetPciSerialNoC(JNIEnv *, jclass, jint ch)
{
    // Zeroed so that a serial shorter than eight characters ends at a zero byte. One that fills
    // the buffer needs no terminator, because parseSerial also stops at the size.
    unsigned char buffer[kSerialCapacity] = {};
    const jint result = kivo_getSN(ch, reinterpret_cast<char *>(buffer));
    // A negative result is passed on, widened to jlong, and the buffer is not parsed.
    if (result < 0)
        return result;
    return parseSerial(buffer, sizeof buffer);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetChTypeC(JNIEnv *, jclass, jint ch)
{
    return kivo_getChType(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetChStateC(JNIEnv *, jclass, jint ch)
{
    return kivo_getChState2(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetRingCountC(JNIEnv *, jclass, jint ch)
{
    return kivo_getRingCnt(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetRxDtmfLenC(JNIEnv *, jclass, jint ch)
{
    return kivo_getDtmfLen(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcClearRxDtmfBufC(JNIEnv *, jclass, jint ch)
{
    return kivo_clearDtmfStr(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC(JNIEnv *env, jclass, jint ch,
                                                                jobject holder)
{
    // No null check here: textIntoHolder makes it before it calls KivoCore, and returns -1 with
    // the exception pending.
    return kivo_jni::textIntoHolder(env, kivo_jni::kHolderDtmf, ch, holder);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(JNIEnv *env, jclass, jint ch,
                                                                 jobject holder)
{
    return kivo_jni::textIntoHolder(env, kivo_jni::kHolderCallerId, ch, holder);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetLastErrMsgC(JNIEnv *env, jclass,
                                                                   jobject holder)
{
    // The last error belongs to no channel. The 0 only fills the parameter, which fetchHolderText
    // ignores for this kind.
    return kivo_jni::textIntoHolder(env, kivo_jni::kHolderLastErr, 0, holder);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcAutoDialC(JNIEnv *env, jclass, jint ch,
                                                              jbyteArray digits)
{
    if (throwIfNull(env, digits, "number"))
        return kNotCalled;
    InputText text(env, digits);
    if (!text.ok())
        return kNotCalled;
    // The text stays valid through the call, as its destructor runs only after the result has been
    // computed.
    return kivo_dial(ch, text.c_str());
}

// The trailing words must be declared so the stdcall frame matches on 32-bit
// Windows, though nothing reads them.
JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcRecToFileC(JNIEnv *env, jclass, jint ch,
                                                               jbyteArray path, jint mode, jint,
                                                               jint, jint, jint, jint, jint, jint)
{
    if (throwIfNull(env, path, "file path"))
        return kNotCalled;
    InputText text(env, path);
    if (!text.ok())
        return kNotCalled;
    // Only the channel, the path and the mode go on to KivoCore; the seven unnamed arguments end
    // here.
    return kivo_startRec(ch, text.c_str(), mode);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcStopRecToFileC(JNIEnv *, jclass, jint ch)
{
    return kivo_stopRec(ch);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcSetHookoffVolC(JNIEnv *, jclass, jint ch,
                                                                   jint volume)
{
    return kivo_setHookoffVol(ch, volume);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcCloseAgcC(JNIEnv *, jclass, jint ch,
                                                              jint flag)
{
    return kivo_closeAgc(ch, flag);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetLineVoltageC(JNIEnv *, jclass, jint ch)
{
    return kivo_getVol(ch);
}

// ---- Diagnostic natives ----

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_initEnv(JNIEnv *, jclass)
{
    std::printf("JNI local machine C information.........\n");
    std::printf("int size=%d\n", static_cast<int>(sizeof(int)));
    // Differs by platform: 4 on 64-bit Windows, 8 on 64-bit Linux.
    std::printf("long size=%d\n", static_cast<int>(sizeof(long)));
    std::printf("char size=%d\n", static_cast<int>(sizeof(char)));
    std::printf("........................................\n");
    std::fflush(stdout);
    return 0;
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_add(JNIEnv *, jclass, jint a, jint b)
{
    // Two's-complement wrap without signed overflow.
    return static_cast<jint>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_set(JNIEnv *, jclass, jint value)
{
    // Relaxed order is enough because the value stands alone: no other data is published through
    // it, and the atomic already rules out torn reads.
    g_shared.store(value, std::memory_order_relaxed);
    return value;
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_get(JNIEnv *, jclass)
{
    return g_shared.load(std::memory_order_relaxed);
}

JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_setBytes2(JNIEnv *env, jclass, jbyteArray array)
{
    if (throwIfNull(env, array, "array"))
        return 0;
    const jsize n = env->GetArrayLength(array);
    jbyte *str = nullptr;
    std::printf("c setBytes size=%d\n", static_cast<int>(n));
    // Shows the address of the local pointer and its value while still null, to compare with the
    // same line printed once the elements are held.
    std::printf("c setBytes str=[%" PRIxPTR "][%" PRIxPTR "]\n", reinterpret_cast<uintptr_t>(&str),
                reinterpret_cast<uintptr_t>(str));
    // Mode 0 copies changes back on release, which the write below relies on. InputText uses
    // JNI_ABORT instead, as it only reads.
    kivo_jni::ByteArrayElements elems(env, array, 0);
    str = elems.get();
    // The lines printed so far are flushed before leaving with the JVM's error pending.
    if (str == nullptr) {
        std::fflush(stdout);
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    std::printf("c setBytes size=%d\n", static_cast<int>(n));
    // An empty array has no first element to show.
    if (size > 0)
        std::printf("c setBytes str=[%" PRIxPTR "][%" PRIxPTR "][%c][%.*s]\n",
                    reinterpret_cast<uintptr_t>(&str), reinterpret_cast<uintptr_t>(str), str[0],
                    static_cast<int>(kivo_jni::boundedLength(str, size)),
                    reinterpret_cast<const char *>(str));
    else
        std::printf("c setBytes str=[%" PRIxPTR "][%" PRIxPTR "][][]\n",
                    reinterpret_cast<uintptr_t>(&str), reinterpret_cast<uintptr_t>(str));
    // The old contents are printed before the mark overwrites them.
    std::fflush(stdout);
    // "efgh" and its terminator, cut short on arrays under five bytes.
    static const char kMark[5] = {'e', 'f', 'g', 'h', '\0'};
    // A 3-byte array receives "efg" with no terminator. A 10-byte array receives all five bytes
    // and keeps its last five, and an empty one is left alone.
    std::memcpy(str, kMark, size < sizeof kMark ? size : sizeof kMark);
    // If the JVM lent a copy, this is the point where the mark reaches the Java array.
    elems.release();
    return n;
}

// Returns 0 on every path, so a caller learns of failure only from the pending exception. The
// trace goes to stderr, unlike that of the other diagnostic natives.
JNIEXPORT jint JNICALL Java_com_qmx_v_cutil_CUtil_getBytes(JNIEnv *env, jclass, jobject holder)
{
    if (throwIfNull(env, holder, "holder"))
        return 0;
    std::fprintf(stderr, "here in cutil's getBytes\n");
    const jsize length = static_cast<jsize>(sizeof(kTestText) - 1);
    jclass cls = env->GetObjectClass(holder);
    std::fprintf(stderr, "here in cutil's getBytes class1=%" PRIxPTR "\n",
                 reinterpret_cast<uintptr_t>(holder));
    jfieldID lenField = env->GetFieldID(cls, "ba1Len", "I");
    std::fprintf(stderr, "here in cutil's getBytes fid_ba1Len=%" PRIxPTR "\n",
                 reinterpret_cast<uintptr_t>(lenField));
    // GetFieldID has left NoSuchFieldError pending, and the holder is still unchanged.
    if (lenField == nullptr) {
        std::fprintf(stderr, "NULL RETURNED TO fid_ba1Len\n");
        return 0;
    }
    std::fprintf(stderr, "here in cutil's getBytes x=%d\n",
                 static_cast<int>(env->GetIntField(holder, lenField)));
    std::fprintf(stderr, "here in cutil's getBytes set len=%d\n", static_cast<int>(length));
    // The length is stored before the array exists and before ba1 is looked up, whereas storeText
    // finds both fields first. If a later step fails, ba1Len already reads 218.
    env->SetIntField(holder, lenField, length);
    jbyteArray bytes = env->NewByteArray(length);
    if (bytes == nullptr)
        return 0;
    // Copies the 218 bytes without the terminator, so the Java array's length equals ba1Len.
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte *>(kTestText));
    jfieldID bytesField = env->GetFieldID(cls, "ba1", "[B");
    std::fprintf(stderr, "here in cutil's getBytes fid_ba1=%" PRIxPTR "\n",
                 reinterpret_cast<uintptr_t>(bytesField));
    if (bytesField == nullptr)
        return 0;
    env->SetObjectField(holder, bytesField, bytes);
    return 0;
}

}  // extern "C"
