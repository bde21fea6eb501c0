/*
 * Answers JNI calls from ordinary heap objects, so a native can run without a Java process. The
 * Jvm constructor fills a function table and hands out an env stored beside a pointer back to the
 * Jvm, which is how the table functions find their state. References are plain Object addresses
 * owned by that Jvm until it ends, except weak ones, which sit in a process-wide set behind a
 * mutex. Java errors only set the pending exception, while misuse by a test or native throws
 * std::logic_error. Tests use the Jvm methods to build classes and inspect results; those do not
 * count as JNI calls made while an exception is pending.
 */
#include "fake_jvm.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace fakejvm {
namespace {

// Weak global references outlive the Jvm that made them, as natives may
// keep them in static storage across tests.
std::mutex g_weakMu;
// The caller must hold g_weakMu for as long as it uses the returned set.
std::set<Object *> &weakRefs()
{
    // Allocated once and never freed, so the set is still usable by code that runs during static
    // destruction at exit.
    static auto *refs = new std::set<Object *>;
    return *refs;
}

// Turns a weak reference into its target, which is null once cleared, and returns other
// references, null included, unchanged. Membership in the set decides, not the object's kind, so a
// pointer outside the set is never dereferenced here.
Object *resolve(jobject ref)
{
    Object *o = reinterpret_cast<Object *>(ref);
    std::lock_guard<std::mutex> lock(g_weakMu);
    return weakRefs().count(o) != 0 ? o->target : o;
}

Jvm &J(JNIEnv *env) { return Jvm::of(env); }

jclass JNICALL findClass(JNIEnv *env, const char *name)
{
    Jvm &jvm = J(env);
    // The call is counted but still carried out, so a test can check callsWhilePending() after the
    // native returns.
    jvm.notePending();
    // An unknown name is defined on the spot, without fields or a superclass, so this lookup never
    // raises a Java exception. ThrowNew can therefore use any exception class without the test
    // declaring it.
    return jvm.defineClass(name);
}

jint JNICALL throwNew(JNIEnv *env, jclass cls, const char *)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    // Only the class name is kept: the message is dropped, and an exception already pending is
    // replaced.
    jvm.throwJava(jvm.obj(cls)->name);
    return 0;
}

// Not counted through notePending, as JNI allows this call while an exception is pending. The same
// holds for clearing the exception, deleting references and releasing elements or string
// characters.
jboolean JNICALL exceptionCheck(JNIEnv *env) { return J(env).pending().empty() ? JNI_FALSE : JNI_TRUE; }

// Nothing to free: objects belong to heap_ and live until the Jvm ends.
void JNICALL deleteLocalRef(JNIEnv *, jobject) {}

jsize JNICALL getArrayLength(JNIEnv *env, jarray array)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return static_cast<jsize>(jvm.obj(array)->bytes.size());
}

// Always a copy of exactly the array's size, so a write past its end shows.
jbyte *JNICALL getByteArrayElements(JNIEnv *env, jbyteArray array, jboolean *isCopy)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    Object *a = jvm.obj(array);
    // For an empty array this still gives a distinct non-null pointer, which the pinned map needs
    // as its key.
    auto *copy = new jbyte[a->bytes.size()];
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!a->bytes.empty())
        std::memcpy(copy, a->bytes.data(), a->bytes.size());
    // Records which array the buffer came from, so the release can check the pair and pinned() can
    // report buffers still held.
    jvm.pinnedMap()[copy] = a;
    if (isCopy)
        *isCopy = JNI_TRUE;
    return copy;
}

void JNICALL releaseByteArrayElements(JNIEnv *env, jbyteArray array, jbyte *elems, jint mode)
{
    // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the buffer pinned, JNI_ABORT
    // frees without copying. A commit followed by an abort thus keeps the committed bytes and
    // discards later edits.
    Jvm &jvm = J(env);
    auto it = jvm.pinnedMap().find(elems);
    // Also catches a second release, because the first one removed the entry.
    if (it == jvm.pinnedMap().end() || it->second != jvm.obj(array))
        throw std::logic_error("release of elements that were not handed out");
    Object *a = it->second;
    if (mode == 0 || mode == JNI_COMMIT) {
        if (!a->bytes.empty())
            std::memcpy(a->bytes.data(), elems, a->bytes.size());
    }
    if (mode == 0 || mode == JNI_ABORT) {
        jvm.pinnedMap().erase(it);
        delete[] elems;
    }
}

jbyteArray JNICALL newByteArray(JNIEnv *env, jsize length)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return jvm.newBytes(std::string(static_cast<std::size_t>(length), '\0'));
}

