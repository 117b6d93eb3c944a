// A host for the frame's tests: it counts the calls of the game and may lack the
// video method, as a host that cannot play the intro video does.
#pragma once

#include "app/HostBridge.h"

class TestHost : public HostBridge {
public:
    bool hasVideo = true;
    int videoCalls = 0;
    int stopMusicCalls = 0;

    bool has(Method method) override { return method != Method::makeVideoViewJni || hasVideo; }
    bool makeVideoViewJni() override
    {
        if (!hasVideo) {
            return false;
        }
        ++videoCalls;
        return true;
    }
    bool stopMusicJni() override
    {
        ++stopMusicCalls;
        return true;
    }
    bool moveYoutubeJni(const std::string&) override { return true; }
    bool moveAppStoreJNI(const std::string&) override { return true; }
    bool showWebViewJNI(const std::string&) override { return true; }
    bool moveWebView(const std::string&) override { return true; }
    std::optional<bool> isWifiConnectedJNI() override { return true; }
    std::optional<bool> isNetWorkConnectedJNI() override { return true; }
    std::optional<int> getVersionCodeJni() override { return 1; }
    std::optional<std::string> getPackageID() override { return std::string("test.story"); }
    bool forceUpdateAppJNI() override { return true; }
    bool initBannerJNI(int) override { return true; }
    bool initInterstitialJNI(int) override { return true; }
};
