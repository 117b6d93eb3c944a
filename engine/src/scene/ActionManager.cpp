#include "engine/scene/ActionManager.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"
#include "engine/timing/Scheduler.h"

#include <algorithm>

namespace engine {

ActionManager::ActionManager(Scheduler* scheduler) : _scheduler(scheduler) {}

ActionManager::~ActionManager()
{
    removeAllActions();
    purgeRemoved();
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    for (Element* element : _elements) {
        if (element->target == target) {
            return element;
        }
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        return;
    }
    Element* element = find(target);
    if (!element) {
        element = new Element();
        element->target = target;
        element->paused = paused;
        target->retain();
        _elements.push_back(element);
    }
    action->retain();
    element->actions.push_back(action);
    element->bornFrames.push_back(_scheduler ? _scheduler->getFrame() : 0);
    action->startWithTarget(target);
}

void ActionManager::removeActionAt(Element& element, size_t index)
{
    Action* action = element.actions[index];
    if (!action) {
        return;
    }
    element.actions[index] = nullptr;
    // Stopping tells a running composite to go no further in its current step.
    if (action->getTarget()) {
        action->stop();
    }
    action->release();
}

void ActionManager::removeAllActions()
{
    for (Element* element : _elements) {
        for (size_t i = 0; i < element->actions.size(); ++i) {
            removeActionAt(*element, i);
        }
    }
    if (!_updating) {
        purgeRemoved();
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->actions.size(); ++i) {
            removeActionAt(*element, i);
        }
        if (!_updating) {
            purgeRemoved();
        }
    }
}

void ActionManager::removeAction(Action* action)
{
    if (!action) {
        return;
    }
    for (Element* element : _elements) {
        for (size_t i = 0; i < element->actions.size(); ++i) {
            if (element->actions[i] == action) {
                removeActionAt(*element, i);
                if (!_updating) {
                    purgeRemoved();
                }
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->actions.size(); ++i) {
            if (element->actions[i] && element->actions[i]->getTag() == tag) {
                removeActionAt(*element, i);
                break;
            }
        }
        if (!_updating) {
            purgeRemoved();
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->actions.size(); ++i) {
            if (element->actions[i] && element->actions[i]->getTag() == tag) {
                removeActionAt(*element, i);
            }
        }
        if (!_updating) {
            purgeRemoved();
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (Element* element = find(target)) {
        for (Action* action : element->actions) {
            if (action && action->getTag() == tag) {
                return action;
            }
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Element* element = find(target);
    if (!element) {
        return 0;
    }
    return static_cast<size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                             [](const Action* a) { return a != nullptr; }));
}

size_t ActionManager::getNumberOfRunningActions() const
{
    size_t count = 0;
    for (Element* element : _elements) {
        count += getNumberOfRunningActionsInTarget(element->target);
    }
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    if (Element* element = find(target)) {
        element->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = find(target)) {
        element->paused = false;
    }
}

void ActionManager::update(float dt)
{
    const uint64_t frame = _scheduler ? _scheduler->getFrame() : 0;
    _updating = true;
    // Indices, not iterators: actions may add elements and actions while they run.
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e];
        for (size_t i = 0; i < element->actions.size(); ++i) {
            if (element->paused) {
                break;
            }
            Action* action = element->actions[i];
            if (!action) {
                continue;
            }
            action->retain();
            action->step(element->bornFrames[i] == frame ? 0.0f : dt);
            // Still the same slot's action and finished: it ends here.
            if (element->actions[i] == action && action->isDone()) {
                removeActionAt(*element, i);
            }
            action->release();
        }
    }
    _updating = false;
    purgeRemoved();
}

void ActionManager::purgeRemoved()
{
    std::vector<Node*> releasedTargets;
    for (auto it = _elements.begin(); it != _elements.end();) {
        Element* element = *it;
        std::vector<Action*> kept;
        std::vector<uint64_t> keptFrames;
        for (size_t i = 0; i < element->actions.size(); ++i) {
            if (element->actions[i]) {
                kept.push_back(element->actions[i]);
                keptFrames.push_back(element->bornFrames[i]);
            }
        }
        element->actions.swap(kept);
        element->bornFrames.swap(keptFrames);
        if (element->actions.empty()) {
            releasedTargets.push_back(element->target);
            delete element;
            it = _elements.erase(it);
        } else {
            ++it;
        }
    }
    // Released last: a target going away may call back into this manager.
    for (Node* target : releasedTargets) {
        target->release();
    }
}

} // namespace engine
