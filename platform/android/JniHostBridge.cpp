/*
 * Calls methods of the Java host activity from C++ and turns failed lookups and Java exceptions
 * into empty results. Each typed call goes through callHost, which gets the thread's environment
 * from currentEnv, lets find fetch the activity and method id, runs the call and then checks for
 * an exception. The ids come from one earlier pass, resolve, so setJavaVM and resolveHost must
 * have run before calls can succeed. Strings cross through a UTF-8 and UTF-16 converter pair that
 * replaces malformed input instead of failing.
 */
#include "JniHostBridge.h"

#include "JniSupport.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cstring>
#include <utility>

using engine::log;

namespace {

// Shared by all threads without a lock, so it has to be set before any other thread calls the
// bridge.
JavaVM* s_vm = nullptr;

struct MethodSignature {
    HostBridge::Method method;
    const char* signature;
};

// The host method table: each method with the exact signature the activity declares.
// A method of the same name with another signature is a different method in Java.
constexpr MethodSignature kSignatures[] = {
    {HostBridge::Method::makeVideoViewJni, "()V"},
    {HostBridge::Method::stopMusicJni, "()V"},
    {HostBridge::Method::moveYoutubeJni, "(Ljava/lang/String;)V"},
    {HostBridge::Method::moveAppStoreJNI, "(Ljava/lang/String;)V"},
    {HostBridge::Method::showWebViewJNI, "(Ljava/lang/String;)V"},
    {HostBridge::Method::moveWebView, "(Ljava/lang/String;)V"},
    {HostBridge::Method::isWifiConnectedJNI, "()Z"},
    {HostBridge::Method::isNetWorkConnectedJNI, "()Z"},
    {HostBridge::Method::getVersionCodeJni, "()I"},
    {HostBridge::Method::getPackageID, "()Ljava/lang/String;"},
    {HostBridge::Method::forceUpdateAppJNI, "()V"},
    {HostBridge::Method::initBannerJNI, "(I)V"},
    {HostBridge::Method::initInterstitialJNI, "(I)V"},
};
// A method added to the enum and counted in kMethodCount stops the build here until the table has
// a row for it.
static_assert(sizeof(kSignatures) / sizeof(kSignatures[0]) == HostBridge::kMethodCount,
              "every host method has its signature");

// The JDK's jni.h declares the out-parameter of AttachCurrentThread void**, Android's
// JNIEnv**; this converts to either.
struct EnvOut {
    JNIEnv** env;
    operator void**() const { return reinterpret_cast<void**>(env); }
    operator JNIEnv**() const { return env; }
};

// A thread the bridge attached must leave the VM before it ends, or the VM keeps a
// Java thread for it forever.
struct ThreadAttachment {
    // Set only by currentEnv, and only on a thread it attached itself. A thread the VM already
    // knew keeps null and is left attached when it ends.
    JavaVM* vm = nullptr;
    ~ThreadAttachment()
    {
        if (vm) {
            vm->DetachCurrentThread();
        }
    }
};
// One per thread, so the destructor runs on the very thread that has to detach;
// DetachCurrentThread acts on its caller alone.
thread_local ThreadAttachment t_attachment;

constexpr char16_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is not a surrogate. Above the BMP it writes a pair:
// U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200
// give 0xDE00.
void appendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// NewStringUTF wants the VM's modified UTF-8, which differs from real UTF-8 for NUL
// and for characters outside the BMP (and Android's checked JNI aborts on those), so
// strings cross as UTF-16. Bytes that do not form a character become U+FFFD.
std::u16string utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    // The byte count is an upper bound: each pass of the loop consumes at least one byte per unit
    // written, and a four-byte character gives only two units.
    out.reserve(text.size());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t codePoint = 0;
        // The lowest code point that needs this sequence length; anything below it is an overlong
        // form. The bytes C0 80 decode to 0, which is under 0x80, so they become U+FFFD and not a
        // NUL.
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            // A stray continuation byte, or a lead of 0xF8 and above, costs one replacement and
            // one byte, so decoding resumes at the next byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t next = i + 1;
        // Stops at the first byte that is not a continuation, which is then read again as a lead.
        // E2 82 41 therefore gives U+FFFD followed by "A", and the letter is not swallowed.
        while (next < size && next <= i + extra && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
            ++next;
        }
        const bool complete = next == i + 1 + extra;
        // Complete sequences can still be invalid: ED A0 80 decodes to the surrogate 0xD800 and F4
        // 90 80 80 to 0x110000. Each gives a single U+FFFD for the whole sequence.
        if (!complete || codePoint < smallest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            out.push_back(kReplacement);
        } else {
            appendUtf16(out, codePoint);
        }
        i = next;
    }
    return out;
}

