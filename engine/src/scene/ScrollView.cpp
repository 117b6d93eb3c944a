/*
 * Shows a window onto a container node and scrolls by changing that node's position. A touch that
 * passes the checks in onTouchBegan starts a drag; on release the container glides on, or is
 * animated back when it lies past its bounds, and update advances the running motion frame by
 * frame. A new touch or a new animation first stops the motion under way. Scrolling goes through
 * moveContainer, which tells the delegate by way of didScroll.
 */
#include "engine/scene/ScrollView.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Touch.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
const Size kDefaultViewSize(200.0f, 200.0f);
// Frames without a move after which a finger counts as resting: lifted then, it
// does not fling the container.
constexpr int kRestingFrames = 3;
// Past its ends, a gliding container loses speed this much faster.
constexpr float kOutOfBoundsDeceleration = 0.5f;

// Offsets past a bound are reached by a finger travelling twice as far: the
// finger's way and the offset's, along one axis with bounds lo <= hi.
float toFinger(float offset, float lo, float hi)
{
    if (offset > hi) {
        return hi + (offset - hi) * 2.0f;
    }
    if (offset < lo) {
        return lo + (offset - lo) * 2.0f;
    }
    return offset;
}

// The inverse of toFinger: with an upper bound of 0, a finger at 20 puts the offset at 10, and
// toFinger turns 10 back into 20.
float fromFinger(float finger, float lo, float hi)
{
    if (finger > hi) {
        return hi + (finger - hi) / 2.0f;
    }
    if (finger < lo) {
        return lo + (finger - lo) / 2.0f;
    }
    return finger;
}

} // namespace

ScrollView* ScrollView::create()
{
    return createAutoreleased<ScrollView>();
}

ScrollView* ScrollView::create(const Size& viewSize, Node* container)
{
    auto* view = new ScrollView();
    if (view->initWithViewSize(viewSize, container)) {
        view->autorelease();
        return view;
    }
    view->release();
    return nullptr;
}

ScrollView::ScrollView() = default;

ScrollView::~ScrollView()
{
    // The listener's callbacks hold a bare pointer to this view, so it is taken out of the
    // dispatcher before the view's own reference is dropped.
    if (_listener) {
        if (_listener->isRegistered()) {
            getEventDispatcher()->removeEventListener(_listener);
        }
        _listener->release();
    }
}

bool ScrollView::init()
{
    return initWithViewSize(kDefaultViewSize, nullptr);
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container)
{
    if (!Layer::init()) {
        return false;
    }
    _container = container ? container : Layer::create();
    if (!_container) {
        return false;
    }
    // The container is placed by its lower-left corner: its position is the offset.
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    _container->setPosition(Vec2::ZERO);
    if (!container) {
        _container->setContentSize(viewSize);
    }
    addChild(_container);
    // Comes after the container is set, because setContentSize skips layoutChanged without one.
    setContentSize(viewSize);

    _listener = EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->setSwallowTouches(false);
    _listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    _listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    _listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    _listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    scheduleUpdate();
    return true;
}

void ScrollView::setContentSize(const Size& size)
{
    Layer::setContentSize(size);
    if (_container) {
        layoutChanged();
    }
}

// --- offsets ---------------------------------------------------------------------

Vec2 ScrollView::getContentOffset() const
{
    return _container ? _container->getPosition() : Vec2::ZERO;
}

Size ScrollView::getContainerSize() const
{
    if (!_container) {
        return Size::ZERO;
    }
    const Size& size = _container->getContentSize();
    return Size(size.width * _container->getScaleX(), size.height * _container->getScaleY());
}

void ScrollView::setContainerSize(const Size& size)
{
    if (_container) {
        _container->setContentSize(size);
        layoutChanged();
    }
}

// The offset that brings the container's far corner to the view's: a view 200 wide over a
// container 500 wide gives -300. A container smaller than the view gives a positive value, which
// clampedOffset treats apart.
Vec2 ScrollView::minContainerOffset() const
{
    const Size container = getContainerSize();
    return Vec2(_contentSize.width - container.width, _contentSize.height - container.height);
}

Vec2 ScrollView::maxContainerOffset() const
{
    return Vec2::ZERO;
}

Vec2 ScrollView::clampedOffset(const Vec2& offset) const
{
    const Vec2 lo = minContainerOffset();
    // A container narrower than the view rests at the left, a lower one at the top.
    const float x = lo.x >= 0.0f ? 0.0f : std::clamp(offset.x, lo.x, 0.0f);
    const float y = lo.y >= 0.0f ? lo.y : std::clamp(offset.y, lo.y, 0.0f);
    return Vec2(x, y);
}

