// The services of the host activity the game runs in: the intro video, web and store
// pages, network state, version information and the advertising switches. The game
// reaches the host only through this interface; the Android host implements it over
// JNI, the desktop program itself.
//
// Every call answers whether the host has the method. A host without it makes the
// call do nothing (an empty optional, or false), and the caller's fallback applies.
// One host is installed for the process; until one is, the host has no methods.
// Main thread only.
#pragma once

#include <optional>
#include <string>

class HostBridge {
public:
    // The host methods, by their names in the host activity.
    enum class Method {
        makeVideoViewJni,
        stopMusicJni,
        moveYoutubeJni,
        moveAppStoreJNI,
        showWebViewJNI,
        moveWebView,
        isWifiConnectedJNI,
        isNetWorkConnectedJNI,
        getVersionCodeJni,
        getPackageID,
        forceUpdateAppJNI,
        initBannerJNI,
        initInterstitialJNI,
    };
    static constexpr int kMethodCount = 13;
    static const char* methodName(Method method);

    virtual ~HostBridge() = default;

    // Whether the host has the method, without calling it.
    virtual bool has(Method method) = 0;

    virtual bool makeVideoViewJni() = 0;
    virtual bool stopMusicJni() = 0;
    virtual bool moveYoutubeJni(const std::string& url) = 0;
    virtual bool moveAppStoreJNI(const std::string& packageName) = 0;
    virtual bool showWebViewJNI(const std::string& url) = 0;
    virtual bool moveWebView(const std::string& url) = 0;
    virtual std::optional<bool> isWifiConnectedJNI() = 0;
    virtual std::optional<bool> isNetWorkConnectedJNI() = 0;
    virtual std::optional<int> getVersionCodeJni() = 0;
    virtual std::optional<std::string> getPackageID() = 0;
    virtual bool forceUpdateAppJNI() = 0;
    virtual bool initBannerJNI(int useBanner) = 0;
    virtual bool initInterstitialJNI(int useInterstitial) = 0;

    // The installed host; never null.
    static HostBridge* get();
    // Not owned; it must outlive its use. Null goes back to the host without methods.
    static void install(HostBridge* host);
};
