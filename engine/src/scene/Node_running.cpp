// What a node runs: its actions (through the action manager) and its updates and timed
// callbacks (through the scheduler), both reached through the scene host.
#include "engine/scene/Node.h"

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/SceneHost.h"
#include "engine/timing/Scheduler.h"

namespace engine {

// --- actions -------------------------------------------------------------------

ActionManager* Node::getActionManager() const
{
    // Asked of the host on each call and not stored in the node, so the node uses whichever
    // manager the host holds at that moment.
    return SceneHost::get()->getActionManager();
}
Scheduler* Node::getScheduler() const
{
    return SceneHost::get()->getScheduler();
}
EventDispatcher* Node::getEventDispatcher() const
{
    return SceneHost::get()->getEventDispatcher();
}

Action* Node::runAction(Action* action)
{
    if (!action) {
        log("Node: runAction called with a null action");
        return nullptr;
    }
    // On a node that is not running the action is added paused, and the resume in onEnter sets it
    // going. An action can therefore be given to a node before it joins a scene.
    getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions()
{
    getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action)
{
    // Only the action is passed, not this node, unlike the calls by tag, which are limited to this
    // target.
    getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag)
{
    getActionManager()->removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag)
{
    getActionManager()->removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const
{
    return getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const
{
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- scheduling ----------------------------------------------------------------

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // The lambda holds a plain pointer to the node and no reference. The entry must not outlive
    // the node, which is why the destructor unschedules everything for it.
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, priority, !_running);
}

void Node::unscheduleUpdate()
{
    getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key)
{
    // The other overloads and scheduleOnce all end here. The key names the callback within this
    // node, and unschedule and isScheduled need the same one.
    getScheduler()->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    schedule(callback, interval, kRepeatForever, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key)
{
    schedule(callback, 0.0f, kRepeatForever, 0.0f, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    // With zero repeats, the call after the delay is the only one.
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key)
{
    getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return getScheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks()
{
    getScheduler()->unscheduleAllForTarget(this);
}

void Node::pause()
{
    // Timers, actions and listeners are halted together but kept. As onExit calls this, a node
    // removed without cleanup carries on when it enters again.
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
    getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    // Runs on every onEnter, so a pause made by hand before the node enters does not last beyond
    // it. Children are not reached from here; each resumes in its own onEnter.
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
    getEventDispatcher()->resumeEventListenersForTarget(this);
}

} // namespace engine
