// The host activity as the game's tests stand it in: it has every method but those in
// `missing` (a missing one does nothing and answers false or nothing, as a real host
// without it), answers the network, version and package questions from its fields,
// and records what the game asked of it. Install it with HostBridge::install; it must
// outlive the test driver, which forgets it.
#pragma once

#include "app/HostBridge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeHost : public HostBridge {
public:
    bool online = true;       // the answer to both network questions...
    std::optional<bool> wifi; // ...unless this one is given for the wifi question
    int versionCode = 1;
    std::string packageId = "test.story";
    std::vector<Method> missing;

    // What the host was asked to do, as "method arg": videos, music, pages, the store,
    // the forced update; neither the questions nor the advertising switches.
    std::vector<std::string> calls;
    // Every call it had, questions and switches included, in order.
    std::vector<std::string> journal;
    // The values of the advertising switches, in order.
    std::vector<int> banners, interstitials;

    // How many times the game called `method` while the host had it.
    int count(Method method) const
    {
        return static_cast<int>(std::count(_called.begin(), _called.end(), method));
    }
    // The arguments of the calls of `method` that the host had, in order.
    std::vector<std::string> argumentsOf(Method method) const
    {
        std::vector<std::string> found;
        const std::string prefix = std::string(methodName(method)) + " ";
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call.substr(prefix.size()));
            }
        }
        return found;
    }

    bool has(Method method) override
    {
        return std::find(missing.begin(), missing.end(), method) == missing.end();
    }
    bool makeVideoViewJni() override { return act(Method::makeVideoViewJni); }
    bool stopMusicJni() override { return act(Method::stopMusicJni); }
    bool moveYoutubeJni(const std::string& url) override { return act(Method::moveYoutubeJni, url); }
    bool moveAppStoreJNI(const std::string& package) override
    {
        return act(Method::moveAppStoreJNI, package);
    }
    bool showWebViewJNI(const std::string& url) override { return act(Method::showWebViewJNI, url); }
    bool moveWebView(const std::string& url) override { return act(Method::moveWebView, url); }
    std::optional<bool> isWifiConnectedJNI() override
    {
        return answer(Method::isWifiConnectedJNI, wifi.value_or(online));
    }
    std::optional<bool> isNetWorkConnectedJNI() override
    {
        return answer(Method::isNetWorkConnectedJNI, online);
    }
    std::optional<int> getVersionCodeJni() override { return answer(Method::getVersionCodeJni, versionCode); }
    std::optional<std::string> getPackageID() override { return answer(Method::getPackageID, packageId); }
    bool forceUpdateAppJNI() override { return act(Method::forceUpdateAppJNI); }
    bool initBannerJNI(int value) override { return choose(Method::initBannerJNI, value, banners); }
    bool initInterstitialJNI(int value) override
    {
        return choose(Method::initInterstitialJNI, value, interstitials);
    }

private:
    bool note(Method method, const std::string& arg)
    {
        if (!has(method)) {
            return false;
        }
        _called.push_back(method);
        journal.push_back(std::string(methodName(method)) + (arg.empty() ? "" : " " + arg));
        return true;
    }
    bool act(Method method, const std::string& arg = "")
    {
        if (!note(method, arg)) {
            return false;
        }
        calls.push_back(journal.back());
        return true;
    }
    template <typename T> std::optional<T> answer(Method method, const T& value)
    {
        if (!note(method, "")) {
            return std::nullopt;
        }
        return value;
    }
    bool choose(Method method, int value, std::vector<int>& values)
    {
        if (!note(method, std::to_string(value))) {
            return false;
        }
        values.push_back(value);
        return true;
    }

    std::vector<Method> _called;
};

} // namespace testing_support
