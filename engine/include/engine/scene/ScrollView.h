// A window onto a larger container that a finger drags. The scroll view's content
// size is its view size (so its bounding box is the window); its one child, the
// container, holds what scrolls and has the size of all of it. The content offset
// is the container's position: (0, 0) shows the container's lower-left corner at
// the view's lower-left corner, and the offsets that keep the view filled run from
// `minContainerOffset` (view size minus container size) to `maxContainerOffset`
// (0, 0). A container smaller than the view rests at its top left.
//
// Dragging moves the container along the scrolling direction. Released, it glides on
// and slows down; bounceable (the default), it can be dragged past its ends at half
// the finger's speed and springs back into bounds; otherwise it stops at them. A
// touch is taken only when it begins inside the view while touch is enabled and the
// view and its ancestors are visible. The view's listener does not swallow, so a
// listener further down (the layer holding the view, say) also hears the touch; one
// that keeps the touch for itself calls `setTouchEnabled(false)`, and the view lets
// go of that touch for good, even when touch is enabled again before it ends.
// Animated offsets and gliding run on the view's own schedule (no action), so they
// stop with the view's cleanup.
//
// The view shows its container clipped to the view's rectangle (the renderer's
// scissor stack; nested views intersect) unless clipping to bounds is turned off.
// The delegate (not owned) hears every change of the offset. Zooming is not
// supported: the zoom scale is always 1. Main thread only.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {

class EventListenerTouchOneByOne;
class ScrollView;
class Touch;
class Event;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
    virtual void scrollViewDidZoom(ScrollView* view) { (void)view; }
};

class ScrollView : public Layer {
public:
    enum class Direction { NONE = -1, HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

    // Slowing of the glide: the speed left after each 1/60 s.
    static constexpr float kDeceleration = 0.95f;
    // Below this speed (units per 1/60 s) the glide ends.
    static constexpr float kStopSpeed = 1.0f;
    // How long an animated offset or the spring back into bounds takes.
    static constexpr float kBounceDuration = 0.2f;
    // How far (units) a finger moves before the touch counts as a drag.
    static constexpr float kMoveThreshold = 7.0f;

    // A 200 x 200 view with a container of its own.
    static ScrollView* create();
    // A null container: the view makes an empty one of the view's size.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    // Moves the container; animated, it slides there over kBounceDuration. Outside the
    // bounds while not bounceable, the offset is brought into them.
    void setContentOffset(const Vec2& offset, bool animated = false);
    Vec2 getContentOffset() const;
    // Slides to `offset` over `duration` seconds.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // True when any part of the node's bounding box lies in the view.
    bool isNodeVisible(Node* node) const;

    // The view size is the scroll view's content size: setting either sets both.
    void setViewSize(const Size& size) { setContentSize(size); }
    Size getViewSize() const { return _contentSize; }
    void setContentSize(const Size& size) override;
    // Replaces the container (the old one is removed with cleanup); null is refused.
    void setContainer(Node* container);
    Node* getContainer() const { return _container; }
    // The size of what scrolls: the container's content size.
    void setContainerSize(const Size& size);
    Size getContainerSize() const;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isBounceable() const { return _bounceable; }
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
    bool isClippingToBounds() const { return _clippingToBounds; }
    // The view's rectangle in world space (what is clipped to).
    Rect getViewRect() const;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // A finger is on the view.
    bool isDragging() const { return _dragging; }
    // The finger on the view has moved far enough to scroll.
    bool isTouchMoved() const { return _touchMoved; }
    // Gliding, sliding to an offset or springing back.
    bool isScrolling() const { return _gliding || _animating; }

    // Always 1.
    float getZoomScale() const { return 1.0f; }

    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }

    // The listener's handlers, public for subclasses' and tests' sake.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void onExit() override;

    ScrollView();

protected:
    ~ScrollView() override;

    // Called after every change of the offset; tells the delegate.
    virtual void didScroll();
    // The finger let go of the view (ended, cancelled or given up).
    virtual void releaseTouch(bool glide);
    // The container or the view changed size.
    virtual void layoutChanged() {}
    void moveContainer(const Vec2& offset);
    Vec2 clampedOffset(const Vec2& offset) const;
    bool isOutOfBounds() const;
    void stopScrolling();
    void update(float dt) override;
    void glide(float dt);
    void animate(float dt);
    void startAnimation(const Vec2& to, float duration);
    bool hasVisibleAncestors() const;
    // The delta along the directions this view scrolls in.
    Vec2 alongDirection(const Vec2& delta) const;

    Node* _container = nullptr; // a child
    Direction _direction = Direction::BOTH;
    bool _bounceable = true;
    bool _clippingToBounds = true;
    bool _touchEnabled = true;
    ScrollViewDelegate* _delegate = nullptr;         // not owned
    EventListenerTouchOneByOne* _listener = nullptr; // retained

    // The finger being followed.
    bool _dragging = false;
    bool _touchMoved = false;
    int _touchId = -1;
    Vec2 _touchStart;
    Vec2 _velocity; // units per 1/60 s
    int _framesSinceMove = 0;

    bool _gliding = false;
    bool _animating = false;
    Vec2 _animationFrom;
    Vec2 _animationTo;
    float _animationDuration = 0.0f;
    float _animationElapsed = 0.0f;
};

} // namespace engine
