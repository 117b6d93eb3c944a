// One TrueType face at one pixel size, read by FreeType from a font file's bytes in
// memory (the bytes are shared by every size of the file and held while the face
// lives). It knows the font's line metrics, each glyph's hinted advance and box, the
// kerning of a pair of glyphs, and renders glyphs, plain or stroked by an outline, into
// 8-bit coverage bitmaps that it keeps for the next label. Faces are made by the font
// cache and shared by the labels that use them. `open` gives null and the reason when
// FreeType cannot read the bytes; a glyph FreeType cannot load or render is null.
// Main thread only: the glyph store is not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace engine {

class FontFace {
public:
    using Bytes = std::vector<unsigned char>;

    // A glyph as laid out: its hinted advance (in 1/64 pixel) and the box of its plain
    // picture in whole pixels, `left` from the pen and `top` above the baseline.
    struct Glyph {
        int advance = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
    };
    // A rendered glyph: `width` x `rows` coverage bytes, row after row, placed like a Glyph.
    struct Bitmap {
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        std::vector<uint8_t> coverage;
    };

    // The face of `bytes` at `pixelSize` pixels to the em; null (and `*error` says why)
    // when FreeType cannot read it.
    static std::shared_ptr<FontFace> open(std::shared_ptr<const Bytes> bytes, int pixelSize,
                                          std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int pixelSize() const { return _pixelSize; }
    // Whole pixels: the ascender and descender rounded up, the box from one to the
    // other, and the distance between baselines the font asks for.
    int ascent() const { return _ascent; }
    int descent() const { return _descent; }
    int height() const { return _height; }
    int lineSkip() const { return _lineSkip; }

    // The glyph the font maps `codePoint` to; 0 (the font's missing-glyph box) when none.
    unsigned glyphIndex(char32_t codePoint) const;
    const Glyph* glyph(unsigned index);
    // The font's kerning between two neighbours, in 1/64 pixel (0 when it has none).
    int kerning(unsigned left, unsigned right) const;
    // The glyph's picture, stroked `outline` pixels wide when `outline` > 0.
    const Bitmap* bitmap(unsigned index, int outline);

    // Rendered glyphs kept per face before the store starts over (a Korean label set
    // uses a few hundred).
    static constexpr size_t kMaxBitmaps = 4096;

private:
    FontFace(std::shared_ptr<const Bytes> bytes, FT_Face face, int pixelSize);
    bool loadGlyph(unsigned index);
    std::unique_ptr<Bitmap> render(unsigned index, int outline);

    std::shared_ptr<const Bytes> _bytes; // FreeType reads the face from these
    FT_Face _face;
    int _pixelSize;
    int _ascent = 0;
    int _descent = 0;
    int _height = 0;
    int _lineSkip = 0;
    int64_t _kerningScale = 0; // font units to 1/64 pixel, in 16.16
    std::unordered_map<unsigned, Glyph> _glyphs;
    std::unordered_map<uint64_t, std::unique_ptr<Bitmap>> _bitmaps; // by outline and glyph
};

} // namespace engine
