// The host of the desktop program: what the Android activity is to the library,
// without a phone. It has every host method.
//
// - The intro video is stood in for by a card shown for kCardFrames of simulated
//   time, after which the host reports the video's end (`nativeCppEndVideo`). The
//   window draws the card over the game, as a phone's video view lies over its GL
//   view (see DesktopOverlay): it says what it stands for, with its time running.
// - A page that takes the player out of the app (video link, store page, event page)
//   does what the activity's leaving and coming back do: the app goes to the
//   background on the next frame and returns kCardFrames after the call (foreground
//   hook, then `nativeOnResumeCallback`). The in-app web view only shows its card.
//   Pages are logged; with `openLinks` they are also handed to xdg-open.
// - The network and version questions are answered from the settings.
// Every call of the game into the host and of the host into the library goes to the
// event log. The timed calls run from tick(), on the main thread, at the start of a
// frame. Main thread only; the host must outlive its installation.
#pragma once

#include "app/HostBridge.h"

#include <cstdint>
#include <string>
#include <vector>

class AppDelegate;

namespace desktop {

class EventLog;

class DesktopHost : public HostBridge {
public:
    // Two seconds: how long the video card and a page outside the app last.
    static constexpr uint64_t kCardFrames = 120;

    struct Settings {
        bool online = true;
        int versionCode = 1;
        std::string packageId;
        // Put in front of a package name to make its store page.
        std::string storePage;
        bool openLinks = false;
    };

    // Neither `app` nor `events` is owned; both must outlive the host.
    DesktopHost(Settings settings, AppDelegate* app, EventLog* events);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Runs the timed calls due by the start of `frame` and reaps finished link openers.
    void tick(uint64_t frame);

    // The host's calls into the library; `by` names who asked, for the event log.
    // Reporting the video's end takes the card down, so the end is reported once.
    void endVideo(const char* by);
    void reportResume(const char* by);
    void enterBackground(const char* by);
    void enterForeground(const char* by);

    bool isShowingVideoCard() const { return _videoEndFrame != kNever; }
    // How far the video card is, in seconds of game time; 0 without one.
    double getVideoCardSeconds() const;
    bool isAwayOnPage() const { return _returnFrame != kNever; }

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
    static constexpr uint64_t kNever = UINT64_MAX;

    // Shows `url`; a page outside the app sends the app away until the card ends.
    void showPage(const char* method, const std::string& url, bool leavesApp);
    void openLink(const std::string& url);

    Settings _settings;
    AppDelegate* _app;   // not owned
    EventLog* _events;   // not owned
    uint64_t _frame = 0; // the frame running now
    uint64_t _videoEndFrame = kNever;
    uint64_t _videoStartFrame = 0;
    uint64_t _leaveFrame = kNever;
    uint64_t _returnFrame = kNever;
    std::vector<int> _openers; // xdg-open processes not yet reaped
};

} // namespace desktop
