// What the host activity's GL view and lifecycle ask of the library, behind the
// natives of JniEntryPoints.cpp: the first surface sets the host's services up (its
// writable folder, its package assets as the asset source, its sound as the audio
// backend) and launches the game; a later surface means the GL context was lost, and
// a new renderer is opened on the new one (textures are decoded again as they are
// drawn, render textures come back from the copy the pause took). Every frame runs
// one `mainLoop` with the time since the last frame by the host's clock, clamped, and
// ends with a frame on the screen, the scene as it stands while the game is paused;
// touches in pixels become design coordinates; the back key is pressed and released;
// pause and resume are the app's background and foreground.
//
// The game quits by ending the process on the GL thread (std::exit). An exit handler
// that the first launch registers commits the settings still pending and tells the
// host (finishActivityJni), so the activity finishes instead of being brought back by
// Android; an exit from any other thread (the VM's own) is left alone.
//
// Nothing here throws or aborts: a renderer that cannot open leaves frames undrawn
// (the game still runs) and one log line; input before the launch is dropped. One for
// the process, never destroyed. The GL thread only, which is the engine's main thread.
#pragma once

#include "app/AppDelegate.h"

#include "engine/scene/EventDispatcher.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace engine {
class HostAudioBackend;
class Renderer;
} // namespace engine

class GameView {
public:
    // A frame that took longer (a stall, the debugger) counts as this long, so the game
    // does not jump ahead; a clock that went backwards counts as no time.
    static constexpr float kMaxFrameSeconds = 0.1f;

    static GameView& instance();

    void surfaceCreated();
    void surfaceChanged(int width, int height);
    // `nanoTime`: the host's monotonic clock (System.nanoTime()) at this frame.
    void drawFrame(int64_t nanoTime);
    // `count` pointers: ids, and positions in pixels from the surface's top left.
    void touches(engine::EventTouch::EventCode code, const int* ids, const float* xs, const float* ys,
                 int count);
    void backKey();
    void pause();
    void resume();
    void soundFinished(int id);

    bool launched() const { return _launched; }
    engine::Renderer* renderer() const { return _renderer.get(); }
    // The time the last frame was given, in seconds.
    float lastFrameSeconds() const { return _lastDt; }

    // Forgets the host's services and the renderer: the state of a fresh process
    // (tests). Not while a frame runs.
    void reset();

private:
    GameView() = default;

    void setUpHostServices();
    void openRenderer();
    // The exit handler: the process is ending.
    static void processEnding();

    AppDelegate _app;
    std::unique_ptr<engine::Renderer> _renderer;
    engine::HostAudioBackend* _audio = nullptr; // owned by AudioBackend
    bool _launched = false;
    std::thread::id _glThread; // where the game was launched, and quits
    bool _inBackground = false;
    bool _haveLastFrame = false;
    int64_t _lastFrameTime = 0;
    float _lastDt = 0.0f;
};
