/*
 * Routes touch and key input to registered listeners. Registering a listener retains it in
 * _listeners, and a dispatch takes a copy of the cached priority order and calls the handlers that
 * isListening lets through. A touch is first offered by offerBegan; the listeners that claim it
 * are stored in _claims under the touch id, and deliverToClaimers sends the later events of that
 * touch to them alone. Handlers may add or remove listeners while input is being delivered:
 * _dispatching counts the nesting, removal only clears a flag while it is above zero, and
 * purgeUnregistered drops the flagged entries once it returns to zero.
 */
#include "engine/scene/EventDispatcher.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneHost.h"
#include "engine/scene/Touch.h"
#include "scene/SceneGraphVersion.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    return createAutoreleased<EventListenerTouchOneByOne>();
}

EventListenerKeyboard* EventListenerKeyboard::create()
{
    return createAutoreleased<EventListenerKeyboard>();
}

EventDispatcher::EventDispatcher() = default;

// The _touches and _claims maps hold references of their own, apart from the ones in _listeners,
// so a finger still down at this point needs both maps released as well.
EventDispatcher::~EventDispatcher()
{
    removeAllEventListeners();
    for (auto& entry : _touches) {
        entry.second->release();
    }
    for (auto& entry : _claims) {
        for (EventListener* listener : entry.second) {
            listener->release();
        }
    }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        log("EventDispatcher: a scene-graph listener needs a listener and a node");
        return;
    }
    if (listener->_registered) {
        log("EventDispatcher: the listener is registered already");
        return;
    }
    // This reference belongs to the entry in _listeners; purgeUnregistered gives it back.
    listener->retain();
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_registered = true;
    listener->_paused = false;
    // The running number breaks ties between listeners on the same node: the one registered first
    // is asked first.
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
    // The cached orders compare their version with sceneGraphVersion(), so a new listener has to
    // count as a change or it would not be in the list used by the next dispatch.
    sceneGraphChanged();
}

// Priority 0 is refused because the sort keeps that place for scene-graph listeners: negative
// priorities run before them, positive ones after.
void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority)
{
    if (!listener || priority == 0) {
        log("EventDispatcher: a fixed-priority listener needs a listener and a priority other than 0");
        return;
    }
    if (listener->_registered) {
        log("EventDispatcher: the listener is registered already");
        return;
    }
    listener->retain();
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    listener->_registered = true;
    listener->_paused = false;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
    sceneGraphChanged();
}

// Clears the flag at once, so isListening refuses the listener even in a dispatch that already
// holds it in its copy. The entry itself stays in _listeners while _dispatching is above zero,
// which lets callers loop over that vector and call this for its elements.
void EventDispatcher::unregister(EventListener* listener)
{
    if (!listener->_registered) {
        return;
    }
    listener->_registered = false;
    listener->_node = nullptr;
    sceneGraphChanged();
    if (_dispatching == 0) {
        purgeUnregistered();
    }
}

// Splits off the flagged entries without disturbing the order of the rest. They leave _listeners
// before the first release(), since a release can destroy a listener along with whatever its
// handlers captured, and that code should find the list already consistent.
void EventDispatcher::purgeUnregistered()
{
    std::vector<EventListener*> gone;
    auto keep = std::stable_partition(_listeners.begin(), _listeners.end(),
                                      [](const EventListener* l) { return l->_registered; });
    gone.assign(keep, _listeners.end());
    _listeners.erase(keep, _listeners.end());
    for (EventListener* listener : gone) {
        listener->release();
    }
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    // Looks the pointer up by value before reading through it, so a listener that is not held here
    // is ignored.
    if (listener && std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end()) {
        unregister(listener);
    }
}

namespace {

// Visits the node before its children, and stops at the node itself when recursive is false. The
// visitor must not change the child lists being walked.
template <typename Visit> void forNodeAndDescendants(Node* node, bool recursive, const Visit& visit)
{
    visit(node);
    if (recursive) {
        for (Node* child : node->getChildren()) {
            forNodeAndDescendants(child, true, visit);
        }
    }
}

} // namespace

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive)
{
    if (!node) {
        return;
    }
    ++_dispatching; // defer the purge until every match is flagged
    forNodeAndDescendants(node, recursive, [this](Node* n) {
        for (EventListener* listener : _listeners) {
            // unregister clears _node, so a listener matched once does not match again further
            // down the tree.
            if (listener->_registered && listener->_node == n) {
                unregister(listener);
            }
        }
    });
    if (--_dispatching == 0) {
        purgeUnregistered();
    }
}

void EventDispatcher::removeAllEventListeners()
{
    // Without this, unregister would purge on the first listener and erase from the vector this
    // loop is walking.
    ++_dispatching;
    for (EventListener* listener : _listeners) {
        unregister(listener);
    }
    if (--_dispatching == 0) {
        purgeUnregistered();
    }
}