void JNICALL setByteArrayRegion(JNIEnv *env, jbyteArray array, jsize start, jsize length,
                                const jbyte *buf)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    Object *a = jvm.obj(array);
    // Negative values are ruled out before the sum is formed as size_t, where they would turn
    // huge. With 5 bytes, start 3 and length 2 fits, while length 3 gives 6 and raises the
    // exception with nothing written.
    if (start < 0 || length < 0 || static_cast<std::size_t>(start) + length > a->bytes.size()) {
        jvm.throwJava("java/lang/ArrayIndexOutOfBoundsException");
        return;
    }
    if (length > 0)
        std::memcpy(a->bytes.data() + start, buf, static_cast<std::size_t>(length));
}

jclass JNICALL getObjectClass(JNIEnv *env, jobject obj)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return reinterpret_cast<jclass>(jvm.obj(obj)->cls);
}

// Shared by the instance and static lookups. The ID is the address of the Field itself, which
// stays put while its class lives because each Field has its own allocation. A miss leaves
// NoSuchFieldError pending and returns null.
jfieldID lookupField(JNIEnv *env, jclass cls, const char *name, const char *sig, bool isStatic)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    const Field *f = jvm.findField(jvm.obj(cls), name, sig, isStatic);
    if (f == nullptr)
        jvm.throwJava("java/lang/NoSuchFieldError");
    return reinterpret_cast<jfieldID>(const_cast<Field *>(f));
}

jfieldID JNICALL getFieldID(JNIEnv *env, jclass cls, const char *name, const char *sig)
{
    return lookupField(env, cls, name, sig, false);
}

jfieldID JNICALL getStaticFieldID(JNIEnv *env, jclass cls, const char *name, const char *sig)
{
    return lookupField(env, cls, name, sig, true);
}

const Field *F(jfieldID id) { return reinterpret_cast<const Field *>(id); }

jint JNICALL getIntField(JNIEnv *env, jobject obj, jfieldID id)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    // Values are keyed by the Field's address, so an ID from another class finds a different entry
    // even when the names match. A field never written reads as 0, Java's default, because
    // operator[] creates it that way.
    return jvm.obj(obj)->ints[F(id)];
}

void JNICALL putIntField(JNIEnv *env, jobject obj, jfieldID id, jint value)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    jvm.obj(obj)->ints[F(id)] = value;
}

jobject JNICALL getObjectField(JNIEnv *env, jobject obj, jfieldID id)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return reinterpret_cast<jobject>(jvm.obj(obj)->refs[F(id)]);
}

void JNICALL setObjectField(JNIEnv *env, jobject obj, jfieldID id, jobject value)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    // Stores a plain pointer without taking ownership; the heap keeps the value alive.
    jvm.obj(obj)->refs[F(id)] = jvm.obj(value);
}

// Static values live on the class that declares the field.
Object *declaring(Jvm &jvm, jclass cls, jfieldID id)
{
    // Matches by identity, not by name. A static ID obtained through a subclass leads to the
    // superclass that declares it, so both classes share one value.
    for (Object *c = jvm.obj(cls); c != nullptr; c = c->super)
        for (const auto &f : c->fields)
            if (f.get() == F(id))
                return c;
    throw std::logic_error("static field of another class");
}

jint JNICALL getStaticIntField(JNIEnv *env, jclass cls, jfieldID id)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return declaring(jvm, cls, id)->ints[F(id)];
}

void JNICALL setStaticIntField(JNIEnv *env, jclass cls, jfieldID id, jint value)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    declaring(jvm, cls, id)->ints[F(id)] = value;
}

jmethodID JNICALL getMethodID(JNIEnv *env, jclass cls, const char *name, const char *sig)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    const Method *m = jvm.findMethod(jvm.obj(cls), name, sig);
    if (m == nullptr)
        jvm.throwJava("java/lang/NoSuchMethodError");
    return reinterpret_cast<jmethodID>(const_cast<Method *>(m));
}

void JNICALL callVoidMethodV(JNIEnv *env, jobject obj, jmethodID id, va_list args)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    // Exactly one jint is read whatever the signature says, so methods called this way must take a
    // single int. The C++ CallVoidMethod wrapper in jni.h also ends up here.
    const jint arg = va_arg(args, jint);
    reinterpret_cast<const Method *>(id)->body(jvm, obj, arg);
}

const char *JNICALL getStringUTFChars(JNIEnv *env, jstring str, jboolean *isCopy)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    const std::string &text = jvm.obj(str)->text;
    // One extra byte for the terminating zero. This copy is not entered in the pinned map, so
    // pinned() does not show it.
    auto *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    if (isCopy)
        *isCopy = JNI_TRUE;
    return copy;
}

void JNICALL releaseStringUTFChars(JNIEnv *, jstring, const char *chars) { delete[] chars; }