bool ScrollView::isOutOfBounds() const
{
    return clampedOffset(getContentOffset()) != getContentOffset();
}

void ScrollView::moveContainer(const Vec2& offset)
{
    if (!_container) {
        return;
    }
    _container->setPosition(offset);
    didScroll();
}

void ScrollView::didScroll()
{
    if (_delegate) {
        _delegate->scrollViewDidScroll(this);
    }
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated)
{
    const Vec2 target = _bounceable ? offset : clampedOffset(offset);
    if (animated) {
        startAnimation(target, kBounceDuration);
        return;
    }
    stopScrolling();
    moveContainer(target);
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration)
{
    startAnimation(_bounceable ? offset : clampedOffset(offset), duration);
}

// Replaces any motion in progress. A duration of zero or less moves at once, which also keeps
// animate from dividing by zero; otherwise update carries the container from where it is now to
// the target.
void ScrollView::startAnimation(const Vec2& to, float duration)
{
    stopScrolling();
    if (duration <= 0.0f) {
        moveContainer(to);
        return;
    }
    _animating = true;
    _animationFrom = getContentOffset();
    _animationTo = to;
    _animationDuration = duration;
    _animationElapsed = 0.0f;
}

void ScrollView::stopScrolling()
{
    _gliding = false;
    _animating = false;
}

bool ScrollView::isNodeVisible(Node* node) const
{
    if (!node) {
        return false;
    }
    const Rect box = node->getNodeToWorldTransform().applyToRect(Rect(Vec2::ZERO, node->getContentSize()));
    return getViewRect().intersectsRect(box);
}

Rect ScrollView::getViewRect() const
{
    return getNodeToWorldTransform().applyToRect(Rect(Vec2::ZERO, _contentSize));
}

void ScrollView::setContainer(Node* container)
{
    if (!container || container == _container) {
        return;
    }
    // Read before the old container goes, so that the new one takes over the same offset.
    const Vec2 offset = getContentOffset();
    if (_container) {
        removeChild(_container, true);
    }
    _container = container;
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    _container->setPosition(offset);
    addChild(_container);
    layoutChanged();
}

void ScrollView::setDirection(Direction direction)
{
    _direction = direction;
}

Vec2 ScrollView::alongDirection(const Vec2& delta) const
{
    switch (_direction) {
    case Direction::HORIZONTAL:
        return Vec2(delta.x, 0.0f);
    case Direction::VERTICAL:
        return Vec2(0.0f, delta.y);
    case Direction::BOTH:
        return delta;
    case Direction::NONE:
        break;
    }
    return Vec2::ZERO;
}

// --- touch -----------------------------------------------------------------------

void ScrollView::setTouchEnabled(bool enabled)
{
    _touchEnabled = enabled;
    if (!enabled && _dragging) {
        releaseTouch(false);
    }
}

