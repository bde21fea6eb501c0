// Small helpers shared by the natives: null checks, pinned byte[] elements,
// byte[] texts handed to KivoCore, and texts stored in a holder object.
#ifndef KIVO_JNI_UTIL_HPP
#define KIVO_JNI_UTIL_HPP

#include <jni.h>

#include <cstddef>
#include <vector>

static_assert(sizeof(jint) == 4, "jint must be 32 bits");
static_assert(sizeof(jlong) == 8, "jlong must be 64 bits");
static_assert(sizeof(jbyte) == 1, "jbyte must be one byte");

namespace kivo_jni {

// Raises NullPointerException for a null reference; true when it did.
bool throwIfNull(JNIEnv *env, jobject ref, const char *what);

// Number of bytes before the first zero byte, at most size.
std::size_t boundedLength(const void *bytes, std::size_t size);

// The elements of a byte[] for the lifetime of the object, given back with
// the chosen release mode (0 copies changes back, JNI_ABORT discards them).
class ByteArrayElements {
public:
    ByteArrayElements(JNIEnv *env, jbyteArray array, jint releaseMode);
    ~ByteArrayElements() { release(); }
    ByteArrayElements(const ByteArrayElements &) = delete;
    ByteArrayElements &operator=(const ByteArrayElements &) = delete;

    // False when the JVM could not provide the elements (error pending).
    bool ok() const { return elems_ != nullptr; }
    jbyte *get() const { return elems_; }
    jsize size() const { return size_; }
    void release();

private:
    JNIEnv *env_;
    jbyteArray array_;
    jint mode_;
    jbyte *elems_ = nullptr;
    jsize size_ = 0;
};

// A byte[] text as a NUL-terminated byte string for one KivoCore call.
// An array holding a zero byte lends its own elements; one without gets
// copied into a terminated buffer so KivoCore never reads past its end.
// Nothing is ever written back into the Java array.
class InputText {
public:
    InputText(JNIEnv *env, jbyteArray array);
    InputText(const InputText &) = delete;
    InputText &operator=(const InputText &) = delete;

    bool ok() const { return text_ != nullptr; }
    const char *c_str() const { return text_; }
    void release() { elems_.release(); }

private:
    ByteArrayElements elems_;
    std::vector<char> copy_;
    const char *text_ = nullptr;
};

// Stores the text in buffer (up to its first zero byte, at most capacity
// bytes) in the holder: a new byte[] in ba1 and its length in ba1Len. Both
// fields are looked up first, so a holder lacking either is left unchanged.
// Returns false with the JVM's error pending.
bool storeText(JNIEnv *env, jobject holder, const char *buffer, std::size_t capacity);

// The texts the holder natives fetch from KivoCore.
enum HolderText : jint { kHolderDtmf = 0, kHolderCallerId = 1, kHolderLastErr = 2 };
// The largest buffer a holder text gets (the last error's).
constexpr std::size_t kHolderTextMax = 512;

// Flags of HolderTexts.readChanged's result (HolderTexts.java has the same).
constexpr jlong kTextChanged = jlong{1} << 48;
constexpr jlong kTextFailed = jlong{1} << 49;

// Zeroes the text's buffer (64 bytes for the DTMF digits and the caller
// number, 256 for the last error: larger than anything KivoCore writes, so a
// zero byte always follows the text), calls its kivo_* function into it and
// sets *length to the bytes before the first zero. buffer holds at least
// kHolderTextMax bytes. Returns the kivo_* result (0 for the last error);
// an unknown kind returns -1 with nothing written and *length 0.
jint fetchHolderText(jint kind, jint ch, char *buffer, std::size_t *length);

// The body of the CUtil holder natives: NullPointerException("holder") for a
// null holder (-1, KivoCore not called), else the text fetched and stored
// with storeText. Returns the kivo_* result.
jint textIntoHolder(JNIEnv *env, jint kind, jint ch, jobject holder);

}  // namespace kivo_jni

#endif
