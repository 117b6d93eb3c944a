/*
 * Settles the texture width first, then fills shelves from left to right and lets the height
 * follow from them. Indices are sorted instead of the boxes, so each box keeps its place in the
 * caller's list.
 */
#include "RectPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace assetgen {

bool RectPacker::pack(std::vector<PackBox>* boxes, int* textureWidth, int* textureHeight)
{
    long area = 0;
    int widest = 1;
    for (const PackBox& b : *boxes) {
        area += static_cast<long>(b.width + kGap) * (b.height + kGap);
        widest = std::max(widest, b.width + 2 * kGap);
    }
    if (widest > kMaxWidth) {
        return false;
    }
    // A power-of-two width a little wider than the square root keeps textures near square.
    int width = 64;
    // Ten 100 x 100 boxes have a padded area of 104040, times 1.3 is 135252, so 256 is too small
    // and 512 is taken. They fill two shelves of five, 206 pixels high.
    while (width < widest || static_cast<double>(width) * width < area * 1.3) {
        if (width >= kMaxWidth) {
            break;
        }
        width *= 2;
    }
    std::vector<size_t> order(boxes->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [boxes](size_t a, size_t b) { return (*boxes)[a].height > (*boxes)[b].height; });
    int x = kGap;
    int y = kGap;
    int shelf = 0;
    for (size_t i : order) {
        PackBox& b = (*boxes)[i];
        if (x + b.width + kGap > width) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        b.x = x;
        b.y = y;
        x += b.width + kGap;
        shelf = std::max(shelf, b.height);
    }
    *textureWidth = width;
    *textureHeight = std::max(1, y + shelf + kGap);
    return true;
}

} // namespace assetgen
