// What the scene graph needs of the program that runs it: the scheduler, action
// manager and event dispatcher that nodes register with, the visible design size that
// layers and menus fill, and the running scene that touches are dispatched in. The
// runtime's director is the one host; it registers how to reach it before main runs, so
// the scene graph includes nothing above itself and the director is still made on first
// use. Main thread only. Without a registered host `get` aborts with a log line: a node
// cannot live without a runtime.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;

class SceneHost {
public:
    virtual Scheduler* getScheduler() const = 0;
    virtual ActionManager* getActionManager() const = 0;
    virtual EventDispatcher* getEventDispatcher() const = 0;
    virtual Size getVisibleSize() const = 0;
    virtual Scene* getRunningScene() const = 0;

    static SceneHost* get();
    // The function that gives the host, made on its first call (the runtime sets it).
    static bool setProvider(SceneHost* (*provider)());

protected:
    SceneHost() = default;
    ~SceneHost() = default;
};

} // namespace engine