bool ScrollView::hasVisibleAncestors() const
{
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

// One finger at a time drives the view, so a second touch is refused while a drag is on. The touch
// id kept here lets the later handlers ignore other fingers.
bool ScrollView::onTouchBegan(Touch* touch, Event* event)
{
    (void)event;
    if (!_touchEnabled || _dragging || !_container || !hasVisibleAncestors() ||
        !getViewRect().containsPoint(touch->getLocation())) {
        return false;
    }
    // A finger on a moving container catches it where it is.
    stopScrolling();
    _dragging = true;
    _touchMoved = false;
    _touchId = touch->getId();
    _touchStart = convertToNodeSpace(touch->getLocation());
    _velocity = Vec2::ZERO;
    _framesSinceMove = 0;
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event)
{
    (void)event;
    if (!_dragging || touch->getId() != _touchId) {
        return;
    }
    const Vec2 here = convertToNodeSpace(touch->getLocation());
    Vec2 delta;
    if (!_touchMoved) {
        // Until the finger has gone far enough it may still be a tap.
        delta = alongDirection(here - _touchStart);
        if (delta.length() < kMoveThreshold) {
            return;
        }
        _touchMoved = true;
    } else {
        // The first accepted move covers the whole way from the start of the touch, so the
        // container catches up with the finger; later moves add only the step since the previous
        // position.
        delta = alongDirection(here - convertToNodeSpace(touch->getPreviousLocation()));
    }
    const Vec2 offset = getContentOffset();
    Vec2 next = offset + delta;
    if (_bounceable) {
        // Clamping a point far outside on either side yields the actual bounds, which come out
        // equal along an axis where the container is smaller than the view. Adding the delta in
        // finger travel halves only the part past a bound: from offset -4 with an upper bound of
        // 0, a delta of 10 puts the finger at 6 and the offset at 3.
        const Vec2 lo = clampedOffset(Vec2(-1e9f, -1e9f));
        const Vec2 hi = clampedOffset(Vec2(1e9f, 1e9f));
        next.x = fromFinger(toFinger(offset.x, lo.x, hi.x) + delta.x, lo.x, hi.x);
        next.y = fromFinger(toFinger(offset.y, lo.y, hi.y) + delta.y, lo.y, hi.y);
    } else {
        next = clampedOffset(next);
    }
    // Taken after clamping or damping, so a glide carries on from the way the container really
    // moved and not from the way the finger did.
    _velocity = next - offset;
    _framesSinceMove = 0;
    if (next != offset) {
        moveContainer(next);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event* event)
{
    (void)event;
    if (_dragging && touch->getId() == _touchId) {
        releaseTouch(true);
    }
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event)
{
    (void)event;
    if (_dragging && touch->getId() == _touchId) {
        releaseTouch(true);
    }
}

// A glide needs a real drag, a recent move and enough speed; otherwise the velocity is cleared and
// an offset past the bounds is animated back. A glide may also start out of bounds, and then glide
// starts the way back once it has slowed down.
void ScrollView::releaseTouch(bool glide)
{
    _dragging = false;
    _touchId = -1;
    if (glide && _touchMoved && _framesSinceMove < kRestingFrames && _velocity.length() >= kStopSpeed) {
        _gliding = true;
        return;
    }
    _velocity = Vec2::ZERO;
    if (isOutOfBounds()) {
        startAnimation(clampedOffset(getContentOffset()), kBounceDuration);
    }
}

void ScrollView::onExit()
{
    // Ends the drag without a glide, so that no drag flag or touch id is left over when the view
    // enters a scene again.
    if (_dragging) {
        releaseTouch(false);
    }
    Layer::onExit();
}

// --- motion ----------------------------------------------------------------------

void ScrollView::update(float dt)
{
    if (_dragging) {
        // onTouchMoved sets this back to zero, so it counts the updates since the finger last
        // moved the container.
        ++_framesSinceMove;
    }
    if (_gliding) {
        glide(dt);
    } else if (_animating) {
        animate(dt);
    }
}

void ScrollView::glide(float dt)
{
    // Velocity is the offset covered in a sixtieth of a second, so both the step and the decay
    // follow the elapsed time: a dt of 1/30 counts as two frames, with twice the distance and the
    // decay applied twice.
    const float frames = dt / kFrameSeconds;
    const Vec2 offset = getContentOffset();
    Vec2 next = offset + _velocity * frames;
    float keep = std::pow(kDeceleration, frames);
    if (!_bounceable) {
        const Vec2 clamped = clampedOffset(next);
        // Stopped by an end: no speed left along that axis.
        if (clamped.x != next.x) {
            _velocity.x = 0.0f;
        }
        if (clamped.y != next.y) {
            _velocity.y = 0.0f;
        }
        next = clamped;
    } else if (clampedOffset(next) != next) {
        keep *= std::pow(kOutOfBoundsDeceleration, frames);
    }
    _velocity = _velocity * keep;
    if (next != offset) {
        moveContainer(next);
    }
    if (_velocity.length() < kStopSpeed) {
        _gliding = false;
        _velocity = Vec2::ZERO;
        if (isOutOfBounds()) {
            startAnimation(clampedOffset(getContentOffset()), kBounceDuration);
        }
    }
}

void ScrollView::animate(float dt)
{
    _animationElapsed += dt;
    const float t = std::min(1.0f, _animationElapsed / _animationDuration);
    // Eased out: fast at first, settling gently.
    const float eased = 1.0f - (1.0f - t) * (1.0f - t);
    if (t >= 1.0f) {
        // Cleared before the move, so that a delegate told of the last step may start a new
        // animation without it being cancelled here.
        _animating = false;
        moveContainer(_animationTo);
        return;
    }
    // Half the time covers three quarters of the way: t of 0.5 gives 0.75.
    moveContainer(_animationFrom + (_animationTo - _animationFrom) * eased);
}

} // namespace engine
