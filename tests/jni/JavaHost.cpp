/*
 * Runs a Java VM inside the test process and drives a Java activity class in it, which in turn
 * calls the library's natives. A global test environment starts the single shared host before the
 * first test; starting creates the VM, builds a class loader, loads the activity class through it
 * and then has Java load the library, each step relying on the one before. After that, the driving
 * methods look up a static Java method, call it with converted arguments and turn a pending
 * exception into a test failure. They share one JNIEnv, which belongs to the thread that created
 * the VM, so they must be called on that thread. VM output arrives separately, from any thread,
 * and gathers in a locked string until a test takes it.
 */
#include "JavaHost.h"

#include "HostActivity.h"
#include "JniHostBridge.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define STORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a preprocessor that lacks __has_feature could not parse the call
// form, even behind a defined() in the same condition.
#define STORY_ASAN 1
#endif
#endif

#if defined(STORY_ASAN)
// The VM takes SIGSEGV, SIGBUS and SIGFPE for its own ends (implicit null checks,
// safepoint polls, stack banging, integer division), so AddressSanitizer must leave
// those signals to it. Its heap checks stay on.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1";
}

// The VM keeps what its own allocator handed out until the process ends, in memory the
// leak checker does not scan. Only that allocator is named, so a leak of the library's,
// even one made in a native that Java called, is still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    // One pattern a line; a leak is left out of the report when any frame of its allocation stack
    // matches one.
    return "leak:os::malloc\nleak:os::strdup\nleak:os::realloc\n";
}
#endif

