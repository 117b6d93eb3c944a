// The host bridge over JNI. Each call asks the host activity class for the activity
// object (its static getter), looks the method up on that object's class by the exact
// signature of the host method table, and calls it. Only the Java VM is kept between
// calls, so an activity that is replaced, or not there yet, is always asked afresh.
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
// The game calls it on the main thread; a thread the VM does not know is attached on
// its first call and detached when it ends.
#pragma once

#include "HostActivity.h"
#include "app/HostBridge.h"

#include <jni.h>

#include <optional>
#include <string>

class JniHostBridge : public HostBridge {
public:
    // The JNI version the library asks for: present on every Android and JDK.
    static constexpr jint kJniVersion = JNI_VERSION_1_6;

    // The bridge JNI_OnLoad installs, for the class `HostActivity::kClass`.
    static JniHostBridge& instance();

    // The process's Java VM, kept from JNI_OnLoad; until it is set every call is "not found".
    static void setJavaVM(JavaVM* vm);
    static JavaVM* javaVM();
    // The calling thread's environment, attaching the thread when the VM does not know
    // it yet; null without a VM or when the thread cannot be attached (logged).
    static JNIEnv* currentEnv();

    // The JNI signature of a host method, as the host activity declares it.
    static const char* signature(Method method);

    // `activityClass` in JNI's form, e.g. "org/storygame/app/StoryActivity".
    explicit JniHostBridge(std::string activityClass = HostActivity::kClass);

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

    std::string _activityClass;
};
