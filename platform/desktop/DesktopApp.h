// One run of the `story` program. From the options it sets the asset and writable
// folders, reads the configuration, opens the event log, loads the script and installs
// the desktop host; then it starts the library as a host does (the app delegate's
// launch, or a scene of the directory) and runs the frame loop offscreen on simulated
// time, 1/60 s a frame without waiting. Each frame: the host's timed calls, the
// script's inputs, the director's frame, then the frame's sounds to the event log.
//
// One per process: it installs the process-wide scene and settings observers, a log
// sink and an exit hook, so the event log ends with the exit code however the process
// ends (also when the game itself calls exit()). Bad options, an unreadable script or
// an event log that cannot be written end the run with code 2 and a message on
// standard error; a game that cannot start ends it with code 1.
#pragma once

#include "desktop/Options.h"

namespace desktop {

class DesktopApp {
public:
    // Without --frames or --seconds an offscreen run ends at the script's quit, or else
    // after this long or a second after the script's last input, whichever is later.
    static constexpr double kDefaultSeconds = 10.0;

    explicit DesktopApp(Options options);

    // Runs to the end; the exit code.
    int run();

private:
    Options _options;
};

} // namespace desktop
