// Where the sketch scene's coverage dots lie on its pictures: the game counts the
// rubbing done by the dots the finger passed near, so the placeholder sketch draws its
// lines over them and the coloured picture a figure under them, and a child who rubs
// what is drawn uncovers the dots. The grid is the game's; positions are the
// pictures' pixels, (0, 0) at the top left. Pure geometry; nothing here fails.
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace assetgen {

class SketchDots {
public:
    // Whether a picture of this name is one the sketch game rubs (its cover or the
    // coloured picture under it).
    static bool drawsOn(const std::string& fileName);
    // The dots, row by row from the top.
    static const std::vector<PointF>& dots();
    // Whether two dots are next to each other in the grid (a drawn line joins them).
    static bool neighbours(const PointF& a, const PointF& b);
    // The grid's spacing.
    static constexpr float kSpacing = 56.0f;
};

} // namespace assetgen
