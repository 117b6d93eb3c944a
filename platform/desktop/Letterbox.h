// How the desktop window keeps the frame at the shape it opened with: the largest box
// of the frame's shape that fits the drawable, centred, with black bars on the sides
// it does not fill; and window points taken back through the same box into frame
// pixels, so a touch lands where the picture under it was drawn. Plain arithmetic on
// sizes in pixels; nothing fails, and an empty size gives an empty box.
#pragma once

#include "engine/render/RenderSurface.h"

namespace desktop {

struct Letterbox {
    // The frame's box in a drawable, from the drawable's lower left.
    static engine::SurfaceBox fit(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight);

    // A point of the drawable (pixels from its top left) as a point of the frame
    // (`frameWidth` x `frameHeight` pixels, from its top left). False when it lies on a
    // bar; with `clamp`, a point on a bar is taken to the frame's nearest edge instead.
    static bool toFrame(const engine::SurfaceBox& box, int drawableHeight, float frameWidth,
                        float frameHeight, float x, float y, bool clamp, float* frameX, float* frameY);
};

} // namespace desktop
