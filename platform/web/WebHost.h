// The host of the browser page: the desktop host's answers and timing (the intro video's
// card, a page outside the app sending the game away for a while, the network and
// version questions, everything in the event log), with web pages opened in a new tab
// of the browser. The store page and "more apps" stay logged only, as a page has no
// store to go to. An autoplayed page opens no tabs. Main thread; outlives its
// installation.
#pragma once

#include "desktop/DesktopHost.h"

namespace web {

class WebHost : public desktop::DesktopHost {
public:
    WebHost(Settings settings, bool openTabs, AppDelegate* app, desktop::EventLog* events)
        : DesktopHost(std::move(settings), app, events), _openTabs(openTabs)
    {
    }

    bool moveYoutubeJni(const std::string& url) override;
    bool showWebViewJNI(const std::string& url) override;
    bool moveWebView(const std::string& url) override;

private:
    void openTab(const std::string& url) const;

    bool _openTabs;
};

} // namespace web
