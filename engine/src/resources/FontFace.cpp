/*
 * Opens a font from memory at one pixel size and serves glyph measures, pair kerning and grey
 * coverage bitmaps from it through FreeType. FontFace::open makes and sizes the FreeType face, the
 * constructor derives line metrics and a kerning factor, and glyph() and bitmap() then fill their
 * caches on first request. Both load into the face's single glyph slot, so they copy what they
 * need before another load overwrites it. Advances and kerning are in 1/64 pixel, boxes and line
 * metrics in whole pixels.
 */
#include "engine/resources/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>

namespace engine {
namespace {

// Our labels are hinted for the full grey rasteriser, as they have always been drawn.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// Whole pixels of a 26.6 value, rounding down (FreeType's fixed point).
int floorPixels(FT_Pos value)
{
    // Clearing the low six bits rounds toward minus infinity and makes the division exact: -70
    // becomes -128, then -2, where -70 / 64 alone would give -1.
    return static_cast<int>((value & -64) / 64);
}

int ceilPixels(FT_Pos value)
{
    return floorPixels(value + 63);
}

// One FreeType library for the process; never released, since faces outlive the
// caches in the labels that hold them.
FT_Library library(std::string* error)
{
    static FT_Library shared = nullptr;
    if (!shared) {
        const FT_Error failed = FT_Init_FreeType(&shared);
        if (failed) {
            // Left null, so the next open tries to start FreeType again.
            shared = nullptr;
            *error = "FreeType cannot start (error " + std::to_string(failed) + ")";
        }
    }
    return shared;
}

std::string reasonOf(FT_Error error)
{
    switch (error) {
    case FT_Err_Unknown_File_Format:
        return "not a font FreeType knows";
    case FT_Err_Invalid_File_Format:
    case FT_Err_Invalid_Table:
        return "a damaged font file";
    case FT_Err_Out_Of_Memory:
        return "out of memory";
    default:
        return "FreeType error " + std::to_string(error);
    }
}

// A Unicode map when the font has one: the full repertoire first, then the basic plane.
void chooseCharmap(FT_Face face)
{
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 3 && map->encoding_id == 10) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap map = face->charmaps[i];
        // The first match in the font's own order wins. With no match here either, the map
        // FreeType selected on opening stays.
        if ((map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 0)) ||
            (map->platform_id == 2 && map->encoding_id == 1) || map->platform_id == 0) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
}

// FreeType's few-grey and two-colour bitmaps (embedded strikes) become 256 greys.
uint8_t greyOf(const FT_Bitmap& bitmap, const unsigned char* row, unsigned x)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
        return (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: {
        const int level = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
        // Levels 1, 2 and 3 become 84, 169 and 255. Zero is handled apart, since 0 - 1 would wrap
        // to 255.
        return level ? static_cast<uint8_t>(256 * level / 3 - 1) : 0;
    }
    case FT_PIXEL_MODE_GRAY4: {
        const int level = (row[x / 2] >> (4 - 4 * (x % 2))) & 15;
        return level ? static_cast<uint8_t>(256 * level / 15 - 1) : 0;
    }
    default:
        return row[x];
    }
}

} // namespace

std::shared_ptr<FontFace> FontFace::open(std::shared_ptr<const Bytes> bytes, int pixelSize,
                                         std::string* error)
{
    FT_Library ft = library(error);
    if (!ft) {
        return nullptr;
    }
    if (!bytes || bytes->empty()) {
        *error = "the file could not be read";
        return nullptr;
    }
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so the bytes must outlive the face.
    // Index 0 takes the first face of a collection.
    FT_Error failed = FT_New_Memory_Face(ft, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face);
    if (failed) {
        *error = reasonOf(failed);
        return nullptr;
    }
    chooseCharmap(face);
    if (FT_IS_SCALABLE(face)) {
        // A width of 0 means the same as the height, and a resolution of 0 means 72 dpi, where a
        // point is a pixel: size 24 is passed as 1536.
        failed = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize) * 64, 0, 0);
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap-only font: the size picks one of its strikes.
        failed = FT_Select_Size(face, std::clamp(pixelSize, 0, face->num_fixed_sizes - 1));
    } else {
        failed = FT_Err_Invalid_Pixel_Size;
    }
    if (failed) {
        // No FontFace owns the face yet, so it is released here; from the constructor on, the
        // destructor does it.
        FT_Done_Face(face);
        *error = "cannot set the size " + std::to_string(pixelSize) + ": " + reasonOf(failed);
        return nullptr;
    }
    return std::shared_ptr<FontFace>(new FontFace(std::move(bytes), face, pixelSize));
}

