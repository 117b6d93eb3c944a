/*
 * Turns UTF-8 text into positioned glyphs and draws them as 8-bit coverage. TextLayout::decode
 * yields code points, and layOut walks them with a pen in 64ths of a pixel to find each glyph's
 * place and the line's box. TextCanvas::drawLine uses that layout to merge the glyph bitmaps in a
 * scratch picture, which layOver then blends into the canvas. TextCanvas::blur softens whatever
 * the canvas holds at that time, so it comes after the drawing it should affect.
 */
#include "engine/resources/TextLayout.h"

#include <algorithm>

namespace engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Rounds 64ths of a pixel down to whole pixels, below zero too: 100 gives 1, and -1 is masked to
// -64 and gives -1, where plain division would give 0.
int floorPixels(int value)
{
    return (value & -64) / 64;
}

// Format and direction marks, joiners, the soft hyphen and the byte-order mark take no
// room and show nothing.
bool isInvisible(char32_t c)
{
    return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

} // namespace

std::vector<char32_t> TextLayout::decode(const std::string& text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = p[i];
        // The lead byte's high bits tell the sequence length; 0 marks a stray continuation byte or
        // an impossible lead, which costs one replacement and one byte.
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The shift leaves the lead's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        size_t k = 1;
        for (; k < length && i + k < size && (p[i + k] & 0xC0) == 0x80; ++k) {
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (k < length || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacement;
        }
        out.push_back(c);
        // Only the bytes that belonged to the sequence are skipped, so E2 82 41 gives one
        // replacement and then the letter A.
        i += k;
    }
    return out;
}

TextLayout::Line TextLayout::layOut(FontFace& face, const std::string& text, int outline)
{
    Line line;
    const std::vector<char32_t> codePoints = decode(text);
    line.glyphs.reserve(codePoints.size());
    line.widthAfter.reserve(codePoints.size());
    const int ascent = face.ascent();
    int pen = 0;
    unsigned previous = 0;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = face.height();
    for (char32_t c : codePoints) {
        if (isInvisible(c)) {
            // An invisible code point still gets an entry, so glyphs and widthAfter stay parallel
            // to the decoded text. Pen and previous are left alone, so kerning works across it.
            line.glyphs.push_back(Placed{0, pen, false});
            line.widthAfter.push_back(std::max(maxX, floorPixels(pen)) - minX);
            continue;
        }
        const unsigned index = face.glyphIndex(c);
        const FontFace::Glyph* glyph = face.glyph(index);
        if (!glyph) {
            return Line();
        }
        // Kerning moves the pen before the glyph is placed, since it belongs to the gap between
        // the previous glyph and this one.
        pen += face.kerning(previous, index);
        previous = index;
        line.glyphs.push_back(Placed{index, pen, true});
        const int left = floorPixels(pen) + glyph->left;
        const int top = ascent - glyph->top;
        minX = std::min(minX, left);
        maxX = std::max(maxX, left + glyph->width);
        minY = std::min(minY, top);
        maxY = std::max(maxY, top + glyph->rows);
        pen += glyph->advance;
        line.widthAfter.push_back(std::max(maxX, floorPixels(pen)) - minX);
    }
    // The pen's end counts, so a line of spaces has its width.
    maxX = std::max(maxX, floorPixels(pen));
    line.ok = true;
    line.width = maxX - minX;
    // A line without width gets no outline margin, so it stays at zero and drawLine turns it down.
    if (line.width != 0) {
        line.width += 2 * outline;
    }
    line.height = maxY - minY + 2 * outline;
    // Shifts the drawing so that ink left of the pen's start still falls inside the box: with minX
    // -3 and an outline of 2, the origin is 5.
    line.originX = (minX < 0 ? -minX : 0) + outline;
    line.originY = (minY < 0 ? -minY : 0) + outline;
    return line;
}

int TextLayout::measure(FontFace& face, const std::string& text)
{
    return text.empty() ? 0 : layOut(face, text).width;
}

TextCanvas::TextCanvas(int width, int height)
    : _width(std::max(width, 0)), _height(std::max(height, 0)),
      _coverage(static_cast<size_t>(_width) * static_cast<size_t>(_height), 0)
{
}

