// The Java side of the JNI tests: one Java VM for the test process (created by a
// GoogleTest environment before the first test), the library loaded into it from Java
// with System.load as the host activity would, and a handle on the stand-in activity
// class (tests/jni/java/org/storygame/app/StoryActivity.java) to steer it and read
// what it recorded. The stand-in classes come from a class loader of their own, not
// the class path, as an app's classes do on Android: only a thread that came from
// Java (or JNI_OnLoad) finds them by name. The VM runs with -Xcheck:jni; what it prints is kept so that a
// test can require silence. Main thread only, the thread that created the VM.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <vector>

namespace jni_test {

class JavaHost {
public:
    // Valid once the environment is set up (that is, inside every test).
    static JavaHost& get();

    JavaVM* vm() const { return _vm; }
    JNIEnv* env() const { return _env; }
    // Whether loading the library from Java installed its JNI bridge as the host.
    bool bridgeInstalledByLoad() const { return _bridgeInstalledByLoad; }

    // What the activity getter hands out: "full", "throwing" (every host method throws),
    // "partial" (PartialActivity), "plain" (a java.lang.Object), "null", or
    // "throwingGetter" (the getter itself throws).
    void use(const char* kind);
    // The answers of the full activity; no package id makes getPackageID return null.
    void answer(bool wifi, bool network, int versionCode, const std::optional<std::string>& packageId);
    // The host calls recorded since the last take, as "name(argument)".
    std::vector<std::string> takeCalls();
    // Whether the thread of the last recorded call is still attached to the VM.
    bool lastCallerAlive();

    // Java calls of the library's natives.
    void endVideo();
    void resumeActivity();

    // The phone the activity plays: assets served from `assetFolder` (empty: none), the
    // writable folder it gives, sound calls accepted and files of unknown length.
    void serve(const std::string& assetFolder, const std::string& writable);
    int servedFiles();
    long long servedBytes();
    void soundAnswers(bool accepted, float duration);
    // The sound calls since the last take, as "name(arguments)".
    std::vector<std::string> takeSoundCalls();

    // The GL view's and the activity's natives, called from Java.
    void surfaceCreated();
    void surfaceChanged(int width, int height);
    // Frame clock steps of 1/60 s unless told otherwise.
    static constexpr long long kFrameNanos = 16666667;
    void drawFrames(int count, long long stepNanos = kFrameNanos);
    void passTime(long long nanos);
    long long timeDrawFrames(int count, long long stepNanos = kFrameNanos);
    struct Pointer {
        int id;
        float x; // pixels from the surface's top left
        float y;
    };
    // phase: "began", "moved", "ended" or "cancelled".
    void touches(const char* phase, const std::vector<Pointer>& pointers);
    void backKey();
    void pause();
    void resume();
    void soundFinished(int id);

    jclass activityClass() const { return _activityClass; }
    // A class of the host's class loader by its binary name ("org.storygame.app.X"), as a
    // global reference; null when there is none.
    jclass loadClass(const char* name);

    // What the VM printed (warnings of -Xcheck:jni included) since the last take.
    static std::string takeVmOutput();

    // Starts the VM and loads the library; records a test failure when either fails.
    void start();

private:
    std::vector<std::string> takeLines(const char* method);
    void callStatic(const char* name, const char* what);
    jmethodID staticMethod(const char* name, const char* signature);
    // Records a failure for a Java exception left by the test's own calls; false then.
    bool checkNoException(const char* what);
    bool makeClassLoader();

    JavaVM* _vm = nullptr;
    JNIEnv* _env = nullptr;
    jclass _activityClass = nullptr; // a global reference
    jobject _loader = nullptr;       // a global reference: the loader of the host classes
    jmethodID _loadClass = nullptr;
    bool _bridgeInstalledByLoad = false;
};

} // namespace jni_test
