/*
 * Renders each label's text into white pictures with SDL2_ttf and keeps them as GL textures: the
 * glyphs, an optional outline and an optional blurred shadow. A lookup compares the label with a
 * snapshot of everything that shaped its picture and renders again only on a difference. Rendering
 * places the lines on CPU canvases, draws and blurs them there, then uploads them. Each lookup
 * stamps the entry with the frame number, and the call at the end of a frame drops entries that
 * have gone unused too long. The GL context must be current throughout, including at destruction.
 */
#include "engine/render/LabelTextureCache.h"

#include "engine/base/Log.h"
#include "render/DevicePixels.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Room around the content for glyphs that overhang their advance.
constexpr int kMargin = 2;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A piece of a line rendered in one go, `x` pixels from the line's start.
struct Piece {
    std::string text;
    int x = 0;
};

// White, fully transparent: blending white glyphs onto it keeps every pixel white.
SurfacePtr blankCanvas(int width, int height)
{
    SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (canvas) {
        SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, 255, 255, 255, 0));
    }
    return canvas;
}

// Length in bytes of the UTF-8 character starting at `pos`, which must be inside the text.
// Continuation bytes look like 10xxxxxx: for C3 A9 the second byte masks to 0x80, so the answer is
// 2. It is at least 1, so a loop stepping by it always ends.
size_t glyphBytes(const std::string& text, size_t pos)
{
    size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - pos;
}

// Extra letter spacing is not something SDL2_ttf knows: such a line is set glyph by
// glyph, each where the label measured it (the text before it plus the spacing).
std::vector<Piece> piecesOf(TTF_Font* font, const std::string& text, float kerning)
{
    // Without extra spacing the line is rendered whole, which leaves glyph placement to the font
    // library.
    if (kerning == 0.0f) {
        return {Piece{text, 0}};
    }
    std::vector<Piece> pieces;
    int glyph = 0;
    for (size_t pos = 0; pos < text.size(); ++glyph) {
        const size_t bytes = glyphBytes(text, pos);
        int before = 0;
        int height = 0;
        if (pos > 0) {
            // The text before the glyph is measured as a whole, so rounding errors do not add up
            // from glyph to glyph. If "ab" is 21 wide and the kerning is 1.5, the "c" of "abc"
            // goes to 21 + 1.5 * 2 = 24.
            TTF_SizeUTF8(font, text.substr(0, pos).c_str(), &before, &height);
        }
        pieces.push_back(Piece{text.substr(pos, bytes),
                               static_cast<int>(std::lround(before + kerning * static_cast<float>(glyph)))});
        pos += bytes;
    }
    return pieces;
}

// Draws the pieces in white with the font's current outline, the line's start at (x, y).
bool drawPieces(TTF_Font* font, const std::vector<Piece>& pieces, SDL_Surface* canvas, int x, int y,
                const std::string& lineText)
{
    const SDL_Color white{255, 255, 255, 255};
    for (const Piece& piece : pieces) {
        // A lone space has nothing to draw, and its width is already in the positions of the
        // pieces after it.
        if (piece.text == " ") {
            continue;
        }
        SurfacePtr rendered(TTF_RenderUTF8_Blended(font, piece.text.c_str(), white));
        if (!rendered) {
            log("Label: cannot render \"%s\": %s", lineText.c_str(), TTF_GetError());
            return false;
        }
        SDL_Rect place{x + piece.x, y, rendered->w, rendered->h};
        // Neighbouring pieces can overlap, above all when outlined. Blending adds to the alpha
        // already there, where a plain copy would cut a transparent box out of the previous glyph.
        SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(rendered.get(), nullptr, canvas, &place);
    }
    return true;
}

// A box blur of the alpha, across then down; the colour stays white.
void blurAlpha(SDL_Surface* surface, int radius)
{
    const int w = surface->w;
    const int h = surface->h;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const int pitch = surface->pitch;
    // Results overwrite the pixels as the window moves, yet the window still needs the original
    // values behind it, so each row or column is copied first.
    std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
    const int span = 2 * radius + 1;
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) {
                line[static_cast<size_t>(j)] = *at(i, j);
            }
            int sum = 0;
            // The window for the first pixel. Places outside the surface count as transparent, but
            // the divisor stays `span`, so alpha fades towards the edges.
            for (int j = -radius; j <= radius; ++j) {
                sum += (j >= 0 && j < length) ? line[static_cast<size_t>(j)] : 0;
            }
            for (int j = 0; j < length; ++j) {
                *at(i, j) = static_cast<uint8_t>(sum / span);
                // Slides the window on by one: the value leaving on the left is taken off and the
                // one entering on the right added, so the cost does not grow with the radius. With
                // radius 1, the row 0 0 255 0 0 becomes 0 85 85 85 0.
                const int out = j - radius;
                const int in = j + radius + 1;
                sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
                sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
            }
        }
    };
    // RGBA32 keeps alpha in the fourth byte of every pixel.
    pass(h, w, [&](int row, int col) { return pixels + row * pitch + col * 4 + 3; });
    // Works on the result of the first pass; the two together make a square blur.
    pass(w, h, [&](int col, int row) { return pixels + row * pitch + col * 4 + 3; });
}

