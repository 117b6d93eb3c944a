// One run of the `story` program. From the options it sets the asset and writable
// folders, reads the configuration, opens the event log, loads the script and installs
// the desktop host; then it starts the library as a host does (the app delegate's
// launch, or a scene of the directory) and runs the frame loop, 1/60 s of game time
// a frame. In a window the loop keeps to 60 frames a second of wall time, draws every
// frame, plays sound through the sound device and takes the mouse (finger 0) and
// Escape (the back key); its own keys (F11 fullscreen, F12 a screenshot, M mute, F3
// the frame panel) and its focus (the game to the background and back, unless
// --keep-running or --autoplay) are the desktop's (see WindowInput, DesktopOverlay).
// Headless (--headless, or when SDL's video driver is the offscreen or dummy one,
// which have no screen) it runs offscreen without waiting, silently, and draws only
// the frames it has to write as screenshots (every frame with --draw-every-frame).
// Each frame: the window's input, the host's timed calls, the script's inputs, the
// autoplayer's touches (--autoplay, which then decides when the run ends), the
// director's frame, the frame's sounds to the event log, then the screenshots due
// (--shot-at, the script's shot lines, F12 and the autoplayer's gallery), and in a
// window the desktop's overlay over the frame before it is shown.
//
// One per process: it installs the process-wide scene and settings observers, a log
// sink and an exit hook, so the event log ends with the exit code however the process
// ends (also when the game itself calls exit()). Bad options, an unreadable script or
// an event log or a screenshot that cannot be written end the run with code 2 and a
// message on standard error; a game that cannot start, or a window or offscreen
// renderer that cannot be opened, ends it with code 1.
#pragma once

#include "desktop/Options.h"

namespace desktop {

class DesktopApp {
public:
    // Without --frames or --seconds a headless run ends at the script's quit, or else
    // after this long, a second after the script's last input, or at its last shot,
    // whichever is latest. A window runs until it is closed.
    static constexpr double kDefaultSeconds = 10.0;

    explicit DesktopApp(Options options);

    // Runs to the end; the exit code.
    int run();

private:
    Options _options;
};

} // namespace desktop