bool TextCanvas::drawLine(FontFace& face, const std::string& text, int outline, int x, int y)
{
    const TextLayout::Line line = TextLayout::layOut(face, text, outline);
    if (!line.ok || line.width <= 0) {
        return false;
    }
    const int width = line.width;
    const int height = line.height;
    // The line is drawn on its own first. Neighbouring outlines then merge without being blended
    // twice, and a glyph that fails halfway leaves the canvas untouched.
    _scratch.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const int baseline = line.originY + face.ascent();
    for (const TextLayout::Placed& placed : line.glyphs) {
        if (!placed.shown) {
            continue;
        }
        const FontFace::Bitmap* picture = face.bitmap(placed.glyph, outline);
        if (!picture) {
            return false;
        }
        // Clipped to the line's box: an outline's rim past it is cut, as it always was.
        const int left = line.originX + floorPixels(placed.x) + picture->left;
        const int top = baseline - picture->top;
        // Skips the columns that lie before the box: at left -3, copying starts from column 3.
        const int fromX = std::max(0, -left);
        const int fromY = std::max(0, -top);
        const int toX = std::min(picture->width, width - left);
        const int toY = std::min(picture->rows, height - top);
        for (int row = fromY; row < toY; ++row) {
            const uint8_t* src = picture->coverage.data() + static_cast<size_t>(row) * picture->width;
            uint8_t* dst = _scratch.data() + static_cast<size_t>(top + row) * width + left;
            for (int col = fromX; col < toX; ++col) {
                // OR keeps full coverage full where glyphs overlap, and the result cannot overflow
                // a byte.
                dst[col] |= src[col];
            }
        }
    }
    layOver(_scratch, width, height, x, y);
    return true;
}

// Blends a picture over the canvas with its top left corner at x, y, which may lie outside; the
// loop bounds cut it to the canvas.
void TextCanvas::layOver(const std::vector<uint8_t>& picture, int width, int height, int x, int y)
{
    const int fromX = std::max(0, -x);
    const int fromY = std::max(0, -y);
    const int toX = std::min(width, _width - x);
    const int toY = std::min(height, _height - y);
    for (int row = fromY; row < toY; ++row) {
        const uint8_t* src = picture.data() + static_cast<size_t>(row) * width;
        uint8_t* dst = _coverage.data() + static_cast<size_t>(y + row) * _width + x;
        for (int col = fromX; col < toX; ++col) {
            const unsigned a = src[col];
            if (a != 0) {
                // Source over destination: 128 over 128 gives 128 + (128 * 127 >> 8) = 191. The
                // sum never passes 255.
                dst[col] = static_cast<uint8_t>(a + ((dst[col] * (255 - a)) >> 8));
            }
        }
    }
}

// Box blur in two passes, along the rows and then down the columns of that result. Each pass keeps
// a running sum, so the cost per pixel does not grow with the radius.
void TextCanvas::blur(int radius)
{
    if (radius <= 0 || _coverage.empty()) {
        return;
    }
    // Holds the unblurred values of one row or column, because the pass overwrites the canvas
    // while later sums still need them.
    std::vector<uint8_t> line(static_cast<size_t>(std::max(_width, _height)));
    const int span = 2 * radius + 1;
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) {
                line[static_cast<size_t>(j)] = *at(i, j);
            }
            int sum = 0;
            // The first window is centred on pixel 0. Places outside the canvas count as zero, so
            // edges fade: with radius 1, a line of 90 90 90 becomes 60 90 60.
            for (int j = -radius; j <= radius; ++j) {
                sum += (j >= 0 && j < length) ? line[static_cast<size_t>(j)] : 0;
            }
            for (int j = 0; j < length; ++j) {
                *at(i, j) = static_cast<uint8_t>(sum / span);
                // Slides the window one step: the value at its left end leaves and the next one on
                // the right enters.
                const int out = j - radius;
                const int in = j + radius + 1;
                sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
                sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
            }
        }
    };
    uint8_t* pixels = _coverage.data();
    const int w = _width;
    pass(_height, _width, [&](int row, int col) { return pixels + row * w + col; });
    pass(_width, _height, [&](int col, int row) { return pixels + row * w + col; });
}

} // namespace engine