bool sameLines(const std::vector<Label::Line>& a, const std::vector<Label::Line>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Label::Line& x, const Label::Line& y) {
        return x.text == y.text && x.width == y.width && x.origin == y.origin;
    });
}

} // namespace

// Takes down everything that decides the picture's pixels. Text colour is absent because the
// glyphs are drawn white. A new property that changes the pixels has to be added both here and in
// sameAs(), or labels would keep outdated pictures.
LabelTextureCache::Shape LabelTextureCache::Shape::of(const Label* label)
{
    Shape shape;
    shape.font = label->getFont();
    shape.fontFile = label->getTTFConfig().fontFilePath;
    shape.fontSize = label->getTTFConfig().fontSize;
    shape.outline = label->getOutlineSize();
    shape.kerning = label->getAdditionalKerning();
    // A disabled shadow counts as radius 0, so changing its radius while it is off causes no new
    // rendering.
    shape.blur = label->isShadowEnabled() ? label->getShadowBlurRadius() : 0;
    shape.content = label->getContentSize();
    shape.lines = label->getLines();
    shape.lineHeight = label->getLineHeight();
    return shape;
}

// Compares with the label directly, sparing an unchanged label the copying of its strings and
// lines on every lookup. Those are compared last, after the cheap values.
bool LabelTextureCache::Shape::sameAs(const Label* label) const
{
    const TTFConfig& config = label->getTTFConfig();
    return font == label->getFont() && fontSize == config.fontSize && outline == label->getOutlineSize() &&
           kerning == label->getAdditionalKerning() &&
           blur == (label->isShadowEnabled() ? label->getShadowBlurRadius() : 0) &&
           content == label->getContentSize() && lineHeight == label->getLineHeight() &&
           fontFile == config.fontFilePath && sameLines(lines, label->getLines());
}

LabelTextureCache::LabelTextureCache() : _format(DevicePixels::formatForContext()) {}

LabelTextureCache::~LabelTextureCache()
{
    for (auto& entry : _entries) {
        destroy(&entry.second->picture);
    }
}

