// Runs the game: owns the scheduler, the action manager and the event dispatcher,
// keeps the running scene, and advances everything one frame at a time in
// `mainLoop(dt)`. A frame runs, in order: the functions other threads posted, the
// scheduler (actions, updates, timed callbacks; skipped while paused), the queued
// input, the first step of the actions started since the scheduler ran, the audio
// bookkeeping, a pending scene replacement, drawing (skipped while paused) and the
// autorelease pool. Input comes after the scheduler so that it sees the frame's
// time: whatever falls due in a frame is over when that frame's events arrive. While the animation is stopped
// a frame does nothing at all. Coordinates are design units; the exact-fit policy stretches the design area
// over the whole frame (window). One per process; main thread only.
#pragma once

#include "engine/base/Types.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/SceneHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class ActionManager;
class AutoreleasePool;
class GLView;
class Scene;
class Scheduler;

// How the design area is laid over a frame of another size or shape. Exact fit
// stretches it over the whole frame. Show all keeps its shape at the largest size
// that fits and centres it, with black bars beside it. No border keeps its shape at
// the smallest size that fills the frame and centres it, cutting off what overflows:
// the visible part of the design area shrinks.
enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL };

// Where the design area lies in the frame: a design point (x, y) is at frame pixel
// (origin.x + x * scaleX, origin.y + y * scaleY), counted from the frame's lower left.
struct DesignViewport {
    float scaleX = 1;
    float scaleY = 1;
    Vec2 origin;
};

class Director : public SceneHost {
public:
    static Director* getInstance();

    Scheduler* getScheduler() const override { return _scheduler; }
    ActionManager* getActionManager() const override { return _actionManager; }
    EventDispatcher* getEventDispatcher() const override { return _eventDispatcher; }

    // The first scene; it enters at the start of the next frame.
    void runWithScene(Scene* scene);
    // The running scene leaves (exit, cleanup, release) and this one enters, at the
    // next switch point of the frame loop. The latest request wins.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const override { return _runningScene; }
    Scene* getPendingScene() const { return _nextScene; }

    // Paused: no actions, updates or drawing; input and posted functions still run.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    void stopAnimation();
    void startAnimation();
    bool isAnimationRunning() const { return _animating; }
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }

    // The view (not yet opened window) the game draws into; the director retains it.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view; }
    void setDisplayStats(bool shown) { _displayStats = shown; }
    bool isDisplayStats() const { return _displayStats; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    // The size of the window in pixels: the view's when there is one.
    void setFrameSize(float width, float height);
    Size getFrameSize() const;
    DesignViewport getDesignViewport() const;
    // The part of the design area the frame shows: all of it, except under no border.
    Size getVisibleSize() const override;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const { return _designSize; }
    // A point of the window (pixels, origin at the top left) in design coordinates.
    Vec2 convertToGL(const Vec2& framePoint) const;

    // Queues input for the next frame's input step; the location is in design coordinates.
    void queueTouch(EventTouch::EventCode code, int touchId, const Vec2& location);
    void queueKey(EventKeyboard::KeyCode key, bool pressed);

    // Told of each scene switch with the scene that has just entered (event logs).
    void setSceneSwitchObserver(std::function<void(Scene*)> observer)
    {
        _sceneSwitchObserver = std::move(observer);
    }

    // Draws the running scene; installed by the renderer. Without one nothing is drawn.
    void setSceneDrawer(std::function<void(Scene*)> drawer) { _drawer = std::move(drawer); }

    void mainLoop(float dt);
    uint64_t getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }
    // Simulated seconds: the sum of every frame's dt.
    double getTotalTime() const { return _totalTime; }

    // Ends the running and pending scenes and forgets all scheduled work, listeners,
    // queued input and posted functions: the state of a fresh process (tests use it).
    void reset();

private:
    Director();
    ~Director() = delete;
    void switchToNextScene();
    void dispatchQueuedInput();

    Scheduler* _scheduler;
    ActionManager* _actionManager;
    EventDispatcher* _eventDispatcher;
    AutoreleasePool* _pool; // the process-wide default pool, drained every frame

    GLView* _view = nullptr; // retained
    bool _displayStats = false;
    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr;    // retained

    bool _paused = false;
    bool _animating = true;
    double _animationInterval = 1.0 / 60.0;

    Size _designSize{1280, 720};
    Size _frameSize{1280, 720};
    ResolutionPolicy _policy = ResolutionPolicy::EXACT_FIT;

    struct QueuedInput {
        bool isTouch;
        EventTouch::EventCode code;
        int touchId;
        Vec2 location;
        EventKeyboard::KeyCode key;
        bool pressed;
    };
    std::vector<QueuedInput> _input;
    // What dispatchQueuedInput works through; kept, with its capacity, so a frame allocates nothing.
    std::vector<QueuedInput> _dispatchingInput;

    std::function<void(Scene*)> _drawer;
    std::function<void(Scene*)> _sceneSwitchObserver;
    uint64_t _totalFrames = 0;
    float _deltaTime = 0.0f;
    double _totalTime = 0.0;
};

} // namespace engine
