#include "jni_util.hpp"

#include <cstring>

namespace kivo_jni {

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
    jfieldID lenField = env->GetFieldID(cls, "ba1Len", "I");
    if (lenField == nullptr)
        return false;
    jfieldID bytesField = env->GetFieldID(cls, "ba1", "[B");
    if (bytesField == nullptr)
        return false;
    jbyteArray bytes = env->NewByteArray(length);
    if (bytes == nullptr)
        return false;
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte *>(buffer));
    env->SetIntField(holder, lenField, length);
    env->SetObjectField(holder, bytesField, bytes);
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(cls);
    return true;
}

}  // namespace kivo_jni
