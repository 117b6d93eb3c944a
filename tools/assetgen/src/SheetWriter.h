// Writes one sprite sheet of the pack: paints every frame, strips transparent borders
// when the sheet trims, turns tall frames a quarter clockwise when the sheet may
// rotate, packs them into one PNG texture and writes the texture-packer property list
// (format 2: frame/offset/rotated/sourceColorRect/sourceSize; format 3: textureRect/
// spriteOffset/textureRotated/spriteSourceSize/spriteSize/aliases). A rotated frame's
// rectangle gives its unturned width and height.
#pragma once

#include "Manifest.h"

#include <string>
#include <vector>

namespace assetgen {

struct PlacedFrame {
    std::string name;
    int x = 0; // where the stored picture starts in the texture
    int y = 0;
    int width = 0; // the stored picture's unturned size
    int height = 0;
    bool rotated = false;
    int sourceWidth = 0; // the untrimmed picture
    int sourceHeight = 0;
    int colourX = 0; // where the stored part lies in the untrimmed picture
    int colourY = 0;
    float offsetX = 0.0f; // centre of the stored part from the centre of the picture, y up
    float offsetY = 0.0f;
};

class SheetWriter {
public:
    static bool write(const AssetEntry& sheet, const std::string& packDir, std::string* error);

    // The property list text for frames already placed in a texture of the given size.
    static std::string propertyList(int format, const std::string& textureName, int textureWidth,
                                    int textureHeight, const std::vector<PlacedFrame>& frames);
};

} // namespace assetgen
