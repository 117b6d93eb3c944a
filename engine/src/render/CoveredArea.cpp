/*
 * Measures how much of a triangle lies inside a box. Bounding-box tests settle the triangles
 * wholly outside or wholly inside; the rest go through clipSide once for each side of the box, and
 * a shoelace sum then gives the area of the polygon left. The two corner buffers swap roles at
 * each cut.
 */
#include "render/CoveredArea.h"

#include <cmath>

namespace engine {
namespace {

struct Point {
    float x, y;
};

// A triangle cut by four half-planes has at most 3 + 4 corners.
constexpr int kMaxCorners = 7;

// Keeps the part of the polygon where `inside` holds, the edge crossings added
// (one Sutherland-Hodgman step for one side of the box).
template <typename Inside, typename Cross>
int clipSide(const Point* in, int count, Point* out, Inside inside, Cross cross)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % count];
        const bool aIn = inside(a);
        const bool bIn = inside(b);
        if (aIn) {
            out[n++] = a;
        }
        // Exactly one end is inside here, so the ends differ along the cut axis and `cross` never
        // divides by zero.
        if (aIn != bIn) {
            out[n++] = cross(a, b);
        }
    }
    return n;
}

} // namespace

double clippedTriangleArea(float x0, float y0, float x1, float y1, float x2, float y2, const AreaBox& box)
{
    const auto whole = [](const Point* p, int count) {
        // Shoelace sum: (0,0), (4,0), (0,3) add up to 12, hence area 6; fabs makes either winding
        // count alike.
        double twice = 0.0;
        for (int i = 0; i < count; ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % count];
            twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        return std::fabs(twice) / 2.0;
    };
    Point a[kMaxCorners + 1] = {{x0, y0}, {x1, y1}, {x2, y2}};
    Point b[kMaxCorners + 1];
    const float minX = std::fmin(x0, std::fmin(x1, x2));
    const float maxX = std::fmax(x0, std::fmax(x1, x2));
    const float minY = std::fmin(y0, std::fmin(y1, y2));
    const float maxY = std::fmax(y0, std::fmax(y1, y2));
    if (minX >= box.maxX || maxX <= box.minX || minY >= box.maxY || maxY <= box.minY) {
        return 0.0;
    }
    if (minX >= box.minX && maxX <= box.maxX && minY >= box.minY && maxY <= box.maxY) {
        return whole(a, 3); // the usual case: nothing to cut
    }
    const auto atX = [](float x) {
        return [x](const Point& p, const Point& q) {
            // The edge (0,0)-(4,2) cut at x = 1 gives y = 0 + 2 * 1 / 4 = 0.5.
            return Point{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
        };
    };
    const auto atY = [](float y) {
        return [y](const Point& p, const Point& q) {
            return Point{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
        };
    };
    // Four cuts, so the result ends in `a`; an emptied polygon passes through the later ones as
    // count 0.
    int n = clipSide(
        a, 3, b, [&](const Point& p) { return p.x >= box.minX; }, atX(box.minX));
    n = clipSide(
        b, n, a, [&](const Point& p) { return p.x <= box.maxX; }, atX(box.maxX));
    n = clipSide(
        a, n, b, [&](const Point& p) { return p.y >= box.minY; }, atY(box.minY));
    n = clipSide(
        b, n, a, [&](const Point& p) { return p.y <= box.maxY; }, atY(box.maxY));
    return n >= 3 ? whole(a, n) : 0.0;
}

} // namespace engine