// Sets a flag on the listeners the node has now; one added later starts unpaused. Pausing does not
// affect the order, so the cached lists stay valid and isListening reads the flag at delivery.
void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive)
{
    if (!node) {
        return;
    }
    forNodeAndDescendants(node, recursive, [this](Node* n) {
        for (EventListener* listener : _listeners) {
            if (listener->_node == n) {
                listener->_paused = true;
            }
        }
    });
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive)
{
    if (!node) {
        return;
    }
    forNodeAndDescendants(node, recursive, [this](Node* n) {
        for (EventListener* listener : _listeners) {
            if (listener->_node == n) {
                listener->_paused = false;
            }
        }
    });
}

// Asked again right before each handler call, because an earlier handler in the same dispatch may
// have removed, disabled or paused this listener or taken its node out of the running scene. A
// fixed-priority listener has no node and skips the last test.
bool EventDispatcher::isListening(const EventListener* listener) const
{
    return listener->_registered && listener->_enabled && !listener->_paused &&
           (!listener->_node || listener->_node->isRunning());
}

// Returns the cached order for touch or key listeners, rebuilding it when the scene graph version
// or the running scene has changed. The reference points into the cache, which a handler can cause
// to be rebuilt, so the dispatching methods copy the vector before calling anyone.
const std::vector<EventListener*>& EventDispatcher::listenersInPriorityOrder(bool touch) const
{
    PriorityOrder& order = touch ? _touchOrder : _keyOrder;
    const Node* runningScene = SceneHost::get()->getRunningScene();
    if (order.valid && order.version == sceneGraphVersion() && order.scene == runningScene) {
        return order.listeners;
    }
    order.valid = true;
    order.version = sceneGraphVersion();
    order.scene = runningScene;
    std::vector<EventListener*>& result = order.listeners;
    result.clear();
    bool anySceneGraph = false;
    for (EventListener* listener : _listeners) {
        const bool isTouch = dynamic_cast<EventListenerTouchOneByOne*>(listener) != nullptr;
        const bool isKeyboard = dynamic_cast<EventListenerKeyboard*>(listener) != nullptr;
        if ((touch && isTouch) || (!touch && isKeyboard)) {
            result.push_back(listener);
            anySceneGraph = anySceneGraph || listener->_node != nullptr;
        }
    }
    std::unordered_map<const Node*, size_t> drawIndex;
    // The scene is walked only if some listener depends on draw order; with fixed priorities alone
    // the walk is skipped.
    if (anySceneGraph) {
        if (Scene* scene = SceneHost::get()->getRunningScene()) {
            size_t index = 0;
            scene->visitInDrawOrder([&](Node* n) { drawIndex[n] = index++; });
        }
    }
    // Three groups: negative fixed priorities, then scene-graph listeners, then positive ones.
    // Priorities 10, -1, 3 and -5 plus one node listener give -5, -1, the node, 3, 10.
    auto rank = [&](const EventListener* l) -> int {
        if (!l->_node) {
            return l->_fixedPriority < 0 ? 0 : 2;
        }
        return 1;
    };
    std::stable_sort(result.begin(), result.end(), [&](const EventListener* a, const EventListener* b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb) {
            return ra < rb;
        }
        if (ra != 1) {
            return a->_fixedPriority < b->_fixedPriority;
        }
        // Topmost first; a node outside the running scene is asked last.
        auto ia = drawIndex.find(a->_node), ib = drawIndex.find(b->_node);
        // With draw indices 3 and 7, the node at 7 is asked first. A node missing from the map
        // gets -1, below index 0, so it follows the drawn nodes yet still precedes positive fixed
        // priorities.
        const long da = ia == drawIndex.end() ? -1 : static_cast<long>(ia->second);
        const long db = ib == drawIndex.end() ? -1 : static_cast<long>(ib->second);
        if (da != db) {
            return da > db;
        }
        return a->_order < b->_order;
    });
    return result;
}

// Keeps one Touch per finger id from BEGAN to ENDED or CANCELLED. An event for an id that is not
// down is ignored, so a stray move or end reaches no listener.
void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int touchId, const Vec2& location)
{
    if (!_enabled) {
        return;
    }
    Touch* touch = nullptr;
    if (code == EventTouch::EventCode::BEGAN) {
        if (_touches.count(touchId)) {
            // The host lost an end: finish the old finger before the new one starts.
            dispatchTouch(EventTouch::EventCode::CANCELLED, touchId, _touches[touchId]->getLocation());
        }
        touch = new Touch(touchId, location);
        // The map takes over the reference that came with new.
        _touches[touchId] = touch;
    } else {
        auto it = _touches.find(touchId);
        if (it == _touches.end()) {
            return;
        }
        touch = it->second;
        touch->moveTo(location);
    }
    // A second reference for the length of this call: a handler may dispatch input that ends this
    // finger and drops the one held by the map.
    touch->retain();

    ++_dispatching;
    EventTouch event(code);
    if (code == EventTouch::EventCode::BEGAN) {
        offerBegan(touch, event);
    } else {
        deliverToClaimers(touch, event);
    }
    if (--_dispatching == 0) {
        purgeUnregistered();
    }

    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        auto it = _touches.find(touchId);
        // A handler may have started a new finger under the same id; comparing the pointers keeps
        // that newer touch in the map.
        if (it != _touches.end() && it->second == touch) {
            _touches.erase(it);
            touch->release();
        }
    }
    touch->release();
}

