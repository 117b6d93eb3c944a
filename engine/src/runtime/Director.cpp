/*
 * Drives the frame: each running main loop advances timers and actions, delivers queued input,
 * updates sound, switches scenes, draws and finally empties the autorelease pool. Scene changes
 * and input are only queued when requested and take effect at fixed points of that loop. The
 * director holds its own reference on the running scene, the waiting scene and the view. It also
 * maps between frame pixels and design coordinates, from the frame size, design size and
 * resolution policy.
 */
#include "engine/runtime/Director.h"

#include "engine/audio/AudioBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/runtime/GLView.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Scene.h"
#include "engine/timing/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// The scene graph reaches the director through this, without including it.
[[maybe_unused]] const bool kSceneHostRegistered =
    SceneHost::setProvider([]() -> SceneHost* { return Director::getInstance(); });
} // namespace

Director* Director::getInstance()
{
    // Lives for the whole process: nodes reach it from their destructors until the very end.
    static Director* instance = new Director();
    return instance;
}

Director::Director()
    : _scheduler(new Scheduler()), _actionManager(new ActionManager(_scheduler)),
      _eventDispatcher(new EventDispatcher()), _pool(AutoreleasePool::current())
{
    ActionManager* actions = _actionManager;
    // Registered with the action manager as its target, so pausing that target in the scheduler
    // halts actions. mainLoop makes the same check before its extra pass.
    _scheduler->scheduleUpdate([actions](float dt) { actions->update(dt); }, _actionManager,
                               Scheduler::PRIORITY_SYSTEM, false);
}

void Director::runWithScene(Scene* scene)
{
    if (_runningScene) {
        log("Director: runWithScene while a scene runs; replacing it");
    }
    replaceScene(scene);
}

// Only queues the scene; the switch comes late in a main loop. If called several times before
// then, the last scene wins and the earlier ones are released unentered by the queue.
void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director: replaceScene called with a null scene");
        return;
    }
    // Retained before the waiting scene is released, since the same scene may be queued twice.
    scene->retain();
    if (_nextScene) {
        _nextScene->release();
    }
    _nextScene = scene;
}

