// Paints the placeholder picture of one asset: a colour of its own (from its name), a
// simple shape chosen by its look, and its name written small on it, so that a person
// looking at a screen can tell every picture apart and read which file it is. The
// same name, look and size always give the same pixels.
#pragma once

#include "Canvas.h"

#include <string>

namespace assetgen {

class PlaceholderPainter {
public:
    // `name` is the asset's path or frame name (its last part is the label); `look` is
    // one of the names below, or empty for the default of the file type. The colour comes
    // from `colourKey`, or from the name when it is empty (frames of one name in
    // different sheets get their sheet into the key so that they differ).
    static Canvas paint(const std::string& name, const std::string& look, int width, int height,
                        const std::string& colourKey = "");

    // Looks that paint() knows; any other look is painted as "prop".
    static bool knowsLook(const std::string& look);

    // A stable colour for a name: its hue comes from the name's hash.
    static Rgba colourOf(const std::string& name);

    // Every sheet frame and atlas region carries this 3 x 3 mark in the top-left corner
    // of its stored picture, so a reader can tell which way a turned frame was turned.
    // No placeholder colour is exactly this magenta.
    static constexpr Rgba kCornerMark = {255, 0, 255, 255};
    static constexpr int kCornerMarkSize = 3;
    static void markCorner(Canvas& canvas, int x, int y);
};

// FNV-1a of a text: the seed of every per-name choice (colour, pitch, motion).
uint32_t hashName(const std::string& text);

} // namespace assetgen
