// What the placeholder painters share: the ink and white, colour steps, and the way a
// picture carries its file name (in the middle, or small in a corner).
#pragma once

#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace assetgen::paint {

inline constexpr float kPi = 3.14159265f;
inline const Rgba kInk = {40, 30, 30, 255};
inline const Rgba kWhite = {255, 255, 255, 255};

inline Rgba scaled(Rgba c, float f)
{
    auto s = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

inline Rgba lighter(Rgba c, float t)
{
    auto l = [t](uint8_t v) { return static_cast<uint8_t>(std::lround(v + (255 - v) * t)); };
    return {l(c.r), l(c.g), l(c.b), c.a};
}

// Dark text on light colours, white text on dark ones.
inline Rgba textOn(Rgba c)
{
    float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return luma > 140.0f ? kInk : kWhite;
}

inline std::string labelOf(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

inline int labelSize(int w, int h)
{
    return std::clamp(std::min(w / 8, h / 5), 9, 18);
}

inline void label(Canvas& c, const std::string& name, float cx, float cy, Rgba colour)
{
    c.drawText(labelOf(name), cx, cy, labelSize(c.width(), c.height()), colour, c.width() - 4);
}

// The smallest readable name, kept inside a box of the picture: for pictures the game
// writes its own text over or stretches, where a name across the middle would show
// under a label or smeared over a dialog. A name that does not fit the box is left out.
inline constexpr int kTagSize = 9;

inline void cornerTag(Canvas& c, const std::string& name, float x, float y, float boxWidth, Rgba colour)
{
    c.drawText(labelOf(name), x + boxWidth / 2, y + kTagSize * 0.7f, kTagSize, colour,
               static_cast<int>(boxWidth));
}

} // namespace assetgen::paint