// Asks touch listeners in priority order whether they want this touch. A claim by a swallowing
// listener ends the round, as does a stopped event; other claims let the touch travel on, so
// several listeners can share it.
void EventDispatcher::offerBegan(Touch* touch, EventTouch& event)
{
    std::vector<EventListener*> listeners = listenersInPriorityOrder(true);
    // The copy holds bare pointers, so each is retained until the round is over; a handler that
    // removes another listener would otherwise leave a dangling entry.
    for (EventListener* listener : listeners) {
        listener->retain();
    }
    std::vector<EventListenerTouchOneByOne*> claims;
    for (EventListener* base : listeners) {
        // The cast needs no check because the touch order admits only this type.
        auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
        if (!isListening(listener) || !listener->onTouchBegan) {
            continue;
        }
        event.setCurrentTarget(listener->_node);
        const bool claimed = listener->onTouchBegan(touch, &event);
        // A listener that removed itself inside its own handler gets no claim and does not swallow
        // the touch.
        if (claimed && listener->_registered) {
            listener->retain();
            claims.push_back(listener);
            if (listener->_swallow) {
                break;
            }
        }
        if (event.isStopped()) {
            break;
        }
    }
    for (EventListener* listener : listeners) {
        listener->release();
    }
    // Stored last: a handler may itself have dispatched input.
    std::vector<EventListenerTouchOneByOne*>& stored = _claims[touch->getId()];
    stored.insert(stored.end(), claims.begin(), claims.end());
}

void EventDispatcher::deliverToClaimers(Touch* touch, EventTouch& event)
{
    // Only the claimers hear the rest of a touch, in the order they claimed it; a
    // swallowing claimer was the last one asked, so no one after it claimed.
    auto found = _claims.find(touch->getId());
    if (found == _claims.end()) {
        return;
    }
    std::vector<EventListenerTouchOneByOne*> claimers = found->second;
    const EventTouch::EventCode code = event.getEventCode();
    const bool finishing = code != EventTouch::EventCode::MOVED;
    // On the last event the list leaves _claims before any handler runs, and the references taken
    // in offerBegan pass to the local copy. A move leaves the list in place and takes extra
    // references, so the release loop below balances in both cases.
    if (finishing) {
        _claims.erase(found);
    } else {
        for (EventListener* listener : claimers) {
            listener->retain();
        }
    }
    for (EventListenerTouchOneByOne* listener : claimers) {
        if (!isListening(listener) || event.isStopped()) {
            continue;
        }
        event.setCurrentTarget(listener->_node);
        const auto& handler = code == EventTouch::EventCode::MOVED   ? listener->onTouchMoved
                              : code == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                                     : listener->onTouchCancelled;
        if (handler) {
            handler(touch, &event);
        }
    }
    for (EventListener* listener : claimers) {
        listener->release();
    }
}

void EventDispatcher::cancelAllTouches()
{
    // Dispatching a cancel erases from _touches, so ids and positions are copied out first. If a
    // handler ends one of the remaining fingers meanwhile, its turn here finds no entry and does
    // nothing.
    std::vector<std::pair<int, Vec2>> down;
    for (auto& entry : _touches) {
        down.emplace_back(entry.first, entry.second->getLocation());
    }
    for (auto& finger : down) {
        dispatchTouch(EventTouch::EventCode::CANCELLED, finger.first, finger.second);
    }
}

// Keys have no claims: a press and its release are separate rounds over the listeners, and either
// goes on until a handler stops the event.
void EventDispatcher::dispatchKey(EventKeyboard::KeyCode key, bool pressed)
{
    if (!_enabled) {
        return;
    }
    ++_dispatching;
    std::vector<EventListener*> listeners = listenersInPriorityOrder(false);
    for (EventListener* listener : listeners) {
        listener->retain();
    }
    EventKeyboard event(key, pressed);
    for (EventListener* base : listeners) {
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        if (!isListening(listener)) {
            continue;
        }
        event.setCurrentTarget(listener->_node);
        const auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler) {
            handler(key, &event);
        }
        if (event.isStopped()) {
            break;
        }
    }
    for (EventListener* listener : listeners) {
        listener->release();
    }
    if (--_dispatching == 0) {
        purgeUnregistered();
    }
}

} // namespace engine
