#include "jni_util.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kivocore.h"

namespace kivo_jni {
namespace {

// Field IDs of the holder classes met so far. Looking them up by name costs
// far more than the rest of a holder native, so each class is looked up
// once. A class is kept by a weak reference: once unloaded it never matches
// again, and a class loaded anew under the same name gets its own entry.
// Entries are never replaced, so readers need no lock; a class met after the
// table is full is looked up by name every time, as before.
struct HolderFields {
    jweak cls;
    jfieldID len;
    jfieldID bytes;
};
constexpr int kHolderClasses = 16;
HolderFields g_holders[kHolderClasses];
std::atomic<int> g_holderCount{0};
std::mutex g_holderInsert;

const HolderFields *cachedHolder(JNIEnv *env, jclass cls)
{
    const int n = g_holderCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (env->IsSameObject(cls, g_holders[i].cls))
            return &g_holders[i];
    return nullptr;
}

void rememberHolder(JNIEnv *env, jclass cls, jfieldID len, jfieldID bytes)
{
    std::lock_guard<std::mutex> lock(g_holderInsert);
    const int n = g_holderCount.load(std::memory_order_relaxed);
    if (n == kHolderClasses || cachedHolder(env, cls) != nullptr)
        return;
    jweak weak = env->NewWeakGlobalRef(cls);
    if (weak == nullptr) {
        env->ExceptionClear();  // out of memory: only the cache entry is lost
        return;
    }
    g_holders[n] = HolderFields{weak, len, bytes};
    g_holderCount.store(n + 1, std::memory_order_release);
}

}  // namespace

bool throwIfNull(JNIEnv *env, jobject ref, const char *what)
{
    if (ref != nullptr)
        return false;
    jclass npe = env->FindClass("java/lang/NullPointerException");
    if (npe != nullptr)
        env->ThrowNew(npe, what);
    return true;
}

std::size_t boundedLength(const void *bytes, std::size_t size)
{
    const void *zero = std::memchr(bytes, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const char *>(zero) -
                                           static_cast<const char *>(bytes))
                : size;
}

ByteArrayElements::ByteArrayElements(JNIEnv *env, jbyteArray array, jint releaseMode)
    : env_(env), array_(array), mode_(releaseMode)
{
    size_ = env_->GetArrayLength(array_);
    elems_ = env_->GetByteArrayElements(array_, nullptr);
}

void ByteArrayElements::release()
{
    if (elems_ != nullptr) {
        env_->ReleaseByteArrayElements(array_, elems_, mode_);
        elems_ = nullptr;
    }
}

InputText::InputText(JNIEnv *env, jbyteArray array) : elems_(env, array, JNI_ABORT)
{
    if (!elems_.ok())
        return;
    const std::size_t size = static_cast<std::size_t>(elems_.size());
    if (std::memchr(elems_.get(), 0, size) != nullptr) {
        text_ = reinterpret_cast<const char *>(elems_.get());
        return;
    }
    copy_.assign(size + 1, '\0');
    if (size > 0)
        std::memcpy(copy_.data(), elems_.get(), size);
    text_ = copy_.data();
}

bool storeText(JNIEnv *env, jobject holder, const char *buffer, std::size_t capacity)
{
    const jsize length = static_cast<jsize>(boundedLength(buffer, capacity));
    jclass cls = env->GetObjectClass(holder);
    jfieldID lenField;
    jfieldID bytesField;
    if (const HolderFields *known = cachedHolder(env, cls)) {
        lenField = known->len;
        bytesField = known->bytes;
    } else {
        // Looked up in this order, so a holder lacking a field raises the
        // same NoSuchFieldError as ever.
        lenField = env->GetFieldID(cls, "ba1Len", "I");
        if (lenField == nullptr)
            return false;
        bytesField = env->GetFieldID(cls, "ba1", "[B");
        if (bytesField == nullptr)
            return false;
        rememberHolder(env, cls, lenField, bytesField);
    }
    jbyteArray bytes = env->NewByteArray(length);
    if (bytes == nullptr)
        return false;
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte *>(buffer));
    env->SetIntField(holder, lenField, length);
    env->SetObjectField(holder, bytesField, bytes);
    // The two local references go when the native returns; deleting them
    // here would cost two more calls into the JVM.
    return true;
}

namespace {

// Zeroes size bytes, a multiple of 16, in 16-byte stores: for 256 bytes the
// string instruction a memset of constant size becomes costs as much as the
// rest of a holder call.
void zeroBlocks(char *buffer, std::size_t size)
{
    static const char zeros[16] = {};
    for (std::size_t i = 0; i < size; i += 16)
        std::memcpy(buffer + i, zeros, 16);
}

// boundedLength for a size that is a multiple of 8, eight bytes at a time:
// the texts are short, and a call to memchr costs more than the scan.
std::size_t zeroIndex(const char *bytes, std::size_t size)
{
    const std::uint64_t ones = 0x0101010101010101u;
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (((word - ones) & ~word & (ones << 7)) != 0) {  // a zero byte among the eight
            while (bytes[i] != 0)
                ++i;
            return i;
        }
    }
    return size;
}

}  // namespace

jint fetchHolderText(jint kind, jint ch, char *buffer, std::size_t *length)
{
    std::size_t capacity = 64;
    jint result = -1;
    *length = 0;
    switch (kind) {
    case kHolderDtmf:
        zeroBlocks(buffer, capacity);
        result = kivo_getDtmfStr(ch, buffer);
        break;
    case kHolderCallerId:
        zeroBlocks(buffer, capacity);
        result = kivo_getCallerId(ch, buffer);
        break;
    case kHolderLastErr:
        // KivoCore keeps at most 255 bytes of it, so the first 256 always end
        // in a zero byte: the length is the same as over the whole buffer.
        capacity = 256;
        zeroBlocks(buffer, capacity);
        kivo_getLastErr(buffer);
        result = 0;
        break;
    default:
        return -1;
    }
    *length = zeroIndex(buffer, capacity);
    return result;
}

jint textIntoHolder(JNIEnv *env, jint kind, jint ch, jobject holder)
{
    if (throwIfNull(env, holder, "holder"))
        return -1;
    char buffer[kHolderTextMax];
    std::size_t length = 0;
    const jint result = fetchHolderText(kind, ch, buffer, &length);
    storeText(env, holder, buffer, length);
    return result;
}

}  // namespace kivo_jni