namespace jni_test {

namespace {

// Guards s_vmOutput, which VM threads append to while the test thread may be taking it.
std::mutex s_outputMutex;
std::string s_vmOutput;

// The VM prints through this (from any of its threads): kept for the tests, and shown.
jint JNICALL captureVmOutput(FILE* stream, const char* format, va_list args)
{
    // A longer message is cut to fit: of 5000 characters, 4095 and the ending zero are kept, yet
    // the returned length is still 5000, as vfprintf would report it.
    char line[4096];
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    {
        // Held for the append alone, so a slow write to the stream does not keep other threads
        // waiting.
        std::lock_guard<std::mutex> lock(s_outputMutex);
        s_vmOutput += line;
    }
    std::fputs(line, stream ? stream : stderr);
    return length;
}

JavaHost s_host;

// GoogleTest runs SetUp before the tests, and a fatal failure in it, such as a VM that does not
// start, keeps them from running.
class JavaVmEnvironment : public ::testing::Environment {
public:
    void SetUp() override { s_host.start(); }
};

// The initializer does the work: it registers the environment during static initialization, ahead
// of RUN_ALL_TESTS. GoogleTest owns the object and deletes it.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new JavaVmEnvironment);

} // namespace

// The reference may be taken at any time, but the Java calls need start() to have succeeded first.
JavaHost& JavaHost::get()
{
    return s_host;
}

// Returns void because the ASSERT macros leave the function with a plain return; the first failure
// therefore skips all later steps.
void JavaHost::start()
{
    // The host classes are not on the class path: a class loader of their own loads
    // them, as an app's loader does on Android, so that a native thread looking them up
    // by name fails here as it does on a phone.
    JavaVMOption options[] = {
        // The VM checks every JNI call the library makes and warns about misuse.
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        // No handlers for the terminal signals: ctest may stop the test as usual.
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-XX:-UsePerfData"), nullptr},
        {const_cast<char*>("-Xmx64m"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureVmOutput)},
    };
    JavaVMInitArgs arguments{};
    arguments.version = JniHostBridge::kJniVersion;
    arguments.nOptions = static_cast<jint>(sizeof(options) / sizeof(options[0]));
    arguments.options = options;
    // An option the VM does not know makes its creation fail, so a setting the tests count on
    // cannot be dropped silently.
    arguments.ignoreUnrecognized = JNI_FALSE;
    void* env = nullptr;
    // The calling thread becomes attached to the VM, and env is valid on that thread only.
    const jint created = JNI_CreateJavaVM(&_vm, &env, &arguments);
    ASSERT_EQ(created, JNI_OK) << "cannot start a Java VM";
    _env = static_cast<JNIEnv*>(env);

    ASSERT_TRUE(makeClassLoader());
    // A class loader takes the name with dots, where FindClass would want slashes.
    _activityClass = loadClass("org.storygame.app.StoryActivity");
    ASSERT_NE(_activityClass, nullptr) << HostActivity::kClass << " is not in " << STORY_JNI_CLASSES;

    jstring path = _env->NewStringUTF(STORY_JNI_LIBRARY);
    // Java does the loading because the VM ties a native library to the class loader of the class
    // that loads it, and the activity's loader is the one that can see the host classes.
    _env->CallStaticVoidMethod(_activityClass, staticMethod("load", "(Ljava/lang/String;)V"), path);
    _env->DeleteLocalRef(path);
    ASSERT_TRUE(checkNoException("System.load of " STORY_JNI_LIBRARY));
    // The cast gives null when no bridge is set or it is of another type, and null never equals
    // the instance's address, so both cases record false.
    _bridgeInstalledByLoad = dynamic_cast<JniHostBridge*>(HostBridge::get()) == &JniHostBridge::instance();
}

// A chain in which each step needs the object or method ID from the step before and no pending
// exception, since JNI permits few calls while one is pending. Once a step yields null, the later
// ones yield null too, and control still reaches the clean-up at the end.
bool JavaHost::makeClassLoader()
{
    // new URLClassLoader(new URL[] {new File(STORY_JNI_CLASSES).toURI().toURL()}), its
    // parent the system's loader, which does not see the classes.
    std::vector<jobject> locals;
    // Records each local reference for release at the end. This thread has no Java method to
    // return from that would free them, so they would otherwise pile up while it stays attached.
    const auto keep = [&](jobject local) {
        locals.push_back(local);
        return local;
    };
    const auto made = [&](const char* what) { return checkNoException(what); };
    jclass fileClass = static_cast<jclass>(keep(_env->FindClass("java/io/File")));
    jclass uriClass = static_cast<jclass>(keep(_env->FindClass("java/net/URI")));
    jclass urlClass = static_cast<jclass>(keep(_env->FindClass("java/net/URL")));
    jclass loaderClass = static_cast<jclass>(keep(_env->FindClass("java/net/URLClassLoader")));
    bool ok = made("finding the class loader's classes");
    jobject folder = ok ? keep(_env->NewStringUTF(STORY_JNI_CLASSES)) : nullptr;
    jmethodID fileOf = ok ? _env->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V") : nullptr;
    jobject file = ok && made("File(String)") ? keep(_env->NewObject(fileClass, fileOf, folder)) : nullptr;
    jmethodID toUri =
        file && made("new File") ? _env->GetMethodID(fileClass, "toURI", "()Ljava/net/URI;") : nullptr;
    jobject uri = toUri && made("File.toURI") ? keep(_env->CallObjectMethod(file, toUri)) : nullptr;
    jmethodID toUrl =
        uri && made("toURI") ? _env->GetMethodID(uriClass, "toURL", "()Ljava/net/URL;") : nullptr;
    jobject url = toUrl && made("URI.toURL") ? keep(_env->CallObjectMethod(uri, toUrl)) : nullptr;
    // The third argument fills every element, so the one-element array already holds the URL.
    jobject urls = url && made("toURL") ? keep(_env->NewObjectArray(1, urlClass, url)) : nullptr;
    jmethodID loaderOf =
        urls && made("URL[]") ? _env->GetMethodID(loaderClass, "<init>", "([Ljava/net/URL;)V") : nullptr;
    jobject loader = loaderOf && made("URLClassLoader(URL[])")
                         ? keep(_env->NewObject(loaderClass, loaderOf, urls))
                         : nullptr;
    ok = loader && made("making the host's class loader");
    if (ok) {
        // The local reference is deleted just below, so a global one has to keep the loader alive
        // for later loadClass calls.
        _loader = _env->NewGlobalRef(loader);
        _loadClass = _env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
        ok = made("finding loadClass");
    }
    // Failed steps leave nulls in the list. Deleting local references is allowed even while an
    // exception is pending.
    for (jobject local : locals) {
        if (local) {
            _env->DeleteLocalRef(local);
        }
    }
    return ok;
}

// Gives a global reference, usable beyond this call, or null when the loader throws. No failure is
// recorded here: the caller decides what a missing class means, as start() does with its
// assertion.
jclass JavaHost::loadClass(const char* name)
{
    jstring binaryName = _env->NewStringUTF(name);
    jobject local = _env->CallObjectMethod(_loader, _loadClass, binaryName);
    _env->DeleteLocalRef(binaryName);
    if (_env->ExceptionCheck()) {
        // Cleared before returning, as a pending exception would spoil the next JNI call.
        _env->ExceptionClear();
        return nullptr;
    }
    auto global = static_cast<jclass>(_env->NewGlobalRef(local));
    _env->DeleteLocalRef(local);
    return global;
}

// Looks the method up afresh on each call. A name or signature the class lacks gives null, and the
// error is reported here under the method's name.
jmethodID JavaHost::staticMethod(const char* name, const char* signature)
{
    jmethodID method = _env->GetStaticMethodID(_activityClass, name, signature);
    checkNoException(name);
    return method;
}

// Gives true when nothing is pending. Otherwise it records a non-fatal failure, so the test
// carries on with the exception cleared. The text in what completes the sentence "Java threw while
// ...".
bool JavaHost::checkNoException(const char* what)
{
    if (!_env->ExceptionCheck()) {
        return true;
    }
    _env->ExceptionDescribe(); // prints and clears
    ADD_FAILURE() << "Java threw while " << what;
    return false;
}

void JavaHost::use(const char* kind)
{
    jstring text = _env->NewStringUTF(kind);
    _env->CallStaticVoidMethod(_activityClass, staticMethod("use", "(Ljava/lang/String;)V"), text);
    // Released before the exception check, which JNI allows, so the reference goes whether or not
    // Java threw.
    _env->DeleteLocalRef(text);
    checkNoException("choosing the activity");
}

// An absent packageId reaches Java as a null array and an empty one as an array of length zero, so
// the two stay distinct. Bytes are passed rather than a Java string because NewStringUTF expects
// modified UTF-8 and stops at the first zero, while an array carries any content unchanged.
void JavaHost::answer(bool wifi, bool network, int versionCode, const std::optional<std::string>& packageId)
{
    jbyteArray bytes = nullptr;
    if (packageId) {
        const auto size = static_cast<jsize>(packageId->size());
        bytes = _env->NewByteArray(size);
        _env->SetByteArrayRegion(bytes, 0, size, reinterpret_cast<const jbyte*>(packageId->data()));
    }
    // The arguments are variadic, so the compiler cannot check them: the VM reads them by the
    // signature, here two booleans, an int and a byte array. The casts keep each argument to the
    // type its letter names.
    _env->CallStaticVoidMethod(_activityClass, staticMethod("answer", "(ZZI[B)V"),
                               wifi ? JNI_TRUE : JNI_FALSE, network ? JNI_TRUE : JNI_FALSE,
                               static_cast<jint>(versionCode), bytes);
    if (bytes) {
        _env->DeleteLocalRef(bytes);
    }
    checkNoException("setting the answers");
}

// Fetches a byte array from the named Java method and splits it at newlines. A null array and an
// empty one both give an empty list.
std::vector<std::string> JavaHost::takeLines(const char* method)
{
    auto bytes =
        static_cast<jbyteArray>(_env->CallStaticObjectMethod(_activityClass, staticMethod(method, "()[B")));
    checkNoException(method);
    std::vector<std::string> calls;
    if (!bytes) {
        return calls;
    }
    std::string text(static_cast<size_t>(_env->GetArrayLength(bytes)), '\0');
    _env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()),
                             reinterpret_cast<jbyte*>(text.data()));
    _env->DeleteLocalRef(bytes);
    size_t start = 0;
    // For "a", newline, "b", the first pass finds the newline at 1 and adds "a"; the second starts
    // at 2, finds none, adds "b" and stops. Because start may equal the size, text ending in a
    // newline yields a last, empty entry.
    while (!text.empty() && start <= text.size()) {
        const size_t end = text.find('\n', start);
        calls.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return calls;
}