FontFace::FontFace(std::shared_ptr<const Bytes> bytes, FT_Face face, int pixelSize)
    : _bytes(std::move(bytes)), _face(face), _pixelSize(pixelSize)
{
    const FT_Size_Metrics& size = face->size->metrics;
    if (FT_IS_SCALABLE(face)) {
        // The design metrics scaled, not the size's rounded ones: line boxes are what
        // they have always been.
        _ascent = ceilPixels(FT_MulFix(face->ascender, size.y_scale));
        _descent = ceilPixels(FT_MulFix(face->descender, size.y_scale));
        // Rounded once from the whole span, so it can differ from _ascent - _descent: 10.5 and
        // -3.75 pixels round up to 11 and -3, but the height is 15.
        _height = ceilPixels(FT_MulFix(face->ascender - face->descender, size.y_scale));
        _lineSkip = ceilPixels(FT_MulFix(face->height, size.y_scale));
    } else {
        _ascent = ceilPixels(size.ascender);
        _descent = ceilPixels(size.descender);
        _height = ceilPixels(size.height);
        _lineSkip = _height;
    }
    // Pair kerning goes from font units to 1/64 pixel through the em size in 26.6,
    // itself rounded from FreeType's scale, then a 16.16 factor per font unit.
    const uint64_t upem = face->units_per_EM ? face->units_per_EM : 1;
    const int64_t emSize =
        static_cast<int64_t>((static_cast<uint64_t>(size.x_scale) * upem + (1u << 15)) >> 16);
    // At 20 pixels and 1000 units per em, emSize is 1280 and the factor 83886. An em of 0 units
    // was replaced by 1 above, which keeps this division defined.
    _kerningScale = (emSize << 16) / static_cast<int64_t>(upem);
}

FontFace::~FontFace()
{
    // Runs before the members are destroyed, so _bytes is still there while FreeType closes the
    // face.
    FT_Done_Face(_face);
}

unsigned FontFace::glyphIndex(char32_t codePoint) const
{
    return FT_Get_Char_Index(_face, codePoint);
}

const FontFace::Glyph* FontFace::glyph(unsigned index)
{
    auto it = _glyphs.find(index);
    if (it == _glyphs.end()) {
        if (!loadGlyph(index)) {
            return nullptr;
        }
        const FT_GlyphSlot slot = _face->glyph;
        Glyph glyph;
        // Kept in 1/64 pixel: 640 is an advance of 10 pixels.
        glyph.advance = static_cast<int>(slot->advance.x);
        // FreeType sets the box its rasteriser would fill; a glyph without one (a space)
        // falls back to the outline's metrics, which are then empty too.
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        if (glyph.left == 0 && glyph.top == 0 && glyph.width == 0 && glyph.rows == 0) {
            const FT_Glyph_Metrics& m = slot->metrics;
            // The left edge rounds down and the right edge up: a bearing of 70 and a width of 300
            // span pixels 1 to 6, a width of 5.
            const int minX = floorPixels(m.horiBearingX);
            const int maxX = ceilPixels(m.horiBearingX + m.width);
            const int maxY = floorPixels(m.horiBearingY);
            glyph.left = minX;
            glyph.top = maxY;
            glyph.width = maxX - minX;
            glyph.rows = ceilPixels(m.height);
        }
        it = _glyphs.emplace(index, glyph).first;
    }
    return &it->second;
}

