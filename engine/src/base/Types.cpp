/*
 * Holds the constants and the longer arithmetic of the vector, rectangle, colour and 2D transform
 * types. Colours convert between bytes of 0 to 255 and floats of 0 to 1. A transform takes (x, y)
 * to (a*x + c*y + tx, b*x + d*y + ty), and the product and inverse follow from that form.
 */
#include "engine/base/Types.h"

#include <algorithm>
#include <cmath>

namespace engine {

const Vec2 Vec2::ZERO{0.0f, 0.0f};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
const Size Size::ZERO{0.0f, 0.0f};
const Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{1, 0x0303};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{0x0302, 0x0303};
const BlendFunc BlendFunc::ADDITIVE{0x0302, 1};
const Color4F Color4F::WHITE{1, 1, 1, 1};
const Color4F Color4F::BLACK{0, 0, 0, 1};
const Color4F Color4F::RED{1, 0, 0, 1};
const Color4F Color4F::GREEN{0, 1, 0, 1};
const Color4F Color4F::BLUE{0, 0, 1, 1};
const AffineTransform AffineTransform::IDENTITY{};

namespace {
uint8_t toByte(float channel)
{
    // Clamped first, as a value outside 0 to 255 does not fit the byte. Rounding turns 0.5 into
    // 127.5 and then 128, and brings a byte converted to float back unchanged.
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}
} // namespace

Color4F::Color4F(const Color4B& c)
    : r(static_cast<float>(c.r) / 255.0f), g(static_cast<float>(c.g) / 255.0f),
      b(static_cast<float>(c.b) / 255.0f), a(static_cast<float>(c.a) / 255.0f)
{
}

Color4B Color4F::toColor4B() const
{
    return Color4B(toByte(r), toByte(g), toByte(b), toByte(a));
}

float Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

bool Rect::containsPoint(const Vec2& p) const
{
    // All four edges count as inside, so a point on a border shared by two rectangles is in both.
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& o) const
{
    // Looks for a gap on either axis. Touching is enough to intersect: spans 0 to 10 and 10 to 20
    // meet.
    return !(getMaxX() < o.getMinX() || o.getMaxX() < getMinX() || getMaxY() < o.getMinY() ||
             o.getMaxY() < getMinY());
}

// The result applies `o` first and then this transform. Scaling by 2 times a shift of 3 gives tx =
// 2 * 3 = 6; the other way round it stays 3.
AffineTransform AffineTransform::operator*(const AffineTransform& o) const
{
    AffineTransform r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

AffineTransform AffineTransform::inverse() const
{
    const float det = a * d - b * c;
    // A transform that flattens an axis, such as a scale of 0, has no inverse; identity avoids the
    // division by zero.
    if (det == 0.0f) {
        return IDENTITY;
    }
    const float k = 1.0f / det;
    AffineTransform r;
    r.a = d * k;
    r.b = -b * k;
    r.c = -c * k;
    r.d = a * k;
    // Undoes the shift after the scale: with a = d = 2 and tx = 6, k is 0.25 and the new tx is -12
    // * 0.25 = -3.
    r.tx = (c * ty - d * tx) * k;
    r.ty = (b * tx - a * ty) * k;
    return r;
}

Rect AffineTransform::applyToRect(const Rect& r) const
{
    // All four corners are needed because rotation or mirroring can make any of them the extreme.
    // The result is their upright bounding box, so a unit square turned 45 degrees gives sides of
    // about 1.41.
    const Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                       apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace engine
