// A quad of draw corners cut to an axis-aligned box, as the convex polygon that is
// left: the renderer holds a picture to a box this way where a scissor would cost a
// draw call of its own. Texture coordinates and colours are carried linearly along the
// cut edges, which is exact (up to float rounding) for a quad whose texture coordinates
// are one affine map of its places, as every sprite's are. Places and box are in one
// plane (the renderer's: target pixels). Plain values; a quad outside the box, one that
// only touches it and one that crosses itself leave no corners.
#pragma once

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"

namespace engine {

struct ClippedQuad {
    // Four corners, and one more for each side of the box that cuts one off.
    static constexpr int kMaxCorners = 8;
    // In order around the polygon, the same way round as the quad.
    DrawVertex corners[kMaxCorners];
    int count = 0;
    // Indices of the polygon's triangles as a fan from its first corner: 3 * (count - 2).
    static const uint16_t kFanIndices[3 * (kMaxCorners - 2)];
    int fanIndexCount() const { return count >= 3 ? 3 * (count - 2) : 0; }
};

// `quad`: corners bl, br, tl, tr, as Renderer::drawQuad takes them; `box`: edges inside.
ClippedQuad clipQuadToBox(const DrawVertex (&quad)[4], const Rect& box);

} // namespace engine
