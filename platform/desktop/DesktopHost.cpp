/*
 * Stands in for the phone's side of the game: it answers host calls at once and keeps whatever
 * must happen later as a frame number. The video and page methods set those numbers from the
 * current frame, and tick(), run at the start of a frame, compares them with the new frame and
 * calls back into the library. Calls in both directions are written to the event log before they
 * take effect. Links given to an outside program leave a process id behind, which later ticks
 * collect.
 */
#include "desktop/DesktopHost.h"

#include "desktop/EventLog.h"

#include "app/AppDelegate.h"
#include "app/NativeEntries.h"

#include "engine/base/Log.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace desktop {

DesktopHost::DesktopHost(Settings settings, AppDelegate* app, EventLog* events)
    : _settings(std::move(settings)), _app(app), _events(events)
{
}

DesktopHost::~DesktopHost() = default;

void DesktopHost::tick(uint64_t frame)
{
    // Stored before the callbacks run: a video or page they ask for is timed from this frame. A
    // timer at rest holds kNever, the largest uint64_t, so an ordinary frame number does not reach
    // it.
    _frame = frame;
    if (_videoEndFrame <= frame) {
        endVideo("card");
    }
    // Leaving is handled before returning, so the app gets its background call first even if both
    // have come due. The timer is cleared before the call, so one the call sets anew is kept.
    if (_leaveFrame <= frame) {
        _leaveFrame = kNever;
        enterBackground("page");
    }
    if (_returnFrame <= frame) {
        _returnFrame = kNever;
        enterForeground("page");
        reportResume("page");
    }
    // Without this wait a finished opener would stay as a zombie. WNOHANG gives 0 while the
    // process runs; its id (finished) or -1 (no such child) both drop the entry.
    for (auto it = _openers.begin(); it != _openers.end();) {
        int status = 0;
        it = waitpid(*it, &status, WNOHANG) == 0 ? it + 1 : _openers.erase(it);
    }
}

void DesktopHost::endVideo(const char* by)
{
    // Cleared before the library is told, so a new video started from inside nativeCppEndVideo
    // keeps its own end frame.
    _videoEndFrame = kNever;
    _events->native("nativeCppEndVideo", by);
    nativeCppEndVideo();
}

void DesktopHost::reportResume(const char* by)
{
    _events->native("nativeOnResumeCallback", by);
    nativeOnResumeCallback();
}

void DesktopHost::enterBackground(const char* by)
{
    _events->native("applicationDidEnterBackground", by);
    _app->applicationDidEnterBackground();
}

void DesktopHost::enterForeground(const char* by)
{
    _events->native("applicationWillEnterForeground", by);
    _app->applicationWillEnterForeground();
}

double DesktopHost::getVideoCardSeconds() const
{
    if (!isShowingVideoCard()) {
        return 0.0;
    }
    // A card started at frame 100 gives (160 - 100) / 60 = 1.0 s at frame 160.
    return static_cast<double>(_frame - _videoStartFrame) * EventLog::kFrameSeconds;
}

bool DesktopHost::has(Method)
{
    return true;
}

bool DesktopHost::makeVideoViewJni()
{
    _events->host("makeVideoViewJni");
    engine::log("DesktopHost: the intro video is a card of %.1f s here; its end is reported after it",
                static_cast<double>(kCardFrames) * EventLog::kFrameSeconds);
    _videoStartFrame = _frame;
    // A call while a card is showing starts it over: both frames are replaced, and a single end is
    // reported.
    _videoEndFrame = _frame + kCardFrames;
    return true;
}

bool DesktopHost::stopMusicJni()
{
    // The desktop host plays no music of its own.
    _events->host("stopMusicJni");
    return true;
}

bool DesktopHost::moveYoutubeJni(const std::string& url)
{
    _events->host("moveYoutubeJni", url);
    showPage("moveYoutubeJni", url, true);
    return true;
}

bool DesktopHost::moveAppStoreJNI(const std::string& packageName)
{
    _events->host("moveAppStoreJNI", packageName);
    showPage("moveAppStoreJNI", _settings.storePage + packageName, true);
    return true;
}

bool DesktopHost::showWebViewJNI(const std::string& url)
{
    _events->host("showWebViewJNI", url);
    showPage("showWebViewJNI", url, false);
    return true;
}

bool DesktopHost::moveWebView(const std::string& url)
{
    _events->host("moveWebView", url);
    showPage("moveWebView", url, true);
    return true;
}

std::optional<bool> DesktopHost::isWifiConnectedJNI()
{
    _events->host("isWifiConnectedJNI", {}, _settings.online);
    return _settings.online;
}

std::optional<bool> DesktopHost::isNetWorkConnectedJNI()
{
    _events->host("isNetWorkConnectedJNI", {}, _settings.online);
    return _settings.online;
}

std::optional<int> DesktopHost::getVersionCodeJni()
{
    _events->host("getVersionCodeJni", {}, _settings.versionCode);
    return _settings.versionCode;
}

std::optional<std::string> DesktopHost::getPackageID()
{
    _events->host("getPackageID", {}, _settings.packageId);
    return _settings.packageId;
}

bool DesktopHost::forceUpdateAppJNI()
{
    // The library ends the process right after this call, so nobody comes back.
    _events->host("forceUpdateAppJNI");
    const std::string page = _settings.storePage + _settings.packageId;
    engine::log("DesktopHost: forceUpdateAppJNI: update page %s", page.c_str());
    // Opened directly and not through showPage, so no leave or return is scheduled.
    if (_settings.openLinks) {
        openLink(page);
    }
    return true;
}

bool DesktopHost::initBannerJNI(int useBanner)
{
    _events->host("initBannerJNI", useBanner);
    return true;
}

bool DesktopHost::initInterstitialJNI(int useInterstitial)
{
    _events->host("initInterstitialJNI", useInterstitial);
    return true;
}

void DesktopHost::showPage(const char* method, const std::string& url, bool leavesApp)
{
    engine::log("DesktopHost: %s: page %s%s", method, url.c_str(),
                leavesApp ? " (the app is away until the page's card ends)" : "");
    if (_settings.openLinks) {
        openLink(url);
    }
    if (leavesApp) {
        // A page opened at frame 100 leaves at 101 and returns at 220. Another at 150, with the
        // app already away, only moves the return to 270, so there is one background call and one
        // foreground call.
        if (!isAwayOnPage()) {
            _leaveFrame = _frame + 1;
        }
        _returnFrame = _frame + kCardFrames;
    }
}

void DesktopHost::openLink(const std::string& url)
{
    // The address goes as one argument straight to the program: no shell reads it,
    // and one that starts like an option is not passed at all.
    if (url.empty() || url[0] == '-') {
        engine::log("DesktopHost: not opening \"%s\": not a page address", url.c_str());
        return;
    }
    std::string program = "xdg-open";
    // argv needs writable characters, hence the local copies; they have to live until the spawn
    // call returns.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so that value and not errno goes to strerror.
    const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        engine::log("DesktopHost: cannot open %s with xdg-open: %s", url.c_str(), std::strerror(error));
        return;
    }
    _openers.push_back(pid);
}

} // namespace desktop
