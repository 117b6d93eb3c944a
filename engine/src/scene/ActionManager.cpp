/*
 * Keeps the running actions of each node and steps them once a frame. Every node with actions has
 * an Element, found through _byTarget, whose slots hold the actions; both node and actions are
 * retained while they are in there. Removal only empties a slot, so loops by index stay valid
 * while actions add or remove others. settle then lets an idle node go, or leaves it to
 * purgeRemoved when update is running. Emptied elements and map entries are kept for reuse.
 */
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
    // The purge is forced, and moves emptied elements to _spare. An element is in one of the two
    // lists at a time, so the loops below delete it once.
    _needsPurge = true;
    purgeRemoved();
    for (Element* element : _elements) {
        delete element;
    }
    for (Element* element : _spare) {
        delete element;
    }
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

// Adds the action to the node's element, making one if needed. The paused argument counts only for
// a new element; a node already known keeps its own state.
void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        return;
    }
    Element* element = find(target);
    if (!element) {
        if (_spare.empty()) {
            element = new Element();
        } else {
            element = _spare.back();
            _spare.pop_back();
        }
        element->target = target;
        element->paused = paused;
        // Held until settle or purgeRemoved lets the element go, so the target pointer and the map
        // key stay valid.
        target->retain();
        _elements.push_back(element);
        if (_spareEntries.empty()) {
            _byTarget.emplace(target, element);
        } else {
            // Refills a map entry saved by keepEntry, which spares an allocation. The key can be
            // changed here because the entry is outside the map.
            auto entry = std::move(_spareEntries.back());
            _spareEntries.pop_back();
            entry.key() = target;
            entry.mapped() = element;
            _byTarget.insert(std::move(entry));
        }
    }
    action->retain();
    _addedSinceUpdate = true;
    // The frame of birth lets update give the action a first step of zero time.
    element->slots.push_back({action, _scheduler ? _scheduler->getFrame() : 0});
    ++element->live;
    // Runs once the slot is in place, so a call from there back into this manager already finds
    // the action.
    action->startWithTarget(target);
}

// Empties one slot without erasing it, as callers and update may be walking the slots by index. An
// empty slot is left alone, so removing twice does no harm.
void ActionManager::removeActionAt(Element& element, size_t index)
{
    Action* action = element.slots[index].action;
    if (!action) {
        return;
    }
    // The bookkeeping is finished before stop and release, which can run other code that comes
    // back here.
    element.slots[index].action = nullptr;
    --element.live;
    element.holes = true;
    // Stopping tells a running composite to go no further in its current step.
    if (action->getTarget()) {
        action->stop();
    }
    action->release();
}

void ActionManager::keepEntry(const Node* target)
{
    // Takes the entry out of the map but keeps its memory for the next addAction.
    auto entry = _byTarget.extract(target);
    if (!entry.empty()) {
        _spareEntries.push_back(std::move(entry));
    }
}

// Call this after removing actions. It asks for a purge if there are empty slots, and gives up the
// node once no action is left, unless an update is under way.
void ActionManager::settle(Element& element)
{
    if (element.holes) {
        _needsPurge = true;
    }
    if (element.live > 0 || !element.target || _updating) {
        // While actions are stepped the element stays whole: the loop walks it, and an
        // action added to the same node in the meantime revives it.
        return;
    }
    Node* target = element.target;
    // Must come before the target is cleared and released, since the map is keyed by it.
    keepEntry(target);
    element.target = nullptr;
    _needsPurge = true;
    // Released last: a target going away may call back into this manager.
    target->release();
}

void ActionManager::removeAllActions()
{
    // Indices: letting a target go may add elements.
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e];
        if (!element->target) {
            continue;
        }
        for (size_t i = 0; i < element->slots.size(); ++i) {
            removeActionAt(*element, i);
        }
        settle(*element);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->slots.size(); ++i) {
            removeActionAt(*element, i);
        }
        settle(*element);
    }
}

void ActionManager::removeAction(Action* action)
{
    if (!action) {
        return;
    }
    auto removeFrom = [this, action](Element* element) {
        for (size_t i = 0; i < element->slots.size(); ++i) {
            // Settling may release the node, so the search ends at the first match.
            if (element->slots[i].action == action) {
                removeActionAt(*element, i);
                settle(*element);
                return true;
            }
        }
        return false;
    };
    // The node it was started on holds it, unless it has been run elsewhere since.
    Element* home = find(action->getOriginalTarget());
    if (home && removeFrom(home)) {
        return;
    }
    // Falls back to searching the other elements, skipping home because it was searched above.
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e];
        if (element != home && element->target && removeFrom(element)) {
            return;
        }
    }
}

