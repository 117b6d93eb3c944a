// The library's launch and lifecycle hooks, called by the host (the Android activity
// or the desktop program) when the engine has started, and when the app goes to the
// background and comes back.
#pragma once

class AppDelegate {
public:
    // Configures the view and the frame rate and runs the logo scene; true when it did.
    bool applicationDidFinishLaunching();
    // Freezes the game: the engine pauses, its frame loop stops, the music pauses.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    static constexpr float kDesignWidth = 1280.0f;
    static constexpr float kDesignHeight = 720.0f;
};
