#include "SketchDots.h"

#include <cmath>

namespace assetgen {
namespace {

// The sketch scene's dot grid, row 0 at the top: a dot where the row has '1'.
constexpr const char* kGrid[] = {
    "000111000000000", "000111110000110", "000111111100000", "000111111111000",
    "000111111111000", "000011111110000", "111011111110000", "011000011100000",
};
// Dot (row i, column j) stands at (170 + 56 j, H - 81 - 56 i) on the screen; the
// 820 x 470 picture is centred on (547, H - 290), so on the picture it is here.
constexpr float kFirstX = 170.0f - (547.0f - 820.0f / 2);
constexpr float kFirstY = 81.0f - (290.0f - 470.0f / 2);

} // namespace

bool SketchDots::drawsOn(const std::string& fileName)
{
    return fileName.rfind("sketch_a_", 0) == 0;
}

const std::vector<PointF>& SketchDots::dots()
{
    static const std::vector<PointF> all = [] {
        std::vector<PointF> d;
        for (size_t i = 0; i < sizeof kGrid / sizeof kGrid[0]; ++i) {
            for (size_t j = 0; kGrid[i][j] != '\0'; ++j) {
                if (kGrid[i][j] == '1') {
                    d.push_back({kFirstX + kSpacing * j, kFirstY + kSpacing * i});
                }
            }
        }
        return d;
    }();
    return all;
}

bool SketchDots::neighbours(const PointF& a, const PointF& b)
{
    const float d = std::hypot(a.x - b.x, a.y - b.y);
    return d > 0.0f && d < kSpacing * 1.01f;
}

} // namespace assetgen
