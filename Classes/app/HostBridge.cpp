#include "app/HostBridge.h"

namespace {

// Stands in until a host is installed: it has no methods, so every fallback applies.
class AbsentHost : public HostBridge {
public:
    bool has(Method) override { return false; }
    bool makeVideoViewJni() override { return false; }
    bool stopMusicJni() override { return false; }
    bool moveYoutubeJni(const std::string&) override { return false; }
    bool moveAppStoreJNI(const std::string&) override { return false; }
    bool showWebViewJNI(const std::string&) override { return false; }
    bool moveWebView(const std::string&) override { return false; }
    // Empty means that the host cannot tell, which a caller can distinguish from a definite false.
    std::optional<bool> isWifiConnectedJNI() override { return std::nullopt; }
    std::optional<bool> isNetWorkConnectedJNI() override { return std::nullopt; }
    std::optional<int> getVersionCodeJni() override { return std::nullopt; }
    std::optional<std::string> getPackageID() override { return std::nullopt; }
    bool forceUpdateAppJNI() override { return false; }
    bool initBannerJNI(int) override { return false; }
    bool initInterstitialJNI(int) override { return false; }
};

AbsentHost s_absentHost;
HostBridge* s_host = &s_absentHost;

} // namespace

const char* HostBridge::methodName(Method method)
{
    // The order must match the enum Method, whose values index this table: moveWebView is value 5
    // and the sixth name. A new method needs a name here and a higher kMethodCount.
    static const char* const kNames[kMethodCount] = {
        "makeVideoViewJni",    "stopMusicJni", "moveYoutubeJni",     "moveAppStoreJNI",
        "showWebViewJNI",      "moveWebView",  "isWifiConnectedJNI", "isNetWorkConnectedJNI",
        "getVersionCodeJni",   "getPackageID", "forceUpdateAppJNI",  "initBannerJNI",
        "initInterstitialJNI",
    };
    const int index = static_cast<int>(method);
    // A value cast from an out-of-range integer gives an empty name instead of a read past the
    // table.
    return index >= 0 && index < kMethodCount ? kNames[index] : "";
}

HostBridge* HostBridge::get()
{
    return s_host;
}

void HostBridge::install(HostBridge* host)
{
    s_host = host ? host : &s_absentHost;
}
