/*
 * Shows part of a sprite according to a percentage, as a growing bar or a sweep around a midpoint,
 * and supplies actions that animate that percentage. The shape settings are only stored; the
 * vertices are rebuilt from them and the sprite's current quad whenever getVertices or
 * getVertexCount is called. The shape is worked out in a unit square with 0, 0 at the bottom left,
 * and addVertex maps its points to positions and texture coordinates. ProgressFromTo does the
 * interpolation, and ProgressTo replaces its start value with the target's percentage when it
 * starts.
 */
#include "engine/scene/ProgressTimer.h"

#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kTwoPi = 6.28318530717958f;

Vec2 clampUnit(const Vec2& v)
{
    // A NaN would pass through std::clamp unchanged, so the finite test comes first. Infinity also
    // becomes 0, not 1.
    return Vec2(std::clamp(std::isfinite(v.x) ? v.x : 0.0f, 0.0f, 1.0f),
                std::clamp(std::isfinite(v.y) ? v.y : 0.0f, 0.0f, 1.0f));
}

// Where the ray from `m` along `d` leaves the unit square (m inside it).
Vec2 exitPoint(const Vec2& m, const Vec2& d)
{
    // Ends up as the smallest step along d that reaches a side. A component near zero is skipped
    // to avoid dividing by it. From 0.5, 0.5 along 1, 0 the step is 0.5 and the exit 1, 0.5.
    float t = 1e9f;
    if (d.x > 1e-7f) {
        t = std::min(t, (1.0f - m.x) / d.x);
    } else if (d.x < -1e-7f) {
        t = std::min(t, -m.x / d.x);
    }
    if (d.y > 1e-7f) {
        t = std::min(t, (1.0f - m.y) / d.y);
    } else if (d.y < -1e-7f) {
        t = std::min(t, -m.y / d.y);
    }
    return clampUnit(m + d * t);
}

// Clockwise angle from twelve o'clock of the direction from `m` to `p`, in [0, 2pi).
float clockAngle(const Vec2& m, const Vec2& p)
{
    // Passing x before y puts zero at the top and makes angles grow clockwise: the direction 1, 0
    // gives pi/2, while -1, 0 gives -pi/2 and is moved to 3pi/2.
    float a = std::atan2(p.x - m.x, p.y - m.y);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    return a;
}

} // namespace

ProgressTimer::ProgressTimer() = default;

ProgressTimer::~ProgressTimer()
{
    if (_sprite) {
        _sprite->release();
    }
}

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite)) {
        timer->release();
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    // A sprite is required at creation, although setSprite accepts null later and then sets the
    // size to zero.
    if (!sprite || !Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (sprite == _sprite) {
        return;
    }
    // The new sprite is retained before the old one is released, in case the old one holds the
    // last reference to it. The sprite is not added as a child; the timer only keeps a reference.
    if (sprite) {
        sprite->retain();
    }
    if (_sprite) {
        _sprite->release();
    }
    _sprite = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size::ZERO);
}

void ProgressTimer::setType(Type type)
{
    _type = type;
}

void ProgressTimer::setPercentage(float percentage)
{
    // 150 becomes 100 and -5 becomes 0. Non-finite values count as 0, since a NaN would slip
    // through the clamp.
    _percentage = std::isfinite(percentage) ? std::clamp(percentage, 0.0f, 100.0f) : 0.0f;
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    _midpoint = clampUnit(midpoint);
}

void ProgressTimer::setBarChangeRate(const Vec2& rate)
{
    _barChangeRate = clampUnit(rate);
}

void ProgressTimer::setReverseDirection(bool reverse)
{
    _reverseDirection = reverse;
}

const TexVertex* ProgressTimer::getVertices() const
{
    // The pointer returned leads to the timer's own buffer, which the next call to either getter
    // writes again.
    updateVertices();
    return _vertices.data();
}

int ProgressTimer::getVertexCount() const
{
    updateVertices();
    return _vertexCount;
}

void ProgressTimer::addVertex(const TexQuad& quad, const Vec2& unit) const
{
    // The quad is a parallelogram in both spaces, so its corners interpolate linearly.
    const Vec2 alongX = quad.br.position - quad.bl.position;
    const Vec2 alongY = quad.tl.position - quad.bl.position;
    const Vec2 texX = quad.br.texCoord - quad.bl.texCoord;
    const Vec2 texY = quad.tl.texCoord - quad.bl.texCoord;
    TexVertex& v = _vertices[static_cast<size_t>(_vertexCount++)];
    // The unit point 0.5, 0 gives the middle of the bottom edge, in the picture as well as on
    // screen.
    v.position = quad.bl.position + alongX * unit.x + alongY * unit.y;
    v.texCoord = quad.bl.texCoord + texX * unit.x + texY * unit.y;
}

