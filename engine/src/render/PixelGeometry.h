// What the renderer works out about a draw in target pixels before it reaches the
// device: whether its triangles tile a box or cover the whole target, how many pixels
// they cover inside a clip, and where they show a part of their texture. Pure
// arithmetic on vertices; nothing here touches GL or fails.
#pragma once

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"
#include "render/CoveredArea.h"
#include "render/DrawQueue.h"

#include <cstdint>

namespace engine::pixel_geometry {

// Whether the triangles are a quad that tiles an axis-aligned box (in target pixels),
// and that box.
bool tilesBox(const DrawQueue::Vertex* corners, int vertexCount, const uint16_t* indices, int indexCount,
              DrawQueue::Box* box);

// Whether the triangles, a quad in target pixels, cover every pixel of a target of
// this size.
bool coversTarget(const DrawQueue::Vertex* corners, int vertexCount, const uint16_t* indices, int indexCount,
                  int width, int height);

// The whole pixels whose centres lie inside `box`, kept clear of its edges: a pixel
// whose centre lies on an edge is the device's to settle.
DrawQueue::Box pixelsInside(const DrawQueue::Box& box);

// The pixels the triangles cover inside `clip`: most draws lie wholly inside, where
// their areas need no cutting.
double coveredPixels(const DrawQueue::Vertex* v, int vertexCount, const uint16_t* indices, int indexCount,
                     const DrawQueue::Box& bounds, const AreaBox& clip);

// The box in target pixels (through `toPixels`) where the triangles show the part
// `texels` of their texture (texture coordinates), a pixel wider; false when their
// texture coordinates are not one affine map of their places (then they are drawn whole).
bool bandOfTexels(const Rect& texels, const DrawVertex* v, int count, const AffineTransform& toPixels,
                  DrawQueue::Box* band);

} // namespace engine::pixel_geometry
