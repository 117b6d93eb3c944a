// The host bridge over JNI. The host activity class, its static getter and the ids
// of every host and service method it declares are resolved once, from a thread that
// sees the app's classes (JNI_OnLoad), and kept as global references: on Android a
// thread that native code attached finds only the system's classes by name, so a
// lookup at call time would fail there. Each call asks the getter for the activity
// object and calls the method on it; an object of another class than the host's has
// the method looked up on its own class, which needs no lookup by name either. The
// activity is asked afresh at every call, so one that is replaced, or not there yet,
// is always the one called.
//
// A lookup that fails (no class, no getter, a null activity, no method of that
// signature) skips the call; a Java exception thrown by the getter or the method is
// cleared. Either way the call answers "not found", so the caller's fallback applies,
// and leaves one log line; `has` only looks and logs nothing. No Java exception is left
// pending. Every local reference a call makes is released before it returns, so the
// bridge may be called any number of times from a native frame that never returns to
// Java. Strings cross as real UTF-8 (characters outside the BMP included); bytes that
// are not UTF-8 arrive in Java as U+FFFD.
//
// The game calls it on the main thread; any other thread works too: one the VM does
// not know is attached on its first call and detached when it ends.
#pragma once

#include "HostActivity.h"
#include "JniSupport.h"
#include "app/HostBridge.h"

#include <jni.h>

#include <optional>
#include <string>
#include <vector>

class JniHostBridge : public HostBridge {
public:
    // The JNI version the library asks for: present on every Android and JDK.
    static constexpr jint kJniVersion = JNI_VERSION_1_6;

    // The bridge JNI_OnLoad installs, for the class `HostActivity::kClass` once
    // resolveHost has found it; until then every call is "not found".
    static JniHostBridge& instance();
    // Finds the host activity class by name for instance(). Only JNI_OnLoad may call
    // it: the one native frame of the library where the app's class loader answers.
    static void resolveHost(JNIEnv* env);

    // The process's Java VM, kept from JNI_OnLoad; until it is set every call is "not found".
    static void setJavaVM(JavaVM* vm);
    static JavaVM* javaVM();
    // The calling thread's environment, attaching the thread when the VM does not know
    // it yet; null without a VM or when the thread cannot be attached (logged).
    static JNIEnv* currentEnv();

    // The JNI signature of a host method, as the host activity declares it.
    static const char* signature(Method method);

    // A bridge over `hostClass` (null: there is none), resolved at once; `className`
    // names it in the log lines.
    JniHostBridge(JNIEnv* env, jclass hostClass, std::string className);
    ~JniHostBridge() override;
    JniHostBridge(const JniHostBridge&) = delete;
    JniHostBridge& operator=(const JniHostBridge&) = delete;

    // The activity object and its method `name` of `signature`, for one call; holds the
    // local reference to the activity until it goes. Without the method, `failure`
    // says why, and no exception is pending.
    struct Lookup {
        LocalRef<jobject> activity;
        jmethodID method = nullptr;
        std::string failure;
    };
    Lookup find(JNIEnv* env, const char* name, const char* signature) const;

    bool has(Method method) override;

    bool makeVideoViewJni() override;
    bool stopMusicJni() override;
    bool moveYoutubeJni(const std::string& url) override;
    bool moveAppStoreJNI(const std::string& packageName) override;
    bool showWebViewJNI(const std::string& url) override;
    bool moveWebView(const std::string& url) override;
    std::optional<bool> isWifiConnectedJNI() override;
    std::optional<bool> isNetWorkConnectedJNI() override;
    std::optional<int> getVersionCodeJni() override;
    std::optional<std::string> getPackageID() override;
    bool forceUpdateAppJNI() override;
    bool initBannerJNI(int useBanner) override;
    bool initInterstitialJNI(int useInterstitial) override;

private:
    bool callVoid(Method method);
    bool callVoidWithInt(Method method, int value);
    bool callVoidWithString(Method method, const std::string& text);
    std::optional<bool> callBoolean(Method method);

    JniHostBridge();
    void resolve(JNIEnv* env, jclass hostClass);
    void forget(JNIEnv* env);

    struct ResolvedMethod {
        const char* name;
        const char* signature;
        jmethodID id; // null: the host class lacks it
    };

    std::string _className;
    jclass _class = nullptr; // a global reference; null until resolved
    jmethodID _getter = nullptr;
    std::vector<ResolvedMethod> _methods;
    std::string _failure; // why there is no getter to call
};