void ProgressTimer::updateVertices() const
{
    _vertexCount = 0;
    const float alpha = _percentage / 100.0f;
    // Without a sprite or at 0 percent the count stays 0, so there is nothing to draw.
    if (!_sprite || alpha <= 0.0f) {
        return;
    }
    const TexQuad& quad = _sprite->getQuad();
    // A reversed bar grows from the mirrored midpoint on the axes it grows along; a
    // reversed sweep is the clockwise one seen in a mirror (mirrored in, mirrored out).
    const bool barReversed = _reverseDirection && _type == Type::BAR;
    const bool mirrorOut = _reverseDirection && _type == Type::RADIAL;
    const bool mirrorX = mirrorOut || (barReversed && _barChangeRate.x > 0.0f);
    const bool mirrorY = barReversed && _barChangeRate.y > 0.0f;
    const Vec2 m(mirrorX ? 1.0f - _midpoint.x : _midpoint.x, mirrorY ? 1.0f - _midpoint.y : _midpoint.y);
    Vec2 points[kMaxVertices];
    int count = 0;
    if (_type == Type::BAR) {
        // Half the bar's extent on each axis. A rate of 0 keeps the axis full and a rate of 1
        // makes it follow the percentage: at 25 percent with rate 1, 0 this is 0.125, 0.5.
        const Vec2 half((1.0f - _barChangeRate.x + alpha * _barChangeRate.x) * 0.5f,
                        (1.0f - _barChangeRate.y + alpha * _barChangeRate.y) * 0.5f);
        // With midpoint x 0 and half 0.125 the span is -0.125 to 0.125, and the push below turns
        // it into 0 to 0.25, keeping the full width.
        Vec2 lo = m - half;
        Vec2 hi = m + half;
        // Pushed back inside the square: a bar from an edge grows away from it.
        if (lo.x < 0.0f) {
            hi.x -= lo.x;
            lo.x = 0.0f;
        }
        if (hi.x > 1.0f) {
            lo.x -= hi.x - 1.0f;
            hi.x = 1.0f;
        }
        if (lo.y < 0.0f) {
            hi.y -= lo.y;
            lo.y = 0.0f;
        }
        if (hi.y > 1.0f) {
            lo.y -= hi.y - 1.0f;
            hi.y = 1.0f;
        }
        points[count++] = Vec2(lo.x, lo.y);
        points[count++] = Vec2(hi.x, lo.y);
        points[count++] = Vec2(hi.x, hi.y);
        points[count++] = Vec2(lo.x, hi.y);
    } else {
        const float sweep = alpha * kTwoPi;
        // The outline starts with the midpoint and the top of the start line, then takes the
        // corners passed and the end of the sweep, at most 7 points, which kMaxVertices must
        // allow. At 25 percent from the centre it is 0.5, 0.5; 0.5, 1; 1, 1; 1, 0.5.
        points[count++] = m;
        points[count++] = Vec2(m.x, 1.0f);
        static const Vec2 kCorners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}}; // clockwise from the top
        for (const Vec2& corner : kCorners) {
            const float angle = clockAngle(m, corner);
            // A corner at angle 0 lies on the start line; it adds nothing.
            if (angle > 0.0f && angle < sweep) {
                points[count++] = corner;
            }
        }
        // A full sweep ends exactly on its start point; sine and cosine of a rounded 2pi could
        // miss it slightly and leave a gap.
        points[count++] =
            alpha >= 1.0f ? Vec2(m.x, 1.0f) : exitPoint(m, Vec2(std::sin(sweep), std::cos(sweep)));
    }
    for (int i = 0; i < count; ++i) {
        const Vec2& p = points[i];
        // A midpoint x of 0.3 was mirrored to 0.7 for the sweep and returns to 0.3 here, now with
        // the sweep running anticlockwise.
        addVertex(quad, mirrorOut ? Vec2(1.0f - p.x, p.y) : p);
    }
}

// --- actions --------------------------------------------------------------------

ProgressTo* ProgressTo::create(float duration, float percent)
{
    return createAutoreleased<ProgressTo>(duration, percent);
}

bool ProgressTo::init(float duration, float percent)
{
    return ProgressFromTo::init(duration, 0.0f, percent);
}

ProgressTo* ProgressTo::clone() const
{
    // The start value is not passed on, because startWithTarget reads it afresh.
    return ProgressTo::create(_duration, _to);
}

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    auto* timer = dynamic_cast<ProgressTimer*>(target);
    // Read at the start and not at creation, so the action continues from what the timer shows
    // then.
    _from = timer ? timer->getPercentage() : 0.0f;
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    return createAutoreleased<ProgressFromTo>(duration, fromPercentage, toPercentage);
}

bool ProgressFromTo::init(float duration, float fromPercentage, float toPercentage)
{
    _from = fromPercentage;
    _to = toPercentage;
    return initWithDuration(duration);
}

ProgressFromTo* ProgressFromTo::clone() const
{
    return ProgressFromTo::create(_duration, _from, _to);
}

void ProgressFromTo::update(float t)
{
    if (auto* timer = dynamic_cast<ProgressTimer*>(_target)) {
        // From 20 to 80, t = 0.5 sets 50. If t leaves the range 0 to 1, setPercentage still holds
        // the result within 0 to 100.
        timer->setPercentage(_from + (_to - _from) * t);
    }
}

} // namespace engine
