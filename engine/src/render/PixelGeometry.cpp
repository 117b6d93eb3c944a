#include "render/PixelGeometry.h"

#include <algorithm>
#include <cmath>

namespace engine::pixel_geometry {

// Whether the triangles are a quad that tiles an axis-aligned box (in target pixels),
// and that box.
bool tilesBox(const DrawQueue::Vertex* corners, int vertexCount, const uint16_t* indices, int indexCount,
              DrawQueue::Box* box)
{
    if (vertexCount != 4 || indexCount != 6) {
        return false;
    }
    const auto [minX, maxX] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    const auto [minY, maxY] = std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    // Every corner on a corner of the box, and the two triangles as large as the box
    // together: then they tile it, whatever their order.
    for (int i = 0; i < 4; ++i) {
        const DrawQueue::Vertex& c = corners[i];
        if ((c.x != minX && c.x != maxX) || (c.y != minY && c.y != maxY)) {
            return false;
        }
    }
    float area = 0.0f;
    for (int t = 0; t < 6; t += 3) {
        if (indices[t] > 3 || indices[t + 1] > 3 || indices[t + 2] > 3) {
            return false;
        }
        const DrawQueue::Vertex& o = corners[indices[t]];
        const DrawQueue::Vertex& a = corners[indices[t + 1]];
        const DrawQueue::Vertex& b = corners[indices[t + 2]];
        area += std::fabs((a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x)) / 2.0f;
    }
    if (std::fabs(area - (maxX - minX) * (maxY - minY)) > 0.5f) {
        return false;
    }
    *box = DrawQueue::Box{minX, minY, maxX, maxY};
    return true;
}

// Whether the triangles, a quad in target pixels, cover every pixel of a target of
// this size.
bool coversTarget(const DrawQueue::Vertex* corners, int vertexCount, const uint16_t* indices, int indexCount,
                  int width, int height)
{
    DrawQueue::Box box{};
    if (!tilesBox(corners, vertexCount, indices, indexCount, &box)) {
        return false;
    }
    // Pixels are covered by their centres, half a pixel in from the target's edges.
    constexpr float kInside = 0.25f;
    return box.minX <= kInside && box.minY <= kInside && box.maxX >= static_cast<float>(width) - kInside &&
           box.maxY >= static_cast<float>(height) - kInside;
}

// The whole pixels whose centres lie inside `box`, kept clear of its edges: a pixel
// whose centre lies on an edge is the device's to settle.
DrawQueue::Box pixelsInside(const DrawQueue::Box& box)
{
    constexpr float kMargin = 1.0f / 64.0f;
    return DrawQueue::Box{std::ceil(box.minX - 0.5f + kMargin), std::ceil(box.minY - 0.5f + kMargin),
                          std::floor(box.maxX - 0.5f - kMargin) + 1.0f,
                          std::floor(box.maxY - 0.5f - kMargin) + 1.0f};
}

// The pixels the triangles cover inside `clip`: most draws lie wholly inside, where
// their areas need no cutting.
double coveredPixels(const DrawQueue::Vertex* v, int vertexCount, const uint16_t* indices, int indexCount,
                     const DrawQueue::Box& bounds, const AreaBox& clip)
{
    const bool inside = bounds.minX >= clip.minX && bounds.maxX <= clip.maxX && bounds.minY >= clip.minY &&
                        bounds.maxY <= clip.maxY;
    double twice = 0.0;
    double cut = 0.0;
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const int i0 = indices[t];
        const int i1 = indices[t + 1];
        const int i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            continue;
        }
        const DrawQueue::Vertex& a = v[i0];
        const DrawQueue::Vertex& b = v[i1];
        const DrawQueue::Vertex& c = v[i2];
        if (inside) {
            twice += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        } else {
            cut += clippedTriangleArea(a.x, a.y, b.x, b.y, c.x, c.y, clip);
        }
    }
    return twice / 2.0 + cut;
}

// The box in target pixels (through `toPixels`) where the triangles show the part
// `texels` of their texture (texture coordinates), a pixel wider; false when their
// texture coordinates are not one affine map of their places (then they are drawn whole).
bool bandOfTexels(const Rect& texels, const DrawVertex* v, int count, const AffineTransform& toPixels,
                  DrawQueue::Box* band)
{
    if (count < 3) {
        return false;
    }
    const Vec2 t1 = v[1].texCoord - v[0].texCoord;
    const Vec2 t2 = v[2].texCoord - v[0].texCoord;
    const float det = t1.x * t2.y - t2.x * t1.y;
    if (std::fabs(det) < 1e-9f) {
        return false;
    }
    const Vec2 p1 = v[1].position - v[0].position;
    const Vec2 p2 = v[2].position - v[0].position;
    // place = v0 + du * alongU + dv * alongV
    const Vec2 alongU = (p1 * t2.y - p2 * t1.y) / det;
    const Vec2 alongV = (p2 * t1.x - p1 * t2.x) / det;
    const auto place = [&](const Vec2& t) {
        const Vec2 d = t - v[0].texCoord;
        return v[0].position + alongU * d.x + alongV * d.y;
    };
    constexpr float kSlack = 1.0f / 64.0f;
    for (int i = 3; i < count; ++i) {
        if (place(v[i].texCoord).distance(v[i].position) > kSlack) {
            return false;
        }
    }
    const Vec2 corners[4] = {
        Vec2(texels.getMinX(), texels.getMinY()), Vec2(texels.getMaxX(), texels.getMinY()),
        Vec2(texels.getMinX(), texels.getMaxY()), Vec2(texels.getMaxX(), texels.getMaxY())};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixels.apply(place(corners[i]));
        if (i == 0) {
            *band = DrawQueue::Box{p.x, p.y, p.x, p.y};
        } else {
            *band = DrawQueue::Box{std::min(band->minX, p.x), std::min(band->minY, p.y),
                                   std::max(band->maxX, p.x), std::max(band->maxY, p.y)};
        }
    }
    *band = DrawQueue::Box{band->minX - 1.0f, band->minY - 1.0f, band->maxX + 1.0f, band->maxY + 1.0f};
    return true;
}

} // namespace engine::pixel_geometry