// Returns null when there is nothing to draw. The picture belongs to the cache: endFrame() may
// drop it, and a later get() for a changed label rewrites it in place, so the pointer should not
// be kept.
const LabelTextureCache::Picture* LabelTextureCache::get(const Label* label)
{
    // The label's address is only a key. If a new label takes the address of a dead one, the shape
    // comparison decides whether the old picture still fits.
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

// Never touches the labels themselves, so entries of labels that no longer exist simply age out.
void LabelTextureCache::endFrame()
{
    // The counter moves first, so an entry used in the frame just finished has an age of 1.
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (_frame - it->second->lastFrame > kKeepFrames) {
            destroy(&it->second->picture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

// Resetting the picture clears the names, so a second call deletes nothing twice.
void LabelTextureCache::destroy(Picture* picture)
{
    for (GLuint texture : {picture->glyphs, picture->outline, picture->blurred}) {
        if (texture) {
            glDeleteTextures(1, &texture);
        }
    }
    *picture = Picture();
}

void LabelTextureCache::render(const Label* label, Entry* entry)
{
    destroy(&entry->picture);
    // The shape is stored before anything can fail. An empty or failed label therefore still
    // matches on the next get() and is not rendered again until it changes.
    entry->shape = Shape::of(label);
    entry->empty = true;
    ++_renders;

    TTF_Font* font = label->getFont();
    const std::vector<Label::Line>& lines = label->getLines();
    const bool anyText =
        std::any_of(lines.begin(), lines.end(), [](const Label::Line& line) { return !line.text.empty(); });
    if (!font || !anyText) {
        return;
    }
    const int outline = entry->shape.outline;
    const int blur = entry->shape.blur;
    // Room on every side for the outline and the blur to spread. Outline 2 and blur 3 give 2 + 3 +
    // 2 = 7, so content of 100 x 20 needs a canvas of 114 x 34.
    const int pad = outline + blur + kMargin;
    const int contentWidth = static_cast<int>(std::ceil(entry->shape.content.width));
    const int contentHeight = static_cast<int>(std::ceil(entry->shape.content.height));
    const int width = contentWidth + 2 * pad;
    const int height = contentHeight + 2 * pad;

    SurfacePtr glyphs = blankCanvas(width, height);
    SurfacePtr outlined = outline > 0 ? blankCanvas(width, height) : nullptr;
    if (!glyphs || (outline > 0 && !outlined)) {
        log("Label: cannot make a %d x %d picture for \"%s\": %s", width, height, label->getString().c_str(),
            SDL_GetError());
        return;
    }

    // Each line's glyphs hang from the top of its box; the canvas has y going down.
    struct Placed {
        std::vector<Piece> pieces;
        int x;
        int y;
        const std::string* text;
    };
    // All lines are measured here, before the outline is set on the font, because an outline
    // changes the widths SDL2_ttf reports. Both drawing rounds then share the same positions.
    std::vector<Placed> placed;
    for (const Label::Line& line : lines) {
        if (line.text.empty()) {
            continue;
        }
        // Line origins have y going up, so the top is the origin plus the line height. With a
        // content height of 40, a pad of 4 and a line height of 20, an origin at 20 gives 44 - 40
        // = 4 on the canvas, and one at 0 gives 44 - 20 = 24.
        const float top = line.origin.y + entry->shape.lineHeight;
        placed.push_back(Placed{piecesOf(font, line.text, entry->shape.kerning),
                                static_cast<int>(std::lround(line.origin.x)) + pad,
                                static_cast<int>(std::lround(static_cast<float>(contentHeight + pad) - top)),
                                &line.text});
    }
    for (const Placed& line : placed) {
        drawPieces(font, line.pieces, glyphs.get(), line.x, line.y, *line.text);
    }
    if (outlined) {
        // The font is shared: its outline is set only while the outline is drawn.
        // SDL2_ttf grows an outlined glyph by the outline on every side.
        TTF_SetFontOutline(font, outline);
        for (const Placed& line : placed) {
            // Starting earlier by the outline cancels that growth, so the outlined glyph sits
            // exactly around the plain one.
            drawPieces(font, line.pieces, outlined.get(), line.x - outline, line.y - outline, *line.text);
        }
        // Reached even when a line fails to draw, so other labels using this font do not inherit
        // the outline.
        TTF_SetFontOutline(font, 0);
    }

    Picture& picture = entry->picture;
    // In the label's own coordinates the picture begins `pad` before the content on both axes.
    picture.box = Rect(static_cast<float>(-pad), static_cast<float>(-pad), static_cast<float>(width),
                       static_cast<float>(height));
    picture.glyphs = upload(glyphs.get(), label);
    if (outlined) {
        picture.outline = upload(outlined.get(), label);
    }
    if (blur > 0) {
        // The shadow is the silhouette of everything drawn: the outline when there is one.
        SDL_Surface* source = outlined ? outlined.get() : glyphs.get();
        // Blurs the canvas in place, so this has to follow the uploads of the sharp glyphs and
        // outline.
        blurAlpha(source, blur);
        picture.blurred = upload(source, label);
    }
    // Only the glyph texture decides: without an outline or shadow texture the label can still be
    // drawn.
    entry->empty = picture.glyphs == 0;
}

// Returns 0 on failure, which destroy() skips like a layer that was never made.
GLuint LabelTextureCache::upload(SDL_Surface* surface, const Label* label)
{
    // White glyphs premultiplied are grey levels of their coverage in every channel.
    std::vector<uint8_t> rows(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h) * 4);
    // Also packs the rows: the surface's pitch may include padding, which GL would read as pixels.
    DevicePixels::convert(static_cast<const uint8_t*>(surface->pixels), surface->pitch, surface->w,
                          surface->h, true, _format, rows.data());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Without this, an older error would be blamed on the upload below and a good texture thrown
    // away.
    DevicePixels::clearErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, surface->w, surface->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Label: cannot upload the picture of \"%s\" (%d x %d): GL error 0x%04x",
            label->getString().c_str(), surface->w, surface->h, error);
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

} // namespace engine