std::vector<std::string> JavaHost::takeCalls()
{
    return takeLines("takeCalls");
}

std::vector<std::string> JavaHost::takeSoundCalls()
{
    return takeLines("takeSoundCalls");
}

// For Java methods without arguments or result; name picks the method and what describes the call
// in a failure.
void JavaHost::callStatic(const char* name, const char* what)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod(name, "()V"));
    checkNoException(what);
}

void JavaHost::serve(const std::string& assetFolder, const std::string& writable)
{
    // Only an empty asset folder is turned into null; an empty writable path is still passed as an
    // empty Java string.
    jstring folder = assetFolder.empty() ? nullptr : _env->NewStringUTF(assetFolder.c_str());
    jstring path = _env->NewStringUTF(writable.c_str());
    _env->CallStaticVoidMethod(
        _activityClass, staticMethod("serve", "(Ljava/lang/String;Ljava/lang/String;)V"), folder, path);
    if (folder) {
        _env->DeleteLocalRef(folder);
    }
    _env->DeleteLocalRef(path);
    checkNoException("setting the phone up");
}

int JavaHost::servedFiles()
{
    const jint files = _env->CallStaticIntMethod(_activityClass, staticMethod("servedFiles", "()I"));
    checkNoException("counting the served files");
    return files;
}

long long JavaHost::servedBytes()
{
    const jlong bytes = _env->CallStaticLongMethod(_activityClass, staticMethod("servedBytes", "()J"));
    checkNoException("counting the served bytes");
    return bytes;
}

