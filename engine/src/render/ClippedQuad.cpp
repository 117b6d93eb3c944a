#include "engine/render/ClippedQuad.h"

#include <cmath>

namespace engine {
namespace {

uint8_t mix(uint8_t from, uint8_t to, float t)
{
    if (from == to) {
        return from; // a colour shared by both ends stays exactly itself
    }
    const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
}

// The corner a fraction `t` of the way from `a` to `b`: place, texture coordinate and
// colours alike.
DrawVertex between(const DrawVertex& a, const DrawVertex& b, float t)
{
    DrawVertex v;
    v.position = a.position + (b.position - a.position) * t;
    v.texCoord = a.texCoord + (b.texCoord - a.texCoord) * t;
    v.color = Color4B(mix(a.color.r, b.color.r, t), mix(a.color.g, b.color.g, t),
                      mix(a.color.b, b.color.b, t), mix(a.color.a, b.color.a, t));
    v.dark = Color3B(mix(a.dark.r, b.dark.r, t), mix(a.dark.g, b.dark.g, t), mix(a.dark.b, b.dark.b, t));
    return v;
}

// One side of the box (one Sutherland-Hodgman step): keeps the corners where
// `distance` (how far inside the side a place lies) is not negative, and adds the
// crossings, set exactly onto the side by `place` so that rounding never takes the
// polygon past it. A convex polygon gains one corner at most; one that rounding has
// bent into more than the buffer holds leaves nothing (-1).
template <typename Distance, typename Place>
int clipSide(const DrawVertex* in, int count, DrawVertex* out, Distance distance, Place place)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const DrawVertex& a = in[i];
        const DrawVertex& b = in[(i + 1) % count];
        const float da = distance(a.position);
        const float db = distance(b.position);
        const bool cuts = (da >= 0.0f) != (db >= 0.0f);
        if (n + (da >= 0.0f ? 1 : 0) + (cuts ? 1 : 0) > ClippedQuad::kMaxCorners) {
            return -1;
        }
        if (da >= 0.0f) {
            out[n++] = a;
        }
        if (cuts) {
            DrawVertex cut = between(a, b, da / (da - db));
            place(&cut.position);
            out[n++] = cut;
        }
    }
    return n;
}

} // namespace

const uint16_t ClippedQuad::kFanIndices[3 * (kMaxCorners - 2)] = {0, 1, 2, 0, 2, 3, 0, 3, 4,
                                                                  0, 4, 5, 0, 5, 6, 0, 6, 7};

ClippedQuad clipQuadToBox(const DrawVertex (&quad)[4], const Rect& box)
{
    const float minX = box.getMinX();
    const float minY = box.getMinY();
    const float maxX = box.getMaxX();
    const float maxY = box.getMaxY();
    // Around the quad, not across it.
    DrawVertex a[ClippedQuad::kMaxCorners] = {quad[0], quad[1], quad[3], quad[2]};
    DrawVertex b[ClippedQuad::kMaxCorners];
    // A quad that crosses itself is no polygon to cut (a sprite's never does).
    bool turnsLeft = false;
    bool turnsRight = false;
    for (int i = 0; i < 4; ++i) {
        const Vec2 e = a[(i + 1) % 4].position - a[i].position;
        const Vec2 f = a[(i + 2) % 4].position - a[(i + 1) % 4].position;
        const float turn = e.x * f.y - e.y * f.x;
        turnsLeft = turnsLeft || turn > 0.0f;
        turnsRight = turnsRight || turn < 0.0f;
    }
    ClippedQuad out;
    if (turnsLeft && turnsRight) {
        return out;
    }
    int n = clipSide(
        a, 4, b, [&](const Vec2& p) { return p.x - minX; }, [&](Vec2* p) { p->x = minX; });
    if (n > 0) {
        n = clipSide(
            b, n, a, [&](const Vec2& p) { return maxX - p.x; }, [&](Vec2* p) { p->x = maxX; });
    }
    if (n > 0) {
        n = clipSide(
            a, n, b, [&](const Vec2& p) { return p.y - minY; }, [&](Vec2* p) { p->y = minY; });
    }
    if (n > 0) {
        n = clipSide(
            b, n, a, [&](const Vec2& p) { return maxY - p.y; }, [&](Vec2* p) { p->y = maxY; });
    }
    if (n < 3) {
        return out;
    }
    // Only touching the box (a corner or an edge on it) covers no area.
    float twice = 0.0f;
    for (int i = 1; i + 1 < n; ++i) {
        const Vec2 p = a[i].position - a[0].position;
        const Vec2 q = a[i + 1].position - a[0].position;
        twice += p.x * q.y - q.x * p.y;
    }
    if (twice == 0.0f) {
        return out;
    }
    out.count = n;
    for (int i = 0; i < n; ++i) {
        out.corners[i] = a[i];
    }
    return out;
}

} // namespace engine
