/*
 * Turns labels into GL textures of white, premultiplied glyph coverage and keeps them between
 * frames. `get` looks up the entry by the label's address, compares the label with the shape
 * stored at the last rendering and calls `render` when they differ. That goes through `rasterise`,
 * which draws canvases on the CPU, and `upload`, which makes a texture of each. `endFrame`
 * advances the counter by which idle entries are told from those in use. The GL context must be
 * current for rendering, expiry and destruction.
 */
#include "engine/render/LabelTextureCache.h"

#include "engine/base/Log.h"
#include "render/DevicePixels.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Room around the content for glyphs that overhang their advance.
constexpr int kMargin = 2;

// A piece of a line rendered in one go, `x` pixels from the line's start.
struct Piece {
    std::string text;
    int x = 0;
};

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so they are counted
// in: C3 A9 gives 2. The result is at least 1, which keeps the loop in `piecesOf` moving.
size_t glyphBytes(const std::string& text, size_t pos)
{
    size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - pos;
}

// A line with extra letter spacing is set glyph by glyph, each where the label
// measured it: the width of the text before it plus the spacing.
std::vector<Piece> piecesOf(FontFace& face, const std::string& text, float kerning)
{
    if (kerning == 0.0f) {
        return {Piece{text, 0}};
    }
    const TextLayout::Line whole = TextLayout::layOut(face, text);
    std::vector<Piece> pieces;
    size_t glyph = 0;
    for (size_t pos = 0; pos < text.size(); ++glyph) {
        const size_t bytes = glyphBytes(text, pos);
        // Each place is worked out from the line's start and rounded once, so rounding errors do
        // not add up: glyph 2 after a width of 20 with a kerning of 1.5 goes to 23. A glyph the
        // layout has no width for counts from 0.
        const int before = glyph > 0 && glyph <= whole.widthAfter.size() ? whole.widthAfter[glyph - 1] : 0;
        pieces.push_back(Piece{text.substr(pos, bytes),
                               static_cast<int>(std::lround(before + kerning * static_cast<float>(glyph)))});
        pos += bytes;
    }
    return pieces;
}

// Draws the pieces, stroked by `outline` when > 0, the line's start at (x, y).
bool drawPieces(FontFace& face, const std::vector<Piece>& pieces, int outline, TextCanvas* canvas, int x,
                int y, const std::string& lineText)
{
    for (const Piece& piece : pieces) {
        // A piece that is a lone space leaves no marks, so it needs no rendering.
        if (piece.text == " ") {
            continue;
        }
        if (!canvas->drawLine(face, piece.text, outline, x + piece.x, y)) {
            log("Label: cannot render \"%s\" at size %d", lineText.c_str(), face.pixelSize());
            return false;
        }
    }
    return true;
}

bool sameLines(const std::vector<Label::Line>& a, const std::vector<Label::Line>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Label::Line& x, const Label::Line& y) {
        return x.text == y.text && x.width == y.width && x.origin == y.origin;
    });
}

} // namespace

// Takes down what the pictures depend on. Blur counts as 0 while the shadow is off, so changing
// the radius then causes no new rendering. Colours are left out because the textures are white.
LabelTextureCache::Shape LabelTextureCache::Shape::of(const Label* label)
{
    Shape shape;
    shape.font = label->getFont();
    shape.fontFile = label->getTTFConfig().fontFilePath;
    shape.fontSize = label->getTTFConfig().fontSize;
    shape.outline = label->getOutlineSize();
    shape.kerning = label->getAdditionalKerning();
    shape.blur = label->isShadowEnabled() ? label->getShadowBlurRadius() : 0;
    shape.content = label->getContentSize();
    shape.lines = label->getLines();
    shape.lineHeight = label->getLineHeight();
    return shape;
}

// Has to compare the same values that `of` records; one missing here would leave an outdated
// picture in use. The longer comparisons of path and lines come last.
bool LabelTextureCache::Shape::sameAs(const Label* label) const
{
    const TTFConfig& config = label->getTTFConfig();
    return font == label->getFont() && fontSize == config.fontSize && outline == label->getOutlineSize() &&
           kerning == label->getAdditionalKerning() &&
           blur == (label->isShadowEnabled() ? label->getShadowBlurRadius() : 0) &&
           content == label->getContentSize() && lineHeight == label->getLineHeight() &&
           fontFile == config.fontFilePath && sameLines(lines, label->getLines());
}

LabelTextureCache::LabelTextureCache() = default;

LabelTextureCache::~LabelTextureCache()
{
    for (auto& entry : _entries) {
        destroy(&entry.second->picture);
    }
}

// The picture stays the cache's own, and a later `get` or `endFrame` may delete its textures. A
// label without a picture is remembered as empty, so neither blank text nor a failed upload is
// tried again until the shape changes.
const LabelTextureCache::Picture* LabelTextureCache::get(const Label* label)
{
    std::unique_ptr<Entry>& slot = _entries[label];
    if (!slot) {
        slot = std::make_unique<Entry>();
        render(label, slot.get());
    } else if (!slot->shape.sameAs(label)) {
        render(label, slot.get());
    }
    slot->lastFrame = _frame;
    return slot->empty ? nullptr : &slot->picture;
}