jweak JNICALL newWeakGlobalRef(JNIEnv *env, jobject obj)
{
    J(env).notePending();
    // Allocated outside heap_, since the reference has to survive the Jvm until it is deleted.
    auto *weak = new Object;
    weak->kind = Object::Kind::Weak;
    // A weak reference to a weak reference points at the underlying object. This must run before
    // the lock below, because resolve() takes the same non-recursive mutex.
    weak->target = resolve(obj);
    std::lock_guard<std::mutex> lock(g_weakMu);
    weakRefs().insert(weak);
    return reinterpret_cast<jweak>(weak);
}

void JNICALL deleteWeakGlobalRef(JNIEnv *, jweak ref)
{
    std::lock_guard<std::mutex> lock(g_weakMu);
    // Only an entry still in the set is freed, so null or an already deleted reference is ignored.
    if (weakRefs().erase(reinterpret_cast<Object *>(ref)) != 0)
        delete reinterpret_cast<Object *>(ref);
}

jboolean JNICALL isSameObject(JNIEnv *env, jobject a, jobject b)
{
    J(env).notePending();
    // A cleared weak reference resolves to null and so equals nullptr, which is how a native can
    // tell that a remembered class is gone.
    return resolve(a) == resolve(b) ? JNI_TRUE : JNI_FALSE;
}

void JNICALL exceptionClear(JNIEnv *env) { J(env).clearPending(); }

jstring JNICALL newStringUTF(JNIEnv *env, const char *text)
{
    Jvm &jvm = J(env);
    jvm.notePending();
    return jvm.newString(text);
}

}  // namespace

Jvm::Jvm()
{
    // table_ starts zeroed, so a function not assigned here is a null pointer. A native that
    // begins to use another JNI function needs an entry added.
    table_.FindClass = findClass;
    table_.ThrowNew = throwNew;
    table_.ExceptionCheck = exceptionCheck;
    table_.DeleteLocalRef = deleteLocalRef;
    table_.GetArrayLength = getArrayLength;
    table_.GetByteArrayElements = getByteArrayElements;
    table_.ReleaseByteArrayElements = releaseByteArrayElements;
    table_.NewByteArray = newByteArray;
    table_.SetByteArrayRegion = setByteArrayRegion;
    table_.GetObjectClass = getObjectClass;
    table_.GetFieldID = getFieldID;
    table_.GetStaticFieldID = getStaticFieldID;
    table_.GetIntField = getIntField;
    table_.SetIntField = putIntField;
    table_.GetObjectField = getObjectField;
    table_.SetObjectField = setObjectField;
    table_.GetStaticIntField = getStaticIntField;
    table_.SetStaticIntField = setStaticIntField;
    table_.GetMethodID = getMethodID;
    table_.CallVoidMethodV = callVoidMethodV;
    table_.GetStringUTFChars = getStringUTFChars;
    table_.ReleaseStringUTFChars = releaseStringUTFChars;
    table_.NewStringUTF = newStringUTF;
    table_.NewWeakGlobalRef = newWeakGlobalRef;
    table_.DeleteWeakGlobalRef = deleteWeakGlobalRef;
    table_.IsSameObject = isSameObject;
    table_.ExceptionClear = exceptionClear;
    // The env points into this very object, which is why a Jvm cannot be copied.
    box_.env.functions = &table_;
    box_.jvm = this;
}

Jvm::~Jvm()
{
    // Runs before the members are destroyed, so the targets are nulled while heap_ still holds the
    // objects and no weak reference is left pointing at freed memory.
    std::set<Object *> mine;
    for (const auto &o : heap_)
        mine.insert(o.get());
    std::lock_guard<std::mutex> lock(g_weakMu);
    for (Object *weak : weakRefs())
        if (mine.count(weak->target) != 0)
            weak->target = nullptr;
}

// The cast relies on env being the first member of EnvBox, so both have the same address.
Jvm &Jvm::of(JNIEnv *env) { return *reinterpret_cast<EnvBox *>(env)->jvm; }

Object *Jvm::make(Object::Kind kind)
{
    // Each object is allocated separately, so references stay valid when the vector grows.
    heap_.push_back(std::make_unique<Object>());
    heap_.back()->kind = kind;
    return heap_.back().get();
}

jclass Jvm::defineClass(const std::string &name, jclass super)
{
    // One class per name: a repeated definition returns the existing class and ignores the super
    // passed with it.
    for (const auto &o : heap_)
        if (o->kind == Object::Kind::Class && o->name == name)
            return reinterpret_cast<jclass>(o.get());
    Object *c = make(Object::Kind::Class);
    c->name = name;
    c->super = obj(super);
    return reinterpret_cast<jclass>(c);
}

void Jvm::addField(jclass cls, const std::string &name, const std::string &sig, bool isStatic)
{
    auto f = std::make_unique<Field>();
    f->name = name;
    f->sig = sig;
    f->isStatic = isStatic;
    obj(cls)->fields.push_back(std::move(f));
}

