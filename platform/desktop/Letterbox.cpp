/*
 * Computes the frame's box in the drawable with fit, and with toFrame undoes that box's offset and
 * scale for a point.
 */
#include "desktop/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace desktop {

engine::SurfaceBox Letterbox::fit(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight)
{
    engine::SurfaceBox box;
    if (drawableWidth <= 0 || drawableHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) {
        return box;
    }
    // The tighter side decides. A 640x960 frame in a 1920x1080 drawable gets min(3, 1.125), so the
    // box is 720x1080 at x = 600.
    const double scale = std::min(static_cast<double>(drawableWidth) / frameWidth,
                                  static_cast<double>(drawableHeight) / frameHeight);
    // At least one pixel, since toFrame refuses an empty box.
    box.width = std::clamp(static_cast<int>(std::lround(frameWidth * scale)), 1, drawableWidth);
    box.height = std::clamp(static_cast<int>(std::lround(frameHeight * scale)), 1, drawableHeight);
    box.x = (drawableWidth - box.width) / 2;
    box.y = (drawableHeight - box.height) / 2;
    return box;
}

bool Letterbox::toFrame(const engine::SurfaceBox& box, int drawableHeight, float frameWidth,
                        float frameHeight, float x, float y, bool clamp, float* frameX, float* frameY)
{
    if (box.width <= 0 || box.height <= 0) {
        return false;
    }
    // The box counts rows from the bottom; points come from the top.
    const float top = static_cast<float>(drawableHeight - box.y - box.height);
    float u = (x - static_cast<float>(box.x)) / static_cast<float>(box.width);
    float v = (y - top) / static_cast<float>(box.height);
    // The right and bottom edges count as bar, so only a clamped point can return the full frame
    // width or height.
    const bool inside = u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f;
    if (!inside && !clamp) {
        return false;
    }
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    *frameX = u * frameWidth;
    *frameY = v * frameHeight;
    return true;
}

} // namespace desktop
