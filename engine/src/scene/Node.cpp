/*
 * Keeps the tree of nodes the other scene classes build on: ownership of children, draw order,
 * inherited opacity and colour, and entering and leaving the stage. A parent retains its children
 * and holds them sorted by z-order and then by order of arrival, which both lookup and drawing
 * rely on. Adding a child to a running node enters it at once; removing a child runs its exit if
 * it is running, then the cleanup if asked for, then the release. Structural changes are reported
 * through sceneGraphChanged().
 */
#include "engine/scene/Node.h"

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneHost.h"
#include "engine/timing/Scheduler.h"
#include "scene/SceneGraphVersion.h"

#include <algorithm>

namespace engine {
namespace {

unsigned long nextOrderOfArrival()
{
    static unsigned long counter = 0;
    return ++counter;
}

// The sort order of every child list, used by the binary searches below. Z-order decides first: z
// 0 with arrival 9 comes before z 1 with arrival 2.
bool drawsBefore(const Node* a, const Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// The children a lifecycle call walks, as they were when it began (entering or
// leaving may add or remove children). One stack for every level of the walk, kept
// for its capacity, so entering and leaving allocate nothing once it has grown.
std::vector<Node*>& lifecycleStack()
{
    static std::vector<Node*> stack;
    return stack;
}

// Calls `call(parent, child)` for each child `parent` had when it began.
template <typename Call> void forEachChildOnce(Node* parent, Call call)
{
    std::vector<Node*>& stack = lifecycleStack();
    const std::vector<Node*>& children = parent->getChildren();
    // Each level of the walk owns the range from `first` to `end` and cuts the stack back when
    // done. If the outer node has 3 children, a walk started by one of them works from index 3
    // upwards.
    const size_t first = stack.size();
    stack.insert(stack.end(), children.begin(), children.end());
    const size_t end = stack.size();
    // Indices: the stack grows under calls that walk deeper.
    for (size_t i = first; i < end; ++i) {
        call(parent, stack[i]);
    }
    stack.resize(first);
}

} // namespace

Node::Node() : _orderOfArrival(nextOrderOfArrival()) {}

Node::~Node()
{
    // A child may outlive this node if something else retains it, so its parent pointer is cleared
    // before the parent's reference is given up.
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->invalidateWorldTransform();
        child->release();
    }
    _children.clear();
    sceneGraphChanged();
    SceneHost* host = SceneHost::get();
    // Whatever is still registered under this node's address is dropped before the address becomes
    // invalid.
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
    // Without an explicit z-order the child keeps the one it already has.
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

// All addChild() overloads end here. A null child, a child that still has a parent and the node
// itself are logged and refused, which leaves the tree unchanged.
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
    // Z-order and order of arrival must be set before the search below, which reads both from the
    // child.
    child->_localZOrder = z;
    // Among children of one z-order, the one added last draws on top, whenever it was made.
    child->_orderOfArrival = nextOrderOfArrival();
    // With children at z 0, 1, 1, 2, a new one at z 1 goes in at index 3, just before the 2.
    auto pos = std::upper_bound(_children.begin(), _children.end(), child, drawsBefore);
    _children.insert(pos, child);
    // 255 and white are the neutral factors: under a parent that does not cascade, the child shows
    // its own opacity and colour.
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    // Runs last, so the child enters with its parent, place and displayed values already set. If
    // this node is not running, its own onEnter() will enter the child later.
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
    // If the binary search does not land on the child, a linear search settles it.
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
    letGoOfChild(child, cleanup);
}

// onExit() and cleanup() run while the parent pointer is still set and the parent's reference
// keeps the child alive. The release comes last because it may destroy the child. Without cleanup,
// actions and scheduled callbacks stay paused on the node and can go on when it enters again.
void Node::letGoOfChild(Node* child, bool cleanup)
{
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
    // With the list emptied first, code run by a leaving child can add new children without
    // disturbing this loop. Removing a sibling that is still waiting its turn finds nothing in the
    // list, so that sibling is not released twice.
    children.swap(_children);
    sceneGraphChanged();
    for (Node* child : children) {
        letGoOfChild(child, cleanup);
    }
}

Scene* Node::getScene() const
{
    // Climbs to the root. The result is null when the root is not a Scene, as in a subtree that is
    // not attached to one.
    const Node* node = this;
    while (node->_parent) {
        node = node->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::setLocalZOrder(int z)
{
    // A parent must move the child within its sorted list. Without a parent the value is just
    // stored, and addChild() without a z-order uses it later.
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
    // Taken out before its z-order changes, because the list must be sorted for the search that
    // follows. The order of arrival stays: a child with arrival 4 lands between siblings with 2
    // and 7 at the new z-order.
    _children.erase(it);
    child->_localZOrder = localZOrder;
    sceneGraphChanged();
    _children.insert(std::upper_bound(_children.begin(), _children.end(), child, drawsBefore), child);
}

// --- appearance ----------------------------------------------------------------

void Node::setVisible(bool visible)
{
    _visible = visible;
}

void Node::setOpacity(uint8_t opacity)
{
    // The node's own opacity is kept apart from the displayed one, so it is not lost when a
    // parent's opacity changes.
    _realOpacity = opacity;
    updateDisplayedOpacity(_parent && _parent->_cascadeOpacityEnabled ? _parent->_displayedOpacity : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The two opacities are multiplied as fractions of 255, in int, so the product cannot overflow
    // a byte: 128 under a parent showing 128 gives 16384 / 255 = 64.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    for (Node* child : _children) {
        child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    _cascadeOpacityEnabled = enabled;
    for (Node* child : _children) {
        // Switching the cascade off hands the children 255, which brings back their own opacity.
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
    // Each channel is scaled like the opacity, rounding down: 200 under a parent's 100 gives 78.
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
    // Set before the children are walked. A child added during the walk is not in the copied list,
    // but insertChild() enters it because this node already counts as running.
    _running = true;
    sceneGraphChanged();
    resume();
    forEachChildOnce(this, [](Node* parent, Node* child) {
        // A child that was removed and added back during the walk has been entered by
        // insertChild() already; the second test keeps it from entering twice.
        if (child->_parent == parent && !child->_running) {
            child->onEnter();
        }
    });
}

void Node::onEnterTransitionDidFinish()
{
    forEachChildOnce(this, [](Node* parent, Node* child) {
        if (child->_parent == parent) {
            child->onEnterTransitionDidFinish();
        }
    });
}

void Node::onExit()
{
    // Cleared before the children leave, so a child added meanwhile is not entered by a parent
    // that is on its way out.
    _running = false;
    sceneGraphChanged();
    // Off the stage everything the node runs is paused. The scheduler needs a paused
    // mark only for what is scheduled already: whatever the node schedules while it is
    // not running starts paused anyway, and a mark for every node that leaves would
    // cost an allocation each, which a scene's teardown pays once per node.
    Scheduler* scheduler = getScheduler();
    if (scheduler->hasTarget(this)) {
        scheduler->pauseTarget(this);
    }
    getActionManager()->pauseTarget(this);
    getEventDispatcher()->pauseEventListenersForTarget(this);
    forEachChildOnce(this, [](Node* parent, Node* child) {
        if (child->_parent == parent && child->_running) {
            child->onExit();
        }
    });
}

// Stops actions and scheduled callbacks for the whole subtree, where onExit() only pauses them.
void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* child : _children) {
        child->cleanup();
    }
}

// Visits children with a negative z-order, then the node itself, then the rest, relying on the
// sorted list. With children at z -1, 0 and 2, the first is visited before the node and the other
// two after it. The live list is walked by index, so adding or removing children from `visit` can
// make it skip or repeat one.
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