void JavaHost::soundAnswers(bool accepted, float duration)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("soundAnswers", "(ZF)V"),
                               accepted ? JNI_TRUE : JNI_FALSE, static_cast<jfloat>(duration));
    checkNoException("setting the sound answers");
}

void JavaHost::surfaceCreated()
{
    callStatic("surfaceCreated", "calling nativeOnSurfaceCreated");
}

void JavaHost::surfaceChanged(int width, int height)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("surfaceChanged", "(II)V"),
                               static_cast<jint>(width), static_cast<jint>(height));
    checkNoException("calling nativeOnSurfaceChanged");
}

void JavaHost::drawFrames(int count, long long stepNanos)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("drawFrames", "(IJ)V"), static_cast<jint>(count),
                               static_cast<jlong>(stepNanos));
    checkNoException("calling nativeOnDrawFrame");
}

void JavaHost::passTime(long long nanos)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("passTime", "(J)V"), static_cast<jlong>(nanos));
    checkNoException("moving the clock");
}

long long JavaHost::timeDrawFrames(int count, long long stepNanos)
{
    const jlong nanos = _env->CallStaticLongMethod(_activityClass, staticMethod("timeDrawFrames", "(IJ)J"),
                                                   static_cast<jint>(count), static_cast<jlong>(stepNanos));
    checkNoException("timing nativeOnDrawFrame");
    return nanos;
}

// Splits the pointers into three parallel arrays in which one index stands for one pointer: (7,
// 10, 20) and (9, 30, 40) become ids 7, 9, xs 10, 30 and ys 20, 40. An empty list gives three
// arrays of length zero.
void JavaHost::touches(const char* phase, const std::vector<Pointer>& pointers)
{
    const auto count = static_cast<jsize>(pointers.size());
    std::vector<jint> ids;
    std::vector<jfloat> xs;
    std::vector<jfloat> ys;
    for (const Pointer& pointer : pointers) {
        ids.push_back(pointer.id);
        xs.push_back(pointer.x);
        ys.push_back(pointer.y);
    }
    jstring name = _env->NewStringUTF(phase);
    jintArray idArray = _env->NewIntArray(count);
    jfloatArray xArray = _env->NewFloatArray(count);
    jfloatArray yArray = _env->NewFloatArray(count);
    // These calls copy the values into the Java arrays, so Java holds nothing that points into the
    // vectors.
    _env->SetIntArrayRegion(idArray, 0, count, ids.data());
    _env->SetFloatArrayRegion(xArray, 0, count, xs.data());
    _env->SetFloatArrayRegion(yArray, 0, count, ys.data());
    _env->CallStaticVoidMethod(_activityClass, staticMethod("touches", "(Ljava/lang/String;[I[F[F)V"), name,
                               idArray, xArray, yArray);
    _env->DeleteLocalRef(name);
    _env->DeleteLocalRef(idArray);
    _env->DeleteLocalRef(xArray);
    _env->DeleteLocalRef(yArray);
    checkNoException("calling the touch natives");
}

void JavaHost::backKey()
{
    callStatic("backKey", "calling nativeOnKeyBack");
}

void JavaHost::pause()
{
    callStatic("pause", "calling nativeOnPause");
}

void JavaHost::resume()
{
    callStatic("resume", "calling nativeOnResume");
}

void JavaHost::soundFinished(int id)
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("soundFinished", "(I)V"), static_cast<jint>(id));
    checkNoException("calling nativeOnSoundFinished");
}

bool JavaHost::lastCallerAlive()
{
    const jboolean alive =
        _env->CallStaticBooleanMethod(_activityClass, staticMethod("lastCallerAlive", "()Z"));
    checkNoException("asking for the last caller");
    return alive != JNI_FALSE;
}

void JavaHost::endVideo()
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("endVideo", "()V"));
    checkNoException("calling nativeCppEndVideo");
}

void JavaHost::resumeActivity()
{
    _env->CallStaticVoidMethod(_activityClass, staticMethod("resumeActivity", "()V"));
    checkNoException("calling nativeOnResumeCallback");
}

// Hands over what was captured since the previous take, or since the VM started, and leaves the
// store empty. A test interested only in its own output should therefore take once before it acts.
std::string JavaHost::takeVmOutput()
{
    std::lock_guard<std::mutex> lock(s_outputMutex);
    std::string output;
    // Swapping under the lock reads and empties in one step, so a line printed meanwhile lands in
    // this take or the next, never in neither.
    output.swap(s_vmOutput);
    return output;
}

} // namespace jni_test
