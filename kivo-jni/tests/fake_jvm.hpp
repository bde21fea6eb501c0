// A tiny in-process stand-in for the JVM's side of JNI: classes with fields
// and void(int) methods, byte arrays, strings and one pending exception.
// Lets the natives run under the sanitizers and under Wine, where no JVM is.
#ifndef KIVO_FAKE_JVM_HPP
#define KIVO_FAKE_JVM_HPP

#include <jni.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivo_test/output_capture.hpp"

namespace fakejvm {

struct Field {
    std::string name, sig;
    bool isStatic = false;
};

class Jvm;
using MethodBody = std::function<void(Jvm &, jobject self, jint arg)>;

struct Method {
    std::string name, sig;
    MethodBody body;
};

// Every reference points at one of these: a class, an instance, a byte[] or
// a String. Nothing is collected before the Jvm ends.
struct Object {
    enum class Kind { Class, Instance, ByteArray, String, Weak } kind = Kind::Instance;
    Object *cls = nullptr;  // instances: their class
    // Classes
    std::string name;
    Object *super = nullptr;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Method>> methods;
    // Field values (instance fields on instances, static ones on classes)
    std::map<const Field *, jint> ints;
    std::map<const Field *, Object *> refs;
    std::vector<jbyte> bytes;  // byte[]
    std::string text;          // String (modified UTF-8)
    Object *target = nullptr;  // weak global reference: what it refers to, null once cleared
};

class Jvm {
public:
    Jvm();
    // Clears every weak global reference to this Jvm's objects, as a class
    // unloading would; the references themselves live on, like a real jweak.
    ~Jvm();
    Jvm(const Jvm &) = delete;
    Jvm &operator=(const Jvm &) = delete;

    JNIEnv *env() { return &box_.env; }

    jclass defineClass(const std::string &name, jclass super = nullptr);
    void addField(jclass cls, const std::string &name, const std::string &sig,
                  bool isStatic = false);
    void addMethod(jclass cls, const std::string &name, const std::string &sig, MethodBody body);
    jobject newInstance(jclass cls);
    jbyteArray newBytes(const std::string &bytes);
    jstring newString(const std::string &text);

    std::string bytesOf(jobject array) const;  // "" for null
    std::string textOf(jobject str) const;
    jint intField(jobject obj, const std::string &name) const;
    jobject refField(jobject obj, const std::string &name) const;
    void setIntField(jobject obj, const std::string &name, jint value);
    void setRefField(jobject obj, const std::string &name, jobject value);
    jint staticInt(jclass cls, const std::string &name) const;
    void setStaticInt(jclass cls, const std::string &name, jint value);

    // Class name of the pending exception, "" when none.
    const std::string &pending() const { return pending_; }
    void throwJava(const std::string &className) { pending_ = className; }
    void clearPending() { pending_.clear(); }
    // JNI calls made while an exception was pending (a native must stop first).
    int callsWhilePending() const { return callsWhilePending_; }
    // Element buffers handed out and not yet given back.
    std::size_t pinned() const { return pinned_.size(); }

    // Used by the function table.
    static Jvm &of(JNIEnv *env);
    Object *obj(jobject ref) const { return reinterpret_cast<Object *>(ref); }
    Object *make(Object::Kind kind);
    const Field *findField(Object *cls, const char *name, const char *sig, bool isStatic) const;
    const Method *findMethod(Object *cls, const char *name, const char *sig) const;
    void notePending() {
        if (!pending_.empty())
            ++callsWhilePending_;
    }
    std::map<jbyte *, Object *> &pinnedMap() { return pinned_; }

private:
    const Field *fieldByName(const Object *obj, const std::string &name, bool isStatic) const;

    struct EnvBox {
        JNIEnv_ env;
        Jvm *jvm;
    } box_;
    JNINativeInterface_ table_{};
    std::vector<std::unique_ptr<Object>> heap_;
    std::map<jbyte *, Object *> pinned_;
    std::string pending_;
    int callsWhilePending_ = 0;
};

// Captures what is written to a C stream (stdout or stderr) between
// construction and finish(); carriage returns before line feeds are dropped
// so Windows text-mode output compares equal.
class Capture {
public:
    explicit Capture(FILE *stream);
    std::string finish();

private:
    kivo_test::OutputCapture capture_;
};

}  // namespace fakejvm

#endif
