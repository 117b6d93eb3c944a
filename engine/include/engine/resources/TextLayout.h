// Sets one line of UTF-8 text with a FontFace the way our labels have always been
// set: each code point's glyph at the pen, the pen moved by the hinted advance and the
// font's pair kerning (in 1/64 pixel), each picture at the whole pixel at or left of
// its pen. A line's box holds every glyph's box and the pen's end, and is at least the
// font's height tall; an outline widens it by the outline on every side. `TextCanvas`
// is the coverage picture the lines are drawn into: each line is rendered as a picture
// of its own (overlapping glyphs merge by the larger bits, as they always have) and
// laid over what the canvas holds. Text FreeType cannot set gives an empty line, and
// a line with nothing to draw is refused. Both work on the CPU only (the scene graph
// measures with them; the renderer uploads the canvas).
#pragma once

#include "engine/resources/FontFace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class TextLayout {
public:
    struct Placed {
        unsigned glyph = 0;
        int x = 0;         // the pen, 1/64 pixel from the line's start
        bool shown = true; // false for marks that take no room
    };
    struct Line {
        bool ok = false; // false when a glyph could not be loaded
        std::vector<Placed> glyphs;
        int width = 0; // 0 when nothing shows and the pen did not move
        int height = 0;
        // Where the line's start and top lie inside its box.
        int originX = 0;
        int originY = 0;
        // The box's width after each glyph: what the text up to it measures.
        std::vector<int> widthAfter;
    };

    // The line set with `face`, its box grown by `outline` (0 for plain text).
    static Line layOut(FontFace& face, const std::string& text, int outline = 0);
    // The width of the line's box without an outline; 0 for text that cannot be set.
    static int measure(FontFace& face, const std::string& text);

    // The code points of `text`, malformed bytes read as U+FFFD.
    static std::vector<char32_t> decode(const std::string& text);
};

class TextCanvas {
public:
    TextCanvas(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<uint8_t>& coverage() const { return _coverage; }
    uint8_t at(int x, int y) const { return _coverage[static_cast<size_t>(y) * _width + x]; }

    // Renders `text` (stroked by `outline` when > 0) as a picture of the line's box and
    // lays it over the canvas with the box's top-left at (x, y), y going down; false
    // (and nothing drawn) when the line has nothing to draw or cannot be set.
    bool drawLine(FontFace& face, const std::string& text, int outline, int x, int y);
    // A box blur of `radius` pixels, across then down.
    void blur(int radius);

private:
    // Source-over of `picture` at (x, y) in the fixed point labels have always used:
    // the cover left by the picture is scaled by 1/256, not 1/255.
    void layOver(const std::vector<uint8_t>& picture, int width, int height, int x, int y);

    int _width;
    int _height;
    std::vector<uint8_t> _coverage;
    std::vector<uint8_t> _scratch;
};

} // namespace engine
