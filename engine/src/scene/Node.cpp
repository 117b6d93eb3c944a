#include "engine/scene/Node.h"

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneHost.h"
#include "engine/scene/Touch.h"
#include "engine/timing/Scheduler.h"
#include "scene/SceneGraphVersion.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

unsigned long nextOrderOfArrival()
{
    static unsigned long counter = 0;
    return ++counter;
}

bool drawsBefore(const Node* a, const Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

} // namespace

Node::Node() : _orderOfArrival(nextOrderOfArrival()) {}

Node::~Node()
{
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->invalidateWorldTransform();
        child->release();
    }
    _children.clear();
    sceneGraphChanged();
    SceneHost* host = SceneHost::get();
    host->getActionManager()->removeAllActionsFromTarget(this);
    host->getScheduler()->unscheduleAllForTarget(this);
    host->getEventDispatcher()->removeEventListenersForTarget(this);
}

Node* Node::create()
{
    return createAutoreleased<Node>();
}

bool Node::init()
{
    return true;
}

// --- hierarchy -----------------------------------------------------------------

void Node::addChild(Node* child)
{
    addChild(child, child ? child->_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder)
{
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    if (child) {
        child->setTag(tag);
    }
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (child) {
        child->setName(name);
    }
    insertChild(child, localZOrder);
}

void Node::insertChild(Node* child, int z)
{
    if (!child) {
        log("Node: addChild called with a null child");
        return;
    }
    if (child->_parent) {
        log("Node: addChild of a node that already has a parent (tag %d, name '%s')", child->_tag,
            child->_name.c_str());
        return;
    }
    if (child == this) {
        log("Node: a node cannot be its own child");
        return;
    }
    child->retain();
    child->_parent = this;
    child->invalidateWorldTransform();
    sceneGraphChanged();
    child->_localZOrder = z;
    // Among children of one z-order, the one added last draws on top, whenever it was made.
    child->_orderOfArrival = nextOrderOfArrival();
    auto pos = std::upper_bound(_children.begin(), _children.end(), child, drawsBefore);
    _children.insert(pos, child);
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const
{
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    for (Node* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

std::vector<Node*>::iterator Node::findChild(const Node* child)
{
    // The children are sorted by (z-order, order of arrival), which are unique: a binary search finds one.
    if (!child || child->_parent != this) {
        return _children.end();
    }
    auto it = std::lower_bound(_children.begin(), _children.end(), child, drawsBefore);
    return it != _children.end() && *it == child ? it : std::find(_children.begin(), _children.end(), child);
}

void Node::removeChild(Node* child, bool cleanup)
{
    auto it = findChild(child);
    if (it != _children.end()) {
        detachChild(child, static_cast<size_t>(it - _children.begin()), cleanup);
    }
}

void Node::detachChild(Node* child, size_t index, bool cleanup)
{
    // Out of the list first, so whatever onExit or cleanup does sees a consistent tree.
    _children.erase(_children.begin() + static_cast<long>(index));
    sceneGraphChanged();
    if (child->_running) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->_parent = nullptr;
    child->invalidateWorldTransform();
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    } else {
        log("Node: removeChildByTag: no child with tag %d", tag);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    std::vector<Node*> children;
    children.swap(_children);
    sceneGraphChanged();
    for (Node* child : children) {
        if (child->_running) {
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        child->_parent = nullptr;
        child->invalidateWorldTransform();
        child->release();
    }
}

Scene* Node::getScene() const
{
    const Node* node = this;
    while (node->_parent) {
        node = node->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::setLocalZOrder(int z)
{
    if (_parent) {
        _parent->reorderChild(this, z);
    } else {
        _localZOrder = z;
    }
}

void Node::reorderChild(Node* child, int localZOrder)
{
    auto it = findChild(child);
    if (it == _children.end()) {
        return;
    }
    _children.erase(it);
    child->_localZOrder = localZOrder;
    sceneGraphChanged();
    _children.insert(std::upper_bound(_children.begin(), _children.end(), child, drawsBefore), child);
}

// --- geometry ------------------------------------------------------------------

void Node::setPosition(const Vec2& position)
{
    _position = position;
    invalidateTransform();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    _anchorPoint = anchor;
    invalidateTransform();
}

Vec2 Node::getAnchorPointInPoints() const
{
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    _ignoreAnchorPointForPosition = ignore;
    invalidateTransform();
}

void Node::setContentSize(const Size& size)
{
    _contentSize = size;
    invalidateTransform();
}

void Node::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
}

void Node::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX)
{
    _scaleX = scaleX;
    invalidateTransform();
}
void Node::setScaleY(float scaleY)
{
    _scaleY = scaleY;
    invalidateTransform();
}
void Node::setRotation(float degrees)
{
    _rotation = degrees;
    invalidateTransform();
}
void Node::setSkewX(float degrees)
{
    _skewX = degrees;
    invalidateTransform();
}
void Node::setSkewY(float degrees)
{
    _skewY = degrees;
    invalidateTransform();
}

void Node::invalidateTransform()
{
    _transformDirty = true;
    invalidateWorldTransform();
}

void Node::invalidateWorldTransform()
{
    if (_worldTransformDirty) {
        return;
    }
    _worldTransformDirty = true;
    _inverseWorldTransformDirty = true;
    for (Node* child : _children) {
        child->invalidateWorldTransform();
    }
}

AffineTransform Node::getNodeToParentTransform() const
{
    if (!_transformDirty) {
        return _transform;
    }
    const Vec2 anchor = getAnchorPointInPoints();
    Vec2 origin = _position;
    if (_ignoreAnchorPointForPosition) {
        origin += anchor;
    }
    // Clockwise degrees: a positive angle turns +x towards -y.
    const float radians = _rotation * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    AffineTransform rotate{c, -s, s, c, 0, 0};
    AffineTransform scale{_scaleX, 0, 0, _scaleY, 0, 0};
    AffineTransform skew{1, std::tan(_skewY * kDegreesToRadians), std::tan(_skewX * kDegreesToRadians), 1, 0,
                         0};
    AffineTransform toAnchor{1, 0, 0, 1, -anchor.x, -anchor.y};
    AffineTransform toPosition{1, 0, 0, 1, origin.x, origin.y};
    _transform = toPosition * rotate * scale * skew * toAnchor;
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getParentToNodeTransform() const
{
    return getNodeToParentTransform().inverse();
}

AffineTransform Node::getNodeToWorldTransform() const
{
    if (_worldTransformDirty) {
        // Parent first, as drawing composes them: the parent's world, then this node's.
        _worldTransform = _parent ? _parent->getNodeToWorldTransform() * getNodeToParentTransform()
                                  : getNodeToParentTransform();
        _worldTransformDirty = false;
        _inverseWorldTransformDirty = true;
    }
    return _worldTransform;
}

AffineTransform Node::getWorldToNodeTransform() const
{
    const AffineTransform& world = getNodeToWorldTransform();
    if (_inverseWorldTransformDirty) {
        _inverseWorldTransform = world.inverse();
        _inverseWorldTransformDirty = false;
    }
    return _inverseWorldTransform;
}

Rect Node::getBoundingBox() const
{
    return getNodeToParentTransform().applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

// --- appearance ----------------------------------------------------------------

void Node::setVisible(bool visible)
{
    _visible = visible;
}

void Node::setOpacity(uint8_t opacity)
{
    _realOpacity = opacity;
    updateDisplayedOpacity(_parent && _parent->_cascadeOpacityEnabled ? _parent->_displayedOpacity : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    for (Node* child : _children) {
        child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    _cascadeOpacityEnabled = enabled;
    for (Node* child : _children) {
        child->updateDisplayedOpacity(enabled ? _displayedOpacity : 255);
    }
}

void Node::setColor(const Color3B& color)
{
    _realColor = color;
    updateDisplayedColor(_parent && _parent->_cascadeColorEnabled ? _parent->_displayedColor
                                                                  : Color3B::WHITE);
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255);
    for (Node* child : _children) {
        child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    }
}

void Node::setCascadeColorEnabled(bool enabled)
{
    _cascadeColorEnabled = enabled;
    for (Node* child : _children) {
        child->updateDisplayedColor(enabled ? _displayedColor : Color3B::WHITE);
    }
}

// --- lifecycle -----------------------------------------------------------------

void Node::onEnter()
{
    _running = true;
    sceneGraphChanged();
    resume();
    // A copy: entering may add or remove children.
    const std::vector<Node*> children = _children;
    for (Node* child : children) {
        if (child->_parent == this && !child->_running) {
            child->onEnter();
        }
    }
}

void Node::onEnterTransitionDidFinish()
{
    const std::vector<Node*> children = _children;
    for (Node* child : children) {
        if (child->_parent == this) {
            child->onEnterTransitionDidFinish();
        }
    }
}

void Node::onExit()
{
    _running = false;
    sceneGraphChanged();
    pause();
    const std::vector<Node*> children = _children;
    for (Node* child : children) {
        if (child->_parent == this && child->_running) {
            child->onExit();
        }
    }
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* child : _children) {
        child->cleanup();
    }
}

// --- actions -------------------------------------------------------------------

ActionManager* Node::getActionManager() const
{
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
    getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions()
{
    getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action)
{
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
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
    getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
    getEventDispatcher()->resumeEventListenersForTarget(this);
}

void Node::visitInDrawOrder(const std::function<void(Node*)>& visit)
{
    size_t i = 0;
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        _children[i]->visitInDrawOrder(visit);
    }
    visit(this);
    for (; i < _children.size(); ++i) {
        _children[i]->visitInDrawOrder(visit);
    }
}

} // namespace engine
