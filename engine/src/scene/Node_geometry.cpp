// The geometry of a node: position, anchor, size, scale, rotation and skew, and the
// transforms between its space, its parent's and the world's, each kept until the node
// or an ancestor changes.
#include "engine/scene/Node.h"

#include "engine/scene/Touch.h"

#include <cmath>

namespace engine {
namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

} // namespace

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
    // The anchor is a fraction of the content size: 0.5, 0.5 in a node of 200 x 100 gives 100, 50.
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
    // The anchor's offset in points follows the size, so a resize changes the matrix even when the
    // position stays the same.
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

// For changes to the node's own placement. A change of parent needs only invalidateWorldTransform,
// because the matrix to the parent is still right.
void Node::invalidateTransform()
{
    _transformDirty = true;
    invalidateWorldTransform();
}

void Node::invalidateWorldTransform()
{
    // Stopping here is correct because a stale node has only stale descendants: a child's world
    // matrix is computed by bringing its ancestors' up to date first. It also makes repeated
    // setter calls cheap.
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
    // With the flag set, the position places the bottom left corner instead of the anchor. For
    // position 10, 10 and an anchor offset of 50, 50, the anchor goes to 60, 60 and the unturned,
    // unscaled corner to 10, 10.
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
    // Applied from right to left: the anchor moves to zero, then come skew, scale, rotation and
    // the move into place, so the anchor stays fixed while the node turns or scales. At scale 2
    // and position 0, 0, with an anchor offset of 50, 50, the point 100, 100 becomes 50, 50 and
    // then 100, 100.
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
    // Climbs only as far as the nearest ancestor whose matrix is current. Those computed on the
    // way are kept, so siblings asked next reuse them.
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
    // Tested after fetching the world matrix, because rebuilding that matrix marks the inverse as
    // stale.
    if (_inverseWorldTransformDirty) {
        _inverseWorldTransform = world.inverse();
        _inverseWorldTransformDirty = false;
    }
    return _inverseWorldTransform;
}

Rect Node::getBoundingBox() const
{
    // The box is in the parent's space and covers this node's content size only, not its children.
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
    // Measured from the anchor instead of the corner: in a 100 x 100 node anchored in the middle,
    // 70, 50 becomes 20, 0.
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    // A null touch gives zero, which a caller cannot tell from a touch exactly at the node's
    // origin.
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

} // namespace engine
