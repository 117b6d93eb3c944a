#include "web/WebHost.h"

#include <cerrno>
#include <spawn.h>

extern "C" void story_open_tab(const char* url); // library_story.js

// The desktop host hands pages to xdg-open only when asked to open links, which the web
// host never asks of it (tabs are its own); a page's C library cannot start processes.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[])
{
    return ENOSYS;
}

namespace web {

bool WebHost::moveYoutubeJni(const std::string& url)
{
    const bool shown = DesktopHost::moveYoutubeJni(url);
    openTab(url);
    return shown;
}

bool WebHost::showWebViewJNI(const std::string& url)
{
    const bool shown = DesktopHost::showWebViewJNI(url);
    openTab(url);
    return shown;
}

bool WebHost::moveWebView(const std::string& url)
{
    const bool shown = DesktopHost::moveWebView(url);
    openTab(url);
    return shown;
}

void WebHost::openTab(const std::string& url) const
{
    if (_openTabs && !url.empty()) {
        story_open_tab(url.c_str());
    }
}

} // namespace web
