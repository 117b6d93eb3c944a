/*
 * Turns shapes into one flat list of coloured triangles, three vertices each, which grows with
 * each drawing call until clear. Filled outlines are split into fans, so they have to be convex.
 * Round shapes are built from straight chords, and polygon borders are bands of two triangles per
 * edge. Degenerate input, such as a radius or line width of zero, mostly adds nothing.
 */
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// How far a round outline may stray inside the true circle, in units.
constexpr float kRoundTolerance = 0.2f;
constexpr int kMinArcPieces = 2;
// Bounds the vertex count of large arcs; once this cap applies, chords may stray further than the
// tolerance.
constexpr int kMaxArcPieces = 128;
// Longest miter of a border corner, in half border widths.
constexpr float kMiterLimit = 4.0f;

// Straight pieces for an arc of `sweep` radians: each chord's middle lies within
// the tolerance of the circle.
int arcPieces(float radius, float sweep)
{
    // Keeps the acos argument below above zero; a much smaller radius would push it under -1,
    // where acos has no result.
    if (radius <= kRoundTolerance) {
        return kMinArcPieces;
    }
    // A chord over angle s strays radius * (1 - cos(s / 2)) from the circle, solved here for s.
    // Radius 10 gives acos(0.98) = 0.2003 and a step of 0.4007, so a full circle needs 6.283 /
    // 0.4007 = 15.7, rounded up to 16 pieces.
    const float step = 2.0f * std::acos(1.0f - kRoundTolerance / radius);
    const int pieces = static_cast<int>(std::ceil(sweep / step));
    return std::clamp(pieces, kMinArcPieces, kMaxArcPieces);
}

// Points of an arc around `center` from angle `from` over `sweep` radians (anticlockwise), both ends
// included.
void appendArc(std::vector<Vec2>& out, const Vec2& center, float radius, float from, float sweep)
{
    const int pieces = arcPieces(radius, sweep);
    for (int i = 0; i <= pieces; ++i) {
        const float angle = from + sweep * static_cast<float>(i) / static_cast<float>(pieces);
        out.emplace_back(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle));
    }
}

// A zero vector stays zero instead of dividing by zero, and callers test for that result.
Vec2 normalized(const Vec2& v)
{
    const float length = v.length();
    return length > 0.0f ? v / length : Vec2();
}

// Shoelace sum, positive for anticlockwise points. The unit square (0,0), (1,0), (1,1), (0,1) adds
// 0 + 1 + 1 + 0, and half of that is its area, 1.
float signedArea(const Vec2* points, int count)
{
    float area = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Vec2& a = points[i];
        const Vec2& b = points[(i + 1) % count];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}

} // namespace

DrawNode* DrawNode::create(float defaultLineWidth)
{
    return createAutoreleased<DrawNode>(defaultLineWidth);
}

DrawNode::DrawNode() = default;
DrawNode::~DrawNode() = default;

bool DrawNode::init()
{
    return init(kDefaultLineWidth);
}

bool DrawNode::init(float defaultLineWidth)
{
    if (!Node::init()) {
        return false;
    }
    _lineWidth = defaultLineWidth;
    return true;
}

void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color)
{
    _triangles.push_back(DrawNodeVertex{a, color});
    _triangles.push_back(DrawNodeVertex{b, color});
    _triangles.push_back(DrawNodeVertex{c, color});
}

