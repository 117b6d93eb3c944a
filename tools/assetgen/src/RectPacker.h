// Lays boxes into one texture, shelf by shelf, tallest first, with a gap between
// boxes so that filtering never bleeds one picture into the next. Deterministic: the
// same sizes in the same order always give the same places.
#pragma once

#include <vector>

namespace assetgen {

struct PackBox {
    int width = 0; // the size the box takes in the texture (already turned, if it is)
    int height = 0;
    int x = 0; // set by pack()
    int y = 0;
};

class RectPacker {
public:
    static constexpr int kGap = 2;
    static constexpr int kMaxWidth = 4096;

    // Places every box and returns the texture size needed; false when a box is wider
    // than the largest texture.
    static bool pack(std::vector<PackBox>* boxes, int* textureWidth, int* textureHeight);
};

} // namespace assetgen
