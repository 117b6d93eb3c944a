// Input events and their listeners.
//
// Touch listeners are one-by-one: each touch is offered to listeners in priority
// order; a listener whose began handler returns true claims the touch and alone
// (with other claimers) receives its moved, ended and cancelled events; a claiming
// listener that swallows hides the touch from the listeners after it. Listeners
// bound to a node ("scene-graph priority") are asked in reverse drawing order, so
// what is drawn on top is asked first; they sleep while their node is not running.
// Fixed-priority listeners with a negative priority come before all scene-graph
// listeners, positive ones after. Keyboard listeners get every key event.
//
// The dispatcher retains its listeners. Listeners may be added and removed from
// inside handlers. The priority order is worked out again only after the scene
// graph or the listeners change (a child added or removed, a z-order changed, a
// listener added or removed, another scene). Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace engine {

class Node;
class Touch;

class Event {
public:
    enum class Type { TOUCH, KEYBOARD };
    explicit Event(Type type) : _type(type) {}
    virtual ~Event() = default;
    Type getType() const { return _type; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // The node of the listener being called, or null for a fixed-priority listener.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* node) { _currentTarget = node; }

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    explicit EventTouch(EventCode code) : Event(Type::TOUCH), _code(code) {}
    EventCode getEventCode() const { return _code; }

private:
    EventCode _code;
};

class EventKeyboard : public Event {
public:
    enum class KeyCode {
        KEY_NONE,
        KEY_BACK,
        // The desktop's Escape is the handheld's back key.
        KEY_ESCAPE = KEY_BACK,
        KEY_MENU,
        KEY_SPACE,
        KEY_ENTER,
        KEY_OTHER,
    };
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::KEYBOARD), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

class EventListener : public Ref {
public:
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    Node* getAssociatedNode() const { return _node; }

protected:
    friend class EventDispatcher;
    EventListener() = default;
    bool _enabled = true;
    bool _paused = false;
    bool _registered = false;
    Node* _node = nullptr; // not owned: the listener goes when its node does
    int _fixedPriority = 0;
    unsigned long _order = 0;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }
    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;
    bool _swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    bool init() { return true; }

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;
};

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (that is the scene graph's place).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Entry points for the host and the test driver; the location is in design coordinates.
    void dispatchTouch(EventTouch::EventCode code, int touchId, const Vec2& location);
    void dispatchKey(EventKeyboard::KeyCode key, bool pressed);
    // Ends every finger that is down with a cancel (the app went to the background).
    void cancelAllTouches();
    size_t getActiveTouchCount() const { return _touches.size(); }

private:
    // The listeners of one kind in the order they are asked, as last worked out.
    struct PriorityOrder {
        bool valid = false;
        uint64_t version = 0;                  // of the scene graph it was worked out for
        const Node* scene = nullptr;           // the running scene then; not owned, only compared
        std::vector<EventListener*> listeners; // not retained: a removal makes it stale
    };

    const std::vector<EventListener*>& listenersInPriorityOrder(bool touch) const;
    bool isListening(const EventListener* listener) const;
    void offerBegan(Touch* touch, EventTouch& event);
    void deliverToClaimers(Touch* touch, EventTouch& event);
    void unregister(EventListener* listener);
    void purgeUnregistered();

    std::vector<EventListener*> _listeners; // retained
    std::map<int, Touch*> _touches;         // retained, by touch id
    // Per touch id, the listeners that claimed it, in the order they were asked (retained).
    std::map<int, std::vector<EventListenerTouchOneByOne*>> _claims;
    unsigned long _nextOrder = 0;
    mutable PriorityOrder _touchOrder;
    mutable PriorityOrder _keyOrder;
    int _dispatching = 0;
    bool _enabled = true;
};

} // namespace engine
