// The area of a triangle inside an axis-aligned box: what the rasteriser fills of it
// when the box is the target or scissor, for the frame statistics. Plain arithmetic,
// no state; a degenerate triangle or one outside the box covers 0.
#pragma once

namespace engine {

struct AreaBox {
    float minX, minY, maxX, maxY;
};

// The triangle (x0, y0), (x1, y1), (x2, y2) clipped to `box`, in square units.
double clippedTriangleArea(float x0, float y0, float x1, float y1, float x2, float y2, const AreaBox& box);

} // namespace engine