int FontFace::kerning(unsigned left, unsigned right) const
{
    // Index 0 is the font's missing-glyph picture, which takes no kerning.
    if (!FT_HAS_KERNING(_face) || left == 0 || right == 0) {
        return 0;
    }
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(_face, left, right, FT_KERNING_UNSCALED, &delta) != 0 || delta.x == 0) {
        return 0;
    }
    // Adding 32768 rounds to the nearest 1/64 pixel: with the factor 83886, -50 font units give
    // -64, one pixel to the left.
    return static_cast<int>((static_cast<int64_t>(delta.x) * _kerningScale + 32768) >> 16);
}

const FontFace::Bitmap* FontFace::bitmap(unsigned index, int outline)
{
    outline = std::max(outline, 0);
    // The outline fills the high 32 bits and the glyph index the low ones, so a glyph's plain and
    // stroked pictures never share an entry.
    const uint64_t key = (static_cast<uint64_t>(outline) << 32) | index;
    auto it = _bitmaps.find(key);
    if (it != _bitmaps.end()) {
        return it->second.get();
    }
    std::unique_ptr<Bitmap> rendered = render(index, outline);
    if (!rendered) {
        return nullptr;
    }
    // A full cache is emptied whole, which destroys the bitmaps behind pointers returned earlier.
    // Callers must be done with a pointer before asking for another bitmap.
    if (_bitmaps.size() >= kMaxBitmaps) {
        _bitmaps.clear();
    }
    return _bitmaps.emplace(key, std::move(rendered)).first->second.get();
}

bool FontFace::loadGlyph(unsigned index)
{
    return FT_Load_Glyph(_face, index, kLoadFlags) == 0;
}

std::unique_ptr<FontFace::Bitmap> FontFace::render(unsigned index, int outline)
{
    if (!loadGlyph(index)) {
        return nullptr;
    }
    const FT_GlyphSlot slot = _face->glyph;
    auto out = std::make_unique<Bitmap>();
    const FT_Bitmap* source = nullptr;
    FT_Glyph glyph = nullptr;
    if ((outline > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) || slot->format == FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Get_Glyph(slot, &glyph) != 0) {
            return nullptr;
        }
        if (outline > 0) {
            // The hinted outline stroked on both sides with round caps and joins; the
            // stroke replaces the glyph, so the picture is the outline's whole area.
            FT_Stroker stroker = nullptr;
            if (FT_Stroker_New(slot->library, &stroker) != 0) {
                FT_Done_Glyph(glyph);
                return nullptr;
            }
            // The radius is in 1/64 pixel and reaches to both sides of the edge: outline 2 is
            // passed as 128 and draws a band 4 pixels wide.
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outline) * 64, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph_Stroke(&glyph, stroker, 1);
            FT_Stroker_Done(stroker);
        }
        // The last argument frees the old glyph once the bitmap replaces it. On failure the old
        // one is still in place, so it must be released here.
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            FT_Done_Glyph(glyph);
            return nullptr;
        }
        const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        source = &bitmapGlyph->bitmap;
        out->left = bitmapGlyph->left;
        out->top = bitmapGlyph->top;
    } else {
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return nullptr;
        }
        source = &slot->bitmap;
        out->left = slot->bitmap_left;
        out->top = slot->bitmap_top;
    }
    out->width = static_cast<int>(source->width);
    // A bitmap without width gets no rows either, so the copy loop is skipped and the coverage
    // stays empty.
    out->rows = out->width == 0 ? 0 : static_cast<int>(source->rows);
    out->coverage.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->rows));
    for (int y = 0; y < out->rows; ++y) {
        // The pitch is the source's bytes per row, which packing or padding can make different
        // from the width, while the coverage has exactly one byte per pixel.
        const unsigned char* row = source->buffer + static_cast<ptrdiff_t>(y) * source->pitch;
        uint8_t* to = out->coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(out->width);
        if (source->pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(row, row + out->width, to);
            continue;
        }
        for (int x = 0; x < out->width; ++x) {
            to[x] = greyOf(*source, row, static_cast<unsigned>(x));
        }
    }
    // On the glyph path the source points into this object, so it can go only after the rows are
    // copied. On the slot path it is null.
    if (glyph) {
        FT_Done_Glyph(glyph);
    }
    return out;
}

} // namespace engine
