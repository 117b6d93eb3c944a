// The scene-graph node. A node retains its children and is owned by its parent (or,
// before it has one, by whoever created it through the autorelease pool). Children
// are kept ordered by z-order, then by insertion. Transforms follow the usual 2-D
// scene-graph rules: the position places the anchor point in the parent's space,
// rotation and skew are clockwise degrees. A node keeps its transforms until it or
// an ancestor changes (a geometry setter, or a new parent), so drawing and touch
// tests of a still scene compute nothing again.
//
// Lifecycle: a node is "running" between onEnter and onExit, which reach it when it
// joins or leaves a running scene. `cleanup` stops its actions, scheduled callbacks
// and input listeners, recursively; removing a child with cleanup does it, so no
// callback of a removed node can run later. Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class ActionManager;
class Scheduler;
class EventDispatcher;
class Scene;
class Touch;

class Node : public Ref {
public:
    static const int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();

    // --- hierarchy -------------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getParent() const { return _parent; }
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // The scene this node is in, or null.
    Scene* getScene() const;

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    void reorderChild(Node* child, int localZOrder);
    // Order of insertion among siblings; ties of z-order are broken by it.
    unsigned long getOrderOfArrival() const { return _orderOfArrival; }

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }

    // --- geometry --------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    // When set, the position names the lower-left corner whatever the anchor (scenes and layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale; meaningful as "the" scale when both axes agree.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    virtual void setSkewX(float degrees);
    virtual void setSkewY(float degrees);
    float getSkewX() const { return _skewX; }
    float getSkewY() const { return _skewY; }

    // The rectangle of the content in the parent's space (axis-aligned around the transformed content).
    virtual Rect getBoundingBox() const;
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point instead of the lower-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;

    // --- appearance ------------------------------------------------------------
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }

    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    // The opacity drawn: the node's own, times its parent's displayed opacity when the parent cascades.
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }

    // --- lifecycle -------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // --- actions ---------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- scheduling ------------------------------------------------------------
    // Calls update(dt) once a frame while the node runs, from the frame after this one.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    // A callback every `interval` seconds (every frame when 0), `repeat` extra times
    // after the first (forever when kRepeatForever), first after `delay`.
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                  float delay, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pauses or resumes this node's actions, callbacks and input listeners.
    void pause();
    void resume();

    ActionManager* getActionManager() const;
    Scheduler* getScheduler() const;
    EventDispatcher* getEventDispatcher() const;

    // Called for every node, parents before children in drawing order, by the
    // renderer; the base draws nothing.
    virtual void draw() {}

    // Draws this node with its descendants into the render texture whose drawing is
    // open (between its begin and end); does nothing when none is. The renderer draws
    // the running scene by itself, without this.
    void visit();

    // Walks this node and its descendants in drawing order (children with negative
    // z-order, the node, then the rest), calling visit for each.
    void visitInDrawOrder(const std::function<void(Node*)>& visit);

    Node();

protected:
    ~Node() override;

    void updateDisplayedOpacity(uint8_t parentOpacity);
    void updateDisplayedColor(const Color3B& parentColor);
    void insertChild(Node* child, int z);
    void detachChild(Node* child, size_t index, bool cleanup);

    Node* _parent = nullptr;      // not owned: the parent owns this node
    std::vector<Node*> _children; // retained; kept sorted by (z-order, order of arrival)
    int _localZOrder = 0;
    unsigned long _orderOfArrival = 0;
    int _tag = INVALID_TAG;
    std::string _name;

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    bool _ignoreAnchorPointForPosition = false;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;

    bool _visible = true;
    uint8_t _realOpacity = 255;
    uint8_t _displayedOpacity = 255;
    Color3B _realColor;
    Color3B _displayedColor;
    bool _cascadeOpacityEnabled = false;
    bool _cascadeColorEnabled = false;

    bool _running = false;

private:
    // Where `child` is among the children, or end() when it is not one of them.
    std::vector<Node*>::iterator findChild(const Node* child);
    // The rest of a detach once `child` is out of the list: it exits (when running), is
    // cleaned up when asked, loses its parent and the reference this node held.
    void letGoOfChild(Node* child, bool cleanup);
    // This node's own geometry changed: its transform and its subtree's world transforms are stale.
    void invalidateTransform();
    // An ancestor changed or the parent is another: world transforms of this subtree are stale.
    // A stale node's descendants are all stale too, so the walk stops at one.
    void invalidateWorldTransform();

    mutable AffineTransform _transform;      // node to parent
    mutable AffineTransform _worldTransform; // node to world
    mutable AffineTransform _inverseWorldTransform;
    mutable bool _transformDirty = true;
    mutable bool _worldTransformDirty = true;
    mutable bool _inverseWorldTransformDirty = true;
};

static const unsigned int kRepeatForever = 0xffffffffu - 1;

} // namespace engine