void Jvm::addMethod(jclass cls, const std::string &name, const std::string &sig, MethodBody body)
{
    auto m = std::make_unique<Method>();
    m->name = name;
    m->sig = sig;
    m->body = std::move(body);
    obj(cls)->methods.push_back(std::move(m));
}

jobject Jvm::newInstance(jclass cls)
{
    Object *o = make(Object::Kind::Instance);
    o->cls = obj(cls);
    return reinterpret_cast<jobject>(o);
}

jbyteArray Jvm::newBytes(const std::string &bytes)
{
    Object *o = make(Object::Kind::ByteArray);
    // May itself add an object to heap_; o stays valid because only the owning pointers move.
    o->cls = obj(defineClass("[B"));
    o->bytes.assign(bytes.begin(), bytes.end());
    return reinterpret_cast<jbyteArray>(o);
}

jstring Jvm::newString(const std::string &text)
{
    Object *o = make(Object::Kind::String);
    o->cls = obj(defineClass("java/lang/String"));
    o->text = text;
    return reinterpret_cast<jstring>(o);
}

std::string Jvm::bytesOf(jobject array) const
{
    const Object *a = obj(array);
    return a ? std::string(a->bytes.begin(), a->bytes.end()) : std::string();
}

std::string Jvm::textOf(jobject str) const { return obj(str) ? obj(str)->text : std::string(); }

const Field *Jvm::findField(Object *cls, const char *name, const char *sig, bool isStatic) const
{
    // The nearest declaration wins, so a subclass field hides an equal one above it. Name,
    // signature and staticness must all match: asking for "ba1" as "I" misses a field declared
    // "[B".
    for (Object *c = cls; c != nullptr; c = c->super)
        for (const auto &f : c->fields)
            if (f->name == name && f->sig == sig && f->isStatic == isStatic)
                return f.get();
    return nullptr;
}

const Method *Jvm::findMethod(Object *cls, const char *name, const char *sig) const
{
    for (Object *c = cls; c != nullptr; c = c->super)
        for (const auto &m : c->methods)
            if (m->name == name && m->sig == sig)
                return m.get();
    return nullptr;
}

const Field *Jvm::fieldByName(const Object *o, const std::string &name, bool isStatic) const
{
    // For a static field o is the class itself, otherwise the search starts at the instance's
    // class. The signature is not compared, and a missing name is a test error, not a Java
    // exception.
    for (const Object *c = isStatic ? o : o->cls; c != nullptr; c = c->super)
        for (const auto &f : c->fields)
            if (f->name == name && f->isStatic == isStatic)
                return f.get();
    throw std::logic_error("no field " + name);
}

jint Jvm::intField(jobject o, const std::string &name) const
{
    const Field *f = fieldByName(obj(o), name, false);
    auto it = obj(o)->ints.find(f);
    // Uses find() so that reading does not create an entry; an unset field gives 0.
    return it == obj(o)->ints.end() ? 0 : it->second;
}

jobject Jvm::refField(jobject o, const std::string &name) const
{
    const Field *f = fieldByName(obj(o), name, false);
    auto it = obj(o)->refs.find(f);
    return it == obj(o)->refs.end() ? nullptr : reinterpret_cast<jobject>(it->second);
}

void Jvm::setIntField(jobject o, const std::string &name, jint value)
{
    obj(o)->ints[fieldByName(obj(o), name, false)] = value;
}

void Jvm::setRefField(jobject o, const std::string &name, jobject value)
{
    obj(o)->refs[fieldByName(obj(o), name, false)] = obj(value);
}

jint Jvm::staticInt(jclass cls, const std::string &name) const
{
    for (Object *c = obj(cls); c != nullptr; c = c->super)
        for (const auto &f : c->fields)
            if (f->name == name && f->isStatic) {
                // Reads from the declaring class, the same place the JNI static accessors use, so
                // tests and natives see one value.
                auto it = c->ints.find(f.get());
                return it == c->ints.end() ? 0 : it->second;
            }
    throw std::logic_error("no static field " + name);
}

void Jvm::setStaticInt(jclass cls, const std::string &name, jint value)
{
    for (Object *c = obj(cls); c != nullptr; c = c->super)
        for (const auto &f : c->fields)
            if (f->name == name && f->isStatic) {
                c->ints[f.get()] = value;
                return;
            }
    throw std::logic_error("no static field " + name);
}

Capture::Capture(FILE *stream) : capture_(stream) { capture_.start(); }

std::string Capture::finish()
{
    const std::string out = capture_.stop();
    std::string cleaned;
    // Drops a carriage return only directly before a line feed: "a\r\nb\rc" becomes "a\nb\rc". The
    // bound check keeps one at the very end.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n'))
            cleaned += out[i];
    return cleaned;
}

}  // namespace fakejvm