// Removes the first action with this tag and leaves later ones running; removeAllActionsByTag
// takes them all.
void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->slots.size(); ++i) {
            Action* action = element->slots[i].action;
            if (action && action->getTag() == tag) {
                removeActionAt(*element, i);
                break;
            }
        }
        settle(*element);
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    if (Element* element = find(target)) {
        for (size_t i = 0; i < element->slots.size(); ++i) {
            Action* action = element->slots[i].action;
            if (action && action->getTag() == tag) {
                removeActionAt(*element, i);
            }
        }
        settle(*element);
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (Element* element = find(target)) {
        for (const Slot& slot : element->slots) {
            if (slot.action && slot.action->getTag() == tag) {
                return slot.action;
            }
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Element* element = find(target);
    // live counts filled slots; slots.size() would include those emptied but not yet purged.
    return element ? element->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const
{
    size_t count = 0;
    for (const Element* element : _elements) {
        if (element->target) {
            count += element->live;
        }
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
    // A second call in the same frame has work only if an action was added since the last one
    // began.
    if (_scheduler && frame == _lastUpdateFrame && !_addedSinceUpdate) {
        return; // everything has had its step this frame
    }
    _lastUpdateFrame = frame;
    _addedSinceUpdate = false;
    _updating = true;
    // Indices, not iterators: actions may add elements and actions while they run.
    // Elements themselves stay put until purgeRemoved.
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e];
        for (size_t i = 0; i < element->slots.size(); ++i) {
            // Asked again before each action, since the one before it may have paused the node.
            if (element->paused || !element->target) {
                break;
            }
            Action* action = element->slots[i].action;
            // Once a frame: the director's second pass only gives new actions their first step.
            if (!action || (_scheduler && element->slots[i].steppedFrame == frame)) {
                continue;
            }
            element->slots[i].steppedFrame = frame;
            // The action may remove itself during its step; this reference keeps it alive for the
            // checks below.
            action->retain();
            // An action added in frame 7 gets a step of 0 in that frame and its first dt in frame
            // 8, so it does not lose time from before it was added.
            action->step(element->slots[i].bornFrame == frame ? 0.0f : dt);
            // Still the same slot's action and finished: it ends here.
            if (element->slots[i].action == action && action->isDone()) {
                removeActionAt(*element, i);
                settle(*element);
            }
            action->release();
        }
    }
    // Cleared before the purge, so a node released there can have settle do its full work again.
    _updating = false;
    purgeRemoved();
}

void ActionManager::purgeRemoved()
{
    if (!_needsPurge) {
        return;
    }
    _needsPurge = false;
    // In place, keeping the order; nothing here calls out until the targets go.
    size_t kept = 0;
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e];
        // A node whose last action ended during update; settle left it for here.
        if (element->target && element->live == 0) {
            keepEntry(element->target);
            _releasing.push_back(element->target);
            element->target = nullptr;
        }
        if (!element->target) {
            // clear() keeps the capacity, so a reused element can take new actions without
            // allocating.
            element->slots.clear();
            element->live = 0;
            element->holes = false;
            element->paused = false;
            _spare.push_back(element);
            continue;
        }
        if (element->holes) {
            auto& slots = element->slots;
            slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& s) { return !s.action; }),
                        slots.end());
            element->holes = false;
        }
        // Moves kept elements forward over the gaps; kept never passes e, so none is overwritten
        // unread.
        _elements[kept++] = element;
    }
    _elements.resize(kept);
    // Released last: a target going away may call back into this manager.
    std::vector<Node*> releasing;
    // The list is taken over locally, so a purge started by one of these releases fills its own
    // and does not disturb this loop.
    releasing.swap(_releasing);
    for (Node* target : releasing) {
        target->release();
    }
    releasing.clear();
    // Hands the buffer back for the next purge, unless a nested call has left something there.
    if (_releasing.empty()) {
        _releasing.swap(releasing);
    }
}

} // namespace engine