// Needs a waiting scene, which mainLoop checks. The reference taken by replaceScene passes to
// _runningScene, so there is no further retain here.
void Director::switchToNextScene()
{
    Scene* next = _nextScene;
    // Cleared before any scene callback runs, so a replaceScene made from onExit or onEnter queues
    // a fresh switch for a later frame instead of releasing the scene being entered.
    _nextScene = nullptr;
    if (Scene* old = _runningScene) {
        _runningScene = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
    _runningScene = next;
    next->onEnter();
    next->onEnterTransitionDidFinish();
    if (_sceneSwitchObserver) {
        _sceneSwitchObserver(next);
    }
}

void Director::pause()
{
    _paused = true;
}
void Director::resume()
{
    _paused = false;
}
void Director::stopAnimation()
{
    _animating = false;
}
void Director::startAnimation()
{
    _animating = true;
}

void Director::setOpenGLView(GLView* view)
{
    if (view == _view) {
        return;
    }
    // The new view is retained before the old one is released, and null just detaches the current
    // view.
    if (view) {
        view->retain();
    }
    if (_view) {
        _view->release();
    }
    _view = view;
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // Sizes must be positive because getDesignViewport divides by them.
    if (width <= 0 || height <= 0) {
        log("Director: ignoring a design resolution of %.0f x %.0f", width, height);
        return;
    }
    _designSize = Size(width, height);
    _policy = policy;
}

void Director::setFrameSize(float width, float height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    // An attached view owns the frame size. _frameSize is used only while there is no view, and is
    // not updated here when there is one.
    if (_view) {
        _view->setFrameSize(width, height);
    } else {
        _frameSize = Size(width, height);
    }
}

Size Director::getFrameSize() const
{
    return _view ? _view->getFrameSize() : _frameSize;
}

// Computes scale and offset from design units to frame pixels. With a 1280 x 720 design in a 1280
// x 960 frame the axis scales are 1 and 1.333. SHOW_ALL takes 1 and centres the design at origin
// (0, 120); the larger scale, 1.333, gives origin (-213.3, 0) and crops the sides.
DesignViewport Director::getDesignViewport() const
{
    const Size frame = getFrameSize();
    DesignViewport viewport;
    viewport.scaleX = frame.width / _designSize.width;
    viewport.scaleY = frame.height / _designSize.height;
    if (_policy == ResolutionPolicy::EXACT_FIT) {
        return viewport;
    }
    const float scale = _policy == ResolutionPolicy::SHOW_ALL ? std::min(viewport.scaleX, viewport.scaleY)
                                                              : std::max(viewport.scaleX, viewport.scaleY);
    viewport.scaleX = scale;
    viewport.scaleY = scale;
    viewport.origin = Vec2((frame.width - _designSize.width * scale) / 2.0f,
                           (frame.height - _designSize.height * scale) / 2.0f);
    return viewport;
}

Size Director::getVisibleSize() const
{
    // Under the other policies the whole design is visible. In the 1280 x 960 example NO_BORDER
    // leaves 1280 / 1.333 = 960 by 720 units.
    if (_policy != ResolutionPolicy::NO_BORDER) {
        return _designSize;
    }
    const DesignViewport viewport = getDesignViewport();
    const Size frame = getFrameSize();
    return Size(frame.width / viewport.scaleX, frame.height / viewport.scaleY);
}

Vec2 Director::getVisibleOrigin() const
{
    if (_policy != ResolutionPolicy::NO_BORDER) {
        return Vec2::ZERO;
    }
    const Size visible = getVisibleSize();
    // Centres the visible area in the design: (1280 - 960) / 2 = 160 units are cut off on the
    // left.
    return Vec2((_designSize.width - visible.width) / 2.0f, (_designSize.height - visible.height) / 2.0f);
}

Vec2 Director::convertToGL(const Vec2& framePoint) const
{
    const DesignViewport viewport = getDesignViewport();
    // Frame points count y from the top, design points from the bottom. With SHOW_ALL in that 1280
    // x 960 frame, y = 120 becomes 840 from the bottom, and less the origin 120 it is 720, the top
    // edge of the design.
    const float fromBottom = getFrameSize().height - framePoint.y;
    return {(framePoint.x - viewport.origin.x) / viewport.scaleX,
            (fromBottom - viewport.origin.y) / viewport.scaleY};
}

void Director::queueTouch(EventTouch::EventCode code, int touchId, const Vec2& location)
{
    _input.push_back({true, code, touchId, location, EventKeyboard::KeyCode::KEY_NONE, false});
}

void Director::queueKey(EventKeyboard::KeyCode key, bool pressed)
{
    _input.push_back({false, EventTouch::EventCode::CANCELLED, 0, Vec2::ZERO, key, pressed});
}

void Director::dispatchQueuedInput()
{
    // Input queued by handlers waits for the next frame.
    std::vector<QueuedInput>& pending = _dispatchingInput;
    pending.swap(_input);
    // Indices and a copy: a handler may reset the director, which empties the list.
    for (size_t i = 0; i < pending.size(); ++i) {
        const QueuedInput in = pending[i];
        if (in.isTouch) {
            _eventDispatcher->dispatchTouch(in.code, in.touchId, in.location);
        } else {
            _eventDispatcher->dispatchKey(in.key, in.pressed);
        }
    }
    pending.clear();
}

void Director::mainLoop(float dt)
{
    if (!_animating) {
        return;
    }
    ++_totalFrames;
    _deltaTime = dt;
    _totalTime += dt;
    // Runs even while paused, unlike the scheduler update below.
    _scheduler->runFunctionsFromOtherThreads();
    // The frame's time first, then its input: an event sees every deadline due by
    // then, so one exactly X seconds after another finds an X-second delay over.
    if (!_paused) {
        _scheduler->update(dt);
    }
    dispatchQueuedInput();
    // What the input and the callbacks started shows its first state in this frame;
    // it counts time from the next (the action manager steps an action once a frame).
    if (!_paused && !_scheduler->isTargetPaused(_actionManager)) {
        // This call bypasses the scheduler, which is why the pause of its target has to be tested
        // by hand.
        _actionManager->update(0.0f);
    }
    // Sound keeps its own clock: it plays on while the director is paused, as it would on a device.
    AudioBackend::get()->update(dt);
    // Switching after the updates and input keeps the old scene in place for the callbacks of this
    // frame, and lets the new one be drawn in it. A pause does not hold the switch back.
    if (_nextScene) {
        switchToNextScene();
    }
    if (!_paused && _drawer && _runningScene) {
        _drawer(_runningScene);
    }
    // Emptied after drawing, so autoreleased objects made during the frame last until here unless
    // someone retained them.
    _pool->clear();
    _scheduler->endFrame();
}

// Returns the director to its starting settings but keeps the drawer and the scene switch
// observer. Scenes go first, while the scheduler, actions and listeners that their exit may touch
// are still in place.
void Director::reset()
{
    if (_nextScene) {
        _nextScene->release();
        _nextScene = nullptr;
    }
    if (Scene* old = _runningScene) {
        _runningScene = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
    _pool->clear();
    _actionManager->removeAllActions();
    _scheduler->unscheduleAll();
    _scheduler->removeAllFunctionsToBePerformed();
    _eventDispatcher->cancelAllTouches();
    _eventDispatcher->removeAllEventListeners();
    _input.clear();
    _dispatchingInput.clear();
    setOpenGLView(nullptr);
    _displayStats = false;
    _animationInterval = 1.0 / 60.0;
    _paused = false;
    _animating = true;
    _designSize = Size(1280, 720);
    _frameSize = Size(1280, 720);
    _policy = ResolutionPolicy::EXACT_FIT;
    _totalFrames = 0;
    _totalTime = 0.0;
    _deltaTime = 0.0f;
}

} // namespace engine