void LabelTextureCache::endFrame()
{
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        // An entry used in the frame just ended is 1 behind here, as the counter has already moved
        // on.
        if (_frame - it->second->lastFrame > kKeepFrames) {
            destroy(&it->second->picture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

void LabelTextureCache::destroy(Picture* picture)
{
    for (GLuint texture : {picture->glyphs, picture->outline, picture->blurred}) {
        if (texture) {
            glDeleteTextures(1, &texture);
        }
    }
    *picture = Picture();
}

std::unique_ptr<LabelTextureCache::Canvases> LabelTextureCache::rasterise(const Label* label)
{
    FontFace* font = label->getFont();
    const std::vector<Label::Line>& lines = label->getLines();
    const bool anyText =
        std::any_of(lines.begin(), lines.end(), [](const Label::Line& line) { return !line.text.empty(); });
    if (!font || !anyText) {
        return nullptr;
    }
    const int outline = label->getOutlineSize();
    const int blur = label->isShadowEnabled() ? label->getShadowBlurRadius() : 0;
    const float kerning = label->getAdditionalKerning();
    const float lineHeight = label->getLineHeight();
    // An outline of 2 and a blur of 3 give a pad of 7, so content of 100 x 20 gets a canvas of 114
    // x 34.
    const int pad = outline + blur + kMargin;
    const int contentWidth = static_cast<int>(std::ceil(label->getContentSize().width));
    const int contentHeight = static_cast<int>(std::ceil(label->getContentSize().height));
    const int width = contentWidth + 2 * pad;
    const int height = contentHeight + 2 * pad;

    auto canvases = std::make_unique<Canvases>(Canvases{TextCanvas(width, height), nullptr, nullptr, pad});
    if (outline > 0) {
        canvases->outline = std::make_unique<TextCanvas>(width, height);
    }
    // Each line's glyphs hang from the top of its box; the canvas has y going down.
    for (const Label::Line& line : lines) {
        if (line.text.empty()) {
            continue;
        }
        // A line's origin is the bottom of its box with y going up. With content 40 high, lines of
        // 20 and a pad of 7, an origin at 20 has its top at 40 and goes to canvas row 7; an origin
        // at 0 goes to row 27.
        const float top = line.origin.y + lineHeight;
        const std::vector<Piece> pieces = piecesOf(*font, line.text, kerning);
        const int x = static_cast<int>(std::lround(line.origin.x)) + pad;
        const int y = static_cast<int>(std::lround(static_cast<float>(contentHeight + pad) - top));
        drawPieces(*font, pieces, 0, &canvases->glyphs, x, y, line.text);
        if (canvases->outline) {
            // A stroked glyph grows by the outline on every side.
            drawPieces(*font, pieces, outline, canvases->outline.get(), x - outline, y - outline, line.text);
        }
    }
    if (blur > 0) {
        // The shadow is the silhouette of everything drawn: the outline when there is one.
        canvases->blurred =
            std::make_unique<TextCanvas>(canvases->outline ? *canvases->outline : canvases->glyphs);
        // The blur runs on a copy, so the glyphs and the outline stay sharp.
        canvases->blurred->blur(blur);
    }
    return canvases;
}

void LabelTextureCache::render(const Label* label, Entry* entry)
{
    destroy(&entry->picture);
    entry->shape = Shape::of(label);
    // Stays true on the early return below, so `get` answers null for a label with nothing to
    // draw.
    entry->empty = true;
    ++_renders;

    const std::unique_ptr<Canvases> canvases = rasterise(label);
    if (!canvases) {
        return;
    }
    const float pad = static_cast<float>(canvases->pad);
    Picture& picture = entry->picture;
    // Starting at minus the pad puts the corner of the content at 0,0 of the label.
    picture.box = Rect(-pad, -pad, static_cast<float>(canvases->glyphs.width()),
                       static_cast<float>(canvases->glyphs.height()));
    picture.glyphs = upload(canvases->glyphs, label);
    if (canvases->outline) {
        picture.outline = upload(*canvases->outline, label);
    }
    if (canvases->blurred) {
        picture.blurred = upload(*canvases->blurred, label);
    }
    // The glyphs alone decide: if just the outline or the blurred copy fails to upload, its
    // texture is 0 and the picture is still handed out.
    entry->empty = picture.glyphs == 0;
}

GLuint LabelTextureCache::upload(const TextCanvas& canvas, const Label* label)
{
    // White premultiplied is the glyphs' coverage in every channel, in any byte order.
    const std::vector<uint8_t>& coverage = canvas.coverage();
    std::vector<uint8_t> rows(coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // A coverage of 128 becomes the four bytes 128, 128, 128, 128.
        std::fill_n(rows.begin() + static_cast<ptrdiff_t>(i * 4), 4, coverage[i]);
    }
    const GLuint texture = DevicePixels::newBoundTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Errors left by earlier calls would otherwise be taken for a failure of this upload.
    DevicePixels::clearErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, canvas.width(), canvas.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Label: cannot upload the picture of \"%s\" (%d x %d): GL error 0x%04x",
            label->getString().c_str(), canvas.width(), canvas.height(), error);
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

} // namespace engine