void DrawNode::addConvex(const std::vector<Vec2>& outline, const Color4B& color)
{
    // A fan from the first point: n points give n - 2 triangles. Writing i + 1 < size, not i <
    // size - 1, keeps an empty outline from wrapping the unsigned size.
    for (size_t i = 1; i + 1 < outline.size(); ++i) {
        addTriangle(outline[0], outline[i], outline[i + 1], color);
    }
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color)
{
    if (radius <= 0.0f) {
        return;
    }
    const Vec2 along = to - from;
    // Without a length there is no heading, so the segment shrinks to a dot.
    if (along.length() <= 0.0f) {
        drawDot(from, radius, color);
        return;
    }
    // One convex outline: the half circle round `to`, then the one round `from`;
    // the straight sides join them.
    const float heading = std::atan2(along.y, along.x);
    std::vector<Vec2> outline;
    // From (0,0) to (10,0) with radius 1 the first arc runs from (10,-1) through (11,0) to (10,1),
    // and the second from (0,1) through (-1,0) back to (0,-1). The order makes the outline
    // anticlockwise.
    appendArc(outline, to, radius, heading - kPi / 2.0f, kPi);
    appendArc(outline, from, radius, heading + kPi / 2.0f, kPi);
    addConvex(outline, color.toColor4B());
}

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color)
{
    if (radius <= 0.0f) {
        return;
    }
    std::vector<Vec2> outline;
    // Radius 10 yields 17 points, 16 once the repeated one is dropped, and so 14 triangles.
    appendArc(outline, position, radius, 0.0f, 2.0f * kPi);
    outline.pop_back(); // the closing point repeats the first
    addConvex(outline, color.toColor4B());
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, const Color4F& color)
{
    drawDot(center, radius, color);
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color)
{
    const Vec2 direction = normalized(to - from);
    if (_lineWidth <= 0.0f || direction == Vec2()) {
        return;
    }
    // The direction turned a quarter left, half a line width long. A line from (0,0) to (10,0) of
    // width 2 covers y from -1 to 1.
    const Vec2 side = Vec2(-direction.y, direction.x) * (_lineWidth / 2.0f);
    addConvex({from - side, to - side, to + side, from + side}, color.toColor4B());
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color)
{
    addTriangle(p1, p2, p3, color.toColor4B());
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination,
                             Vec2(origin.x, destination.y)};
    // The transparent fill leaves only the border. drawPolygon puts its width on both sides of an
    // edge, so half the line width gives a band of the full width.
    drawPolygon(corners, 4, Color4F(0, 0, 0, 0), _lineWidth / 2.0f, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination,
                             Vec2(origin.x, destination.y)};
    drawSolidPoly(corners, 4, color);
}

void DrawNode::drawSolidPoly(const Vec2* vertices, int count, const Color4F& color)
{
    // A border width of zero makes drawPolygon stop after the fill.
    drawPolygon(vertices, count, color, 0.0f, color);
}

void DrawNode::drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    if (!vertices || count < 3) {
        return;
    }
    if (fillColor.a > 0.0f) {
        addConvex(std::vector<Vec2>(vertices, vertices + count), fillColor.toColor4B());
    }
    if (borderWidth <= 0.0f || borderColor.a <= 0.0f) {
        return;
    }
    // The border is a band of `borderWidth` on either side of each edge, mitred at the
    // corners so that neighbouring edges meet without a notch.
    const float half = borderWidth;
    // Flips the normals of a clockwise polygon, so that they point outwards for either winding.
    const float outward = signedArea(vertices, count) >= 0.0f ? 1.0f : -1.0f;
    std::vector<Vec2> outer(static_cast<size_t>(count));
    std::vector<Vec2> inner(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Vec2& prev = vertices[(i + count - 1) % count];
        const Vec2& here = vertices[i];
        const Vec2& next = vertices[(i + 1) % count];
        const Vec2 e1 = normalized(here - prev);
        const Vec2 e2 = normalized(next - here);
        // Right-hand normals point out of an anticlockwise polygon.
        const Vec2 n1 = Vec2(e1.y, -e1.x) * outward;
        const Vec2 n2 = Vec2(e2.y, -e2.x) * outward;
        Vec2 miter = normalized(n1 + n2);
        float length = half;
        const float cosine = miter.dot(n1);
        // Happens when the path folds straight back or an edge has no length. There is no usable
        // miter then, so the next edge's normal is used at plain width.
        if (miter == Vec2() || cosine <= 0.0f) {
            miter = n2;
        } else {
            // Dividing by the cosine keeps the band at full width along both edges. At a right
            // angle the cosine is 0.707, so the miter is 1.414 times the half width; below a
            // cosine of 0.25 the limit cuts off the spike.
            length = std::min(half / cosine, half * kMiterLimit);
        }
        // For an anticlockwise square with corner (0,0), sides of 10 and a half width of 1, this
        // gives outer (-1,-1) and inner (1,1).
        outer[static_cast<size_t>(i)] = here + miter * length;
        inner[static_cast<size_t>(i)] = here - miter * length;
    }
    const Color4B color = borderColor.toColor4B();
    for (int i = 0; i < count; ++i) {
        const size_t a = static_cast<size_t>(i);
        // The wrap to index 0 closes the band between the last corner and the first.
        const size_t b = static_cast<size_t>((i + 1) % count);
        addTriangle(inner[a], outer[a], outer[b], color);
        addTriangle(inner[a], outer[b], inner[b], color);
    }
}

void DrawNode::clear()
{
    // Drops the shapes only; the line width stays as set.
    _triangles.clear();
}

} // namespace engine
