// What a window run has that a headless one does not: the pace of one frame per
// period of wall time, and the window's own keys and focus (fullscreen, screenshots,
// the overlay, the mute, the game sent to the background and back). The game sees
// none of it but the background and foreground calls. Main thread only; nothing here
// fails but the screenshot folder, which is logged.
#pragma once

#include "desktop/DesktopHost.h"
#include "desktop/DesktopOverlay.h"
#include "desktop/DesktopWindow.h"
#include "desktop/MixerAudioBackend.h"
#include "desktop/Options.h"
#include "desktop/WindowInput.h"

#include "engine/timing/Scheduler.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// Holds the window's loop to one frame per period of wall time. A loop that has
// fallen far behind starts counting again instead of racing to catch up.
class FramePacer {
public:
    explicit FramePacer(double seconds);

    void wait();

    // The same, but ends the wait as soon as another thread hands the main thread
    // something (an answer), and counts the next period from then.
    void waitForAnswer(engine::Scheduler* scheduler);

private:
    static constexpr Uint64 kBehindPeriods = 15;
    Uint64 _period;
    Uint64 _next;
};

class WindowControls {
public:
    WindowControls(const Options& options, DesktopWindow* window, MixerAudioBackend* sound,
                   DesktopHost* host);

    // F12's screenshots due this frame are added to `shots`.
    void apply(WindowCommand command, uint64_t frame, DesktopOverlay* overlay,
               std::vector<std::string>* shots);

private:
    bool folderReady();

    bool _keepRunning;
    DesktopWindow* _window;    // not owned
    MixerAudioBackend* _sound; // not owned; null without a sound device
    DesktopHost* _host;        // not owned
    bool _away = false;        // sent to the background by the window
    std::string _folder;       // F12's, once made
};

} // namespace desktop