// Six bits go into each continuation byte and the rest into the lead. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// A lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(const jchar* units, jsize length)
{
    std::string out;
    // Only a starting size: units from 0x80 up need two or three bytes, so the string may still
    // grow.
    out.reserve(static_cast<size_t>(length));
    for (jsize i = 0; i < length; ++i) {
        const char32_t unit = units[i];
        // The test on i + 1 comes before the reads of the next unit, so a high surrogate at the
        // very end is not paired with memory past the array.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Reverses appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            // The extra increment then skips the low half, which would otherwise be taken for a
            // lone surrogate.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

jstring newJavaString(JNIEnv* env, const std::string& text)
{
    static_assert(sizeof(char16_t) == sizeof(jchar), "UTF-16 units are jchars");
    const std::u16string units = utf16FromUtf8(text);
    // The length is passed explicitly, so a NUL inside the text reaches Java as an ordinary
    // character and does not end the string.
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// The text must not be null, since its length is asked for at once; both callers here test the
// reference first.
std::optional<std::string> stringFromJava(JNIEnv* env, jstring text)
{
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        return std::nullopt;
    }
    // The characters are only on loan from the VM, so they are converted into an owned string
    // before being released.
    std::string out = utf8FromUtf16(units, length);
    env->ReleaseStringChars(text, units);
    return out;
}

// Falls back to the text "an exception" whenever the description cannot be had, and returns with
// nothing pending on every path.
std::string takeException(JNIEnv* env)
{
    const LocalRef<jthrowable> error(env, env->ExceptionOccurred());
    // Has to come before the lookups below: FindClass, GetMethodID and CallObjectMethod may not be
    // called while an exception is pending. The reference in `error` keeps the throwable alive
    // after the clear.
    env->ExceptionClear();
    std::string text = "an exception";
    if (!error) {
        return text;
    }
    // A system class, so finding it by name works on attached threads too. The id taken from
    // Object still runs the throwable's own toString, because CallObjectMethod dispatches
    // virtually.
    const LocalRef<jclass> objectClass(env, env->FindClass("java/lang/Object"));
    jmethodID toString =
        objectClass ? env->GetMethodID(objectClass.get(), "toString", "()Ljava/lang/String;") : nullptr;
    if (!toString) {
        env->ExceptionClear();
        return text;
    }
    const LocalRef<jstring> description(env,
                                        static_cast<jstring>(env->CallObjectMethod(error.get(), toString)));
    if (!env->ExceptionCheck() && description) {
        text = stringFromJava(env, description.get()).value_or(text);
    }
    // Covers a toString that threw itself and a stringFromJava that could not get the characters.
    env->ExceptionClear();
    return text;
}

namespace {

// Runs `invoke(env, activity, method)` once the method is found. Empty when the lookup
// failed, `invoke` gave nothing or Java threw; each leaves a log line and no exception.
template <typename Result, typename Invoke>
std::optional<Result> callHost(const JniHostBridge& bridge, const char* name, const char* signature,
                               Invoke invoke)
{
    // May be null; find tests for that before it uses the environment, so the return below is
    // reached without a JNI call.
    JNIEnv* env = JniHostBridge::currentEnv();
    // Holds the activity's local reference for the rest of the function, which keeps the object
    // valid while `invoke` runs.
    const JniHostBridge::Lookup lookup = bridge.find(env, name, signature);
    if (!lookup.method) {
        log("JniHostBridge: %s skipped: %s", name, lookup.failure.c_str());
        return std::nullopt;
    }
    std::optional<Result> result = invoke(env, lookup.activity.get(), lookup.method);
    // Checked before the result is used, because the value a JNI call returns after Java threw
    // means nothing. Whatever `invoke` produced is dropped in that case.
    if (env->ExceptionCheck()) {
        log("JniHostBridge: %s threw %s", name, takeException(env).c_str());
        return std::nullopt;
    }
    return result;
}

// The form for methods of the enum: it supplies the Java name and the table's signature, then
// forwards to the overload above.
template <typename Result, typename Invoke>
std::optional<Result> callHost(const JniHostBridge& bridge, HostBridge::Method method, Invoke invoke)
{
    return callHost<Result>(bridge, HostBridge::methodName(method), JniHostBridge::signature(method),
                            std::move(invoke));
}

} // namespace

JniHostBridge& JniHostBridge::instance()
{
    // Never destroyed: the host stays installed until the process has ended.
    static JniHostBridge* const bridge = new JniHostBridge();
    return *bridge;
}

void JniHostBridge::resolveHost(JNIEnv* env)
{
    const LocalRef<jclass> hostClass(env, env->FindClass(HostActivity::kClass));
    if (!hostClass) {
        // The failed FindClass left an exception pending, which would otherwise still be there for
        // whatever JNI call comes next.
        env->ExceptionClear();
        log("JniHostBridge: no class %s; every host call is skipped", HostActivity::kClass);
    }
    // Also run with a null class, so that the reason later calls log changes from "never looked
    // up" to "no class".
    instance().resolve(env, hostClass.get());
}

void JniHostBridge::setJavaVM(JavaVM* vm)
{
    s_vm = vm;
}

JavaVM* JniHostBridge::javaVM()
{
    return s_vm;
}

JNIEnv* JniHostBridge::currentEnv()
{
    JavaVM* vm = s_vm;
    if (!vm) {
        return nullptr;
    }
    JNIEnv* env = nullptr;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    if (state == JNI_OK) {
        return env;
    }
    // Only a detached thread is worth attaching; any other state, such as an unsupported version,
    // goes straight to the log line.
    if (state == JNI_EDETACHED && vm->AttachCurrentThread(EnvOut{&env}, nullptr) == JNI_OK) {
        // Marks the thread for detaching at its end. Later calls on it get JNI_OK from GetEnv and
        // do not come here again.
        t_attachment.vm = vm;
        return env;
    }
    log("JniHostBridge: cannot attach this thread to the Java VM (GetEnv gave %d)", static_cast<int>(state));
    return nullptr;
}

const char* JniHostBridge::signature(Method method)
{
    for (const MethodSignature& entry : kSignatures) {
        if (entry.method == method) {
            return entry.signature;
        }
    }
    return "";
}

JniHostBridge::JniHostBridge() : _className(HostActivity::kClass)
{
    // There is no reference to delete yet; this sets the failure text that calls report until
    // resolve has run.
    forget(nullptr);
}

JniHostBridge::JniHostBridge(JNIEnv* env, jclass hostClass, std::string className)
    : _className(std::move(className))
{
    resolve(env, hostClass);
}

JniHostBridge::~JniHostBridge()
{
    forget(currentEnv());
}

// Returns the bridge to its unresolved state. The environment may be null, in which case only the
// fields are reset and no JNI call is made.
void JniHostBridge::forget(JNIEnv* env)
{
    if (_class && env) {
        env->DeleteGlobalRef(_class);
    }
    _class = nullptr;
    _getter = nullptr;
    _methods.clear();
    _failure = "the host class was never looked up (no JNI_OnLoad)";
}

void JniHostBridge::resolve(JNIEnv* env, jclass hostClass)
{
    // Runs first so that nothing from an earlier class survives. Every early return below then
    // leaves _getter null, which find takes as "not resolved" and answers with _failure.
    forget(env);
    if (!hostClass) {
        _failure = "no class " + _className;
        return;
    }
    _getter = env->GetStaticMethodID(hostClass, HostActivity::kActivityGetter,
                                     HostActivity::kActivityGetterSignature);
    if (!_getter) {
        env->ExceptionClear();
        _failure = std::string("no static ") + HostActivity::kActivityGetter +
                   HostActivity::kActivityGetterSignature + " in " + _className;
        return;
    }
    _failure.clear();
    // The class passed in may be a local reference that dies with its native frame. The global one
    // stays usable from every thread and keeps the class loaded, without which the method ids
    // would lose their validity.
    _class = static_cast<jclass>(env->NewGlobalRef(hostClass));
    const auto add = [&](const char* name, const char* methodSignature) {
        jmethodID id = env->GetMethodID(hostClass, name, methodSignature);
        if (!id) {
            env->ExceptionClear(); // a host of another build: the calls fall back
        }
        // A null id is stored as well, so find learns that the method is missing without asking
        // the VM again. Name and signature are kept as bare pointers, so they must outlive the
        // bridge.
        _methods.push_back(ResolvedMethod{name, methodSignature, id});
    };
    for (const MethodSignature& entry : kSignatures) {
        add(methodName(entry.method), entry.signature);
    }
    // These are found by name and signature through callActivity and have no value in the enum.
    for (const HostMethod& service : HostActivity::kServices) {
        add(service.name, service.signature);
    }
}

JniHostBridge::Lookup JniHostBridge::find(JNIEnv* env, const char* name, const char* methodSignature) const
{
    Lookup lookup;
    if (!env) {
        lookup.failure = "no Java VM";
        return lookup;
    }
    // The getter id stands for the whole resolved state: when it is set, resolve has gone on to
    // fill _class and _methods as well.
    if (!_getter) {
        lookup.failure = _failure;
        return lookup;
    }
    lookup.activity = LocalRef<jobject>(env, env->CallStaticObjectMethod(_class, _getter));
    if (env->ExceptionCheck()) {
        lookup.failure = std::string(HostActivity::kActivityGetter) + " threw " + takeException(env);
        return lookup;
    }
    // IsInstanceOf answers true for a null object, so null has to be ruled out before the class
    // test below.
    if (!lookup.activity) {
        lookup.failure = std::string(HostActivity::kActivityGetter) + " gave no activity";
        return lookup;
    }
    // Ids taken from the host class are valid for its subclasses too, so an activity that extends
    // it also uses the stored ones.
    if (env->IsInstanceOf(lookup.activity.get(), _class)) {
        const auto resolved = std::find_if(_methods.begin(), _methods.end(), [&](const ResolvedMethod& m) {
            // Both strings must match, since Java overloads share a name and differ only in
            // signature.
            return std::strcmp(m.name, name) == 0 && std::strcmp(m.signature, methodSignature) == 0;
        });
        if (resolved != _methods.end()) {
            lookup.method = resolved->id;
        } else {
            // For a method in neither table: it is looked up on each call, from the class
            // reference held here.
            lookup.method = env->GetMethodID(_class, name, methodSignature);
        }
    } else {
        // The getter may hand out an object of another class; its class comes from the
        // object, never from a lookup by name, so this too works on every thread.
        const LocalRef<jclass> activityClass(env, env->GetObjectClass(lookup.activity.get()));
        lookup.method = env->GetMethodID(activityClass.get(), name, methodSignature);
    }
    if (!lookup.method) {
        // GetMethodID leaves a NoSuchMethodError pending when it fails. After a stored null id
        // nothing is pending and the clear has no effect.
        env->ExceptionClear();
        lookup.failure = std::string("the activity has no method ") + name + methodSignature;
    }
    return lookup;
}

// Performs the full lookup, getter call included, so the answer holds for the present moment: it
// is false while there is no activity, even if the class declares the method.
bool JniHostBridge::has(Method method)
{
    return find(currentEnv(), methodName(method), signature(method)).method != nullptr;
}

// A void method has no value to return, so the lambda's `true` only marks that the call was made.
// callHost discards it if Java threw, and has_value then reports false.
bool JniHostBridge::callVoid(Method method)
{
    return callHost<bool>(*this, method,
                          [](JNIEnv* env, jobject activity, jmethodID id) {
                              env->CallVoidMethod(activity, id);
                              return std::optional<bool>(true);
                          })
        .has_value();
}

bool JniHostBridge::callVoidWithInt(Method method, int value)
{
    return callHost<bool>(*this, method,
                          [value](JNIEnv* env, jobject activity, jmethodID id) {
                              env->CallVoidMethod(activity, id, static_cast<jint>(value));
                              return std::optional<bool>(true);
                          })
        .has_value();
}

bool JniHostBridge::callVoidWithString(Method method, const std::string& text)
{
    return callHost<bool>(*this, method,
                          [&text](JNIEnv* env, jobject activity, jmethodID id) -> std::optional<bool> {
                              // Must outlive the call below, and is released when the lambda
                              // returns, so repeated calls do not pile up local references.
                              const LocalRef<jstring> argument(env, newJavaString(env, text));
                              if (!argument) {
                                  return std::nullopt; // out of memory, pending: logged as thrown
                              }
                              env->CallVoidMethod(activity, id, argument.get());
                              return true;
                          })
        .has_value();
}

// Three outcomes: true, false and empty for "not found". A caller must test has_value first,
// because a plain truth test on the optional also passes for an answer of false.
std::optional<bool> JniHostBridge::callBoolean(Method method)
{
    return callHost<bool>(*this, method, [](JNIEnv* env, jobject activity, jmethodID id) {
        return std::optional<bool>(env->CallBooleanMethod(activity, id) != JNI_FALSE);
    });
}

bool JniHostBridge::makeVideoViewJni()
{
    return callVoid(Method::makeVideoViewJni);
}

bool JniHostBridge::stopMusicJni()
{
    return callVoid(Method::stopMusicJni);
}

bool JniHostBridge::moveYoutubeJni(const std::string& url)
{
    return callVoidWithString(Method::moveYoutubeJni, url);
}

bool JniHostBridge::moveAppStoreJNI(const std::string& packageName)
{
    return callVoidWithString(Method::moveAppStoreJNI, packageName);
}

bool JniHostBridge::showWebViewJNI(const std::string& url)
{
    return callVoidWithString(Method::showWebViewJNI, url);
}

bool JniHostBridge::moveWebView(const std::string& url)
{
    return callVoidWithString(Method::moveWebView, url);
}

std::optional<bool> JniHostBridge::isWifiConnectedJNI()
{
    return callBoolean(Method::isWifiConnectedJNI);
}

std::optional<bool> JniHostBridge::isNetWorkConnectedJNI()
{
    return callBoolean(Method::isNetWorkConnectedJNI);
}

std::optional<int> JniHostBridge::getVersionCodeJni()
{
    // As with the booleans, an answer of 0 stays distinct from a failed call, which is empty.
    return callHost<int>(*this, Method::getVersionCodeJni, [](JNIEnv* env, jobject activity, jmethodID id) {
        return std::optional<int>(env->CallIntMethod(activity, id));
    });
}

std::optional<std::string> JniHostBridge::getPackageID()
{
    return callHost<std::string>(
        *this, Method::getPackageID,
        [](JNIEnv* env, jobject activity, jmethodID id) -> std::optional<std::string> {
            const LocalRef<jstring> answer(env, static_cast<jstring>(env->CallObjectMethod(activity, id)));
            // Tested before the null check, so that a throwing host is not also logged as having
            // returned null.
            if (env->ExceptionCheck()) {
                return std::nullopt; // logged by callHost
            }
            if (!answer) {
                log("JniHostBridge: getPackageID gave null");
                return std::nullopt;
            }
            // May be empty with an exception pending when the characters cannot be had; callHost
            // then logs and clears it.
            return stringFromJava(env, answer.get());
        });
}

bool JniHostBridge::forceUpdateAppJNI()
{
    return callVoid(Method::forceUpdateAppJNI);
}

bool JniHostBridge::initBannerJNI(int useBanner)
{
    return callVoidWithInt(Method::initBannerJNI, useBanner);
}

bool JniHostBridge::initInterstitialJNI(int useInterstitial)
{
    return callVoidWithInt(Method::initInterstitialJNI, useInterstitial);
}

// For methods described by a HostMethod instead of the enum. `invoke` reports only success, so any
// value it obtains has to leave through its captures, as JniFileSource does.
bool callActivity(const HostMethod& method,
                  const std::function<bool(JNIEnv* env, jobject activity, jmethodID method)>& invoke)
{
    // Capturing `invoke` by reference is sound because callHost runs the lambda before it returns
    // and does not keep it.
    return callHost<bool>(JniHostBridge::instance(), method.name, method.signature,
                          [&invoke](JNIEnv* env, jobject activity, jmethodID id) -> std::optional<bool> {
                              if (!invoke(env, activity, id)) {
                                  return std::nullopt;
                              }
                              return true;
                          })
        .has_value();
}
