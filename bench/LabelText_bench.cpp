// Label pictures rendered on the CPU, ours (FreeType through TextLayout) against the
// way they were made before, with SDL2_ttf, in one run. `SdlTtfLabel` below is that
// earlier renderer kept as the yardstick: each line (or each glyph, with letter
// spacing) rendered blended in white, blitted onto a transparent canvas, the outline
// drawn the same way with the font's outline set, the shadow a box blur of what was
// drawn.
//
// BM_LabelPicturesAsBefore renders a table of labels (Korean and English, wrapped or
// not, outlined, spaced, shadowed) both ways and counts the pixels that differ
// (differing_pixels, largest_difference: both 0 when the pictures are the same; the
// run fails otherwise). BM_KoreanLabel20Lines/* renders one label of 20 Korean lines,
// plain and outlined, again and again. Target: ours no slower than SDL2_ttf.
#include "engine/base/FileUtils.h"
#include "engine/render/LabelTextureCache.h"
#include "engine/scene/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Both font names are relative to the asset folder: fontOf puts assetFolder() in front, while
// Label gets the bare name.
constexpr const char* kFont = "common/font/wesoka.ttf";
constexpr const char* kCopyrightFont = "BMHANNA_11YRS_TTF.ttf";

// build/bench/engine_bench -> build/assets/
std::string assetFolder()
{
    // The error_code overload returns an empty path on failure instead of throwing, and the result
    // then becomes "../assets/", relative to the working directory.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // lexically_normal folds "bench/.." by text alone. The closing slash is needed because fontOf
    // appends the file name directly.
    return (program.parent_path() / ".." / "assets").lexically_normal().string() + "/";
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The earlier renderer, on SDL2_ttf.
class SdlTtfLabel {
public:
    SdlTtfLabel()
    {
        if (!TTF_WasInit()) {
            TTF_Init();
        }
    }
    ~SdlTtfLabel()
    {
        for (auto& font : _fonts) {
            TTF_CloseFont(font.second);
        }
    }

    // A null outline or blurred surface means the label has none. compare relies on this, since a
    // picture present on one side only counts as a difference.
    struct Pictures {
        SurfacePtr glyphs;
        SurfacePtr outline;
        SurfacePtr blurred;
    };

    // Line breaks, origins and content size are all read from the label itself, so a difference
    // between the two renderers comes from drawing the pixels, not from laying out the text.
    Pictures render(const Label* label)
    {
        Pictures out;
        const TTFConfig& config = label->getTTFConfig();
        TTF_Font* font = fontOf(config.fontFilePath, static_cast<int>(std::lround(config.fontSize)));
        const int outline = label->getOutlineSize();
        const int blur = label->isShadowEnabled() ? label->getShadowBlurRadius() : 0;
        // Room on every side for the outline and the spread of the blur, plus two pixels: outline
        // 2 and blur 3 give 7, so the canvas is 14 wider and taller than the content. compare
        // needs equal sizes, so the padding must agree with what LabelTextureCache::rasterise
        // uses.
        const int pad = outline + blur + 2;
        const int contentWidth = static_cast<int>(std::ceil(label->getContentSize().width));
        const int contentHeight = static_cast<int>(std::ceil(label->getContentSize().height));
        const int width = contentWidth + 2 * pad;
        const int height = contentHeight + 2 * pad;
        out.glyphs = blankCanvas(width, height);
        if (outline > 0) {
            out.outline = blankCanvas(width, height);
        }
        // One line's pieces and its top left corner on the canvas, worked out once and drawn by
        // both the glyph and the outline pass.
        struct Placed {
            std::vector<Piece> pieces;
            int x;
            int y;
        };
        std::vector<Placed> placed;
        for (const Label::Line& line : label->getLines()) {
            if (line.text.empty()) {
                continue;
            }
            // Label coordinates go up from the bottom and canvas rows go down from the top, so the
            // line's top edge is flipped below. With content height 40, pad 2, origin.y 20 and
            // line height 20, top is 40 and the row is 40 + 2 - 40 = 2, just inside the padding.
            const float top = line.origin.y + label->getLineHeight();
            placed.push_back(
                Placed{piecesOf(font, line.text, label->getAdditionalKerning()),
                       static_cast<int>(std::lround(line.origin.x)) + pad,
                       static_cast<int>(std::lround(static_cast<float>(contentHeight + pad) - top))});
        }
        for (const Placed& line : placed) {
            drawPieces(font, line.pieces, out.glyphs.get(), line.x, line.y);
        }
        if (out.outline) {
            // An outlined rendering is larger by the outline on each side, so it is drawn that
            // much further left and up to stay centred on its glyphs. The piece offsets were
            // measured earlier, with the outline at 0.
            TTF_SetFontOutline(font, outline);
            for (const Placed& line : placed) {
                drawPieces(font, line.pieces, out.outline.get(), line.x - outline, line.y - outline);
            }
            // The font stays in _fonts and is shared by later calls, so without this reset the
            // next label of the same file and size would get outlined glyphs.
            TTF_SetFontOutline(font, 0);
        }
        if (blur > 0) {
            // The shadow follows the widest shape drawn. It is blurred in a duplicate because
            // blurAlpha works in place and the source is still to be compared.
            SDL_Surface* source = out.outline ? out.outline.get() : out.glyphs.get();
            out.blurred = SurfacePtr(SDL_DuplicateSurface(source));
            blurAlpha(out.blurred.get(), blur);
        }
        return out;
    }

private:
    struct Piece {
        std::string text;
        int x = 0;
    };

    TTF_Font* fontOf(const std::string& file, int size)
    {
        // The reference lets the opened font be stored straight into the map, which owns it until
        // the destructor. A failed open leaves a null entry, so the next call tries again.
        TTF_Font*& font = _fonts[{file, size}];
        if (!font) {
            font = TTF_OpenFont((assetFolder() + file).c_str(), size);
        }
        return font;
    }

    static SurfacePtr blankCanvas(int width, int height)
    {
        SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
        // Transparent white rather than transparent black: blending white onto white keeps the
        // colour constant, so only alpha carries the coverage.
        SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, 255, 255, 255, 0));
        return canvas;
    }

    // Without spacing the whole line is one piece and SDL2_ttf places its glyphs. With spacing
    // each code point becomes a piece with its own offset.
    static std::vector<Piece> piecesOf(TTF_Font* font, const std::string& text, float kerning)
    {
        if (kerning == 0.0f) {
            return {Piece{text, 0}};
        }
        std::vector<Piece> pieces;
        int glyph = 0;
        for (size_t pos = 0; pos < text.size(); ++glyph) {
            size_t end = pos + 1;
            // UTF-8 continuation bytes have the form 10xxxxxx. "한" is ED 95 9C, so end moves from
            // pos + 1 to pos + 3 and the character stays whole.
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                ++end;
            }
            int before = 0;
            int h = 0;
            if (pos > 0) {
                // Measuring the whole prefix, rather than adding up single glyphs, keeps the
                // font's own kerning between the earlier characters. For the third glyph, a prefix
                // of 30 pixels and a spacing of -1 give an offset of 30 - 2 = 28.
                TTF_SizeUTF8(font, text.substr(0, pos).c_str(), &before, &h);
            }
            pieces.push_back(
                Piece{text.substr(pos, end - pos),
                      static_cast<int>(std::lround(before + kerning * static_cast<float>(glyph)))});
            pos = end;
        }
        return pieces;
    }

    static void drawPieces(TTF_Font* font, const std::vector<Piece>& pieces, SDL_Surface* canvas, int x,
                           int y)
    {
        for (const Piece& piece : pieces) {
            // A lone space has nothing to draw, and its width is already in the offsets of the
            // pieces after it.
            if (piece.text == " ") {
                continue;
            }
            SurfacePtr rendered(
                TTF_RenderUTF8_Blended(font, piece.text.c_str(), SDL_Color{255, 255, 255, 255}));
            if (!rendered) {
                return;
            }
            SDL_Rect place{x + piece.x, y, rendered->w, rendered->h};
            // Pieces can overlap through negative spacing or outlines. Blending lets them add up,
            // where a plain copy would let one piece's transparent box wipe out its neighbour's
            // edge.
            SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_BLEND);
            SDL_BlitSurface(rendered.get(), nullptr, canvas, &place);
        }
    }

    // Averages alpha along the rows, then along the columns of that result. A running sum makes
    // the cost per pixel independent of the radius.
    static void blurAlpha(SDL_Surface* surface, int radius)
    {
        const int w = surface->w;
        const int h = surface->h;
        auto* pixels = static_cast<uint8_t*>(surface->pixels);
        const int pitch = surface->pitch;
        std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
        const int span = 2 * radius + 1;
        const auto pass = [&](int count, int length, auto at) {
            for (int i = 0; i < count; ++i) {
                for (int j = 0; j < length; ++j) {
                    // The line is copied first because the results overwrite the pixels while the
                    // sum still needs their old values.
                    line[static_cast<size_t>(j)] = *at(i, j);
                }
                int sum = 0;
                for (int j = -radius; j <= radius; ++j) {
                    sum += (j >= 0 && j < length) ? line[static_cast<size_t>(j)] : 0;
                }
                for (int j = 0; j < length; ++j) {
                    *at(i, j) = static_cast<uint8_t>(sum / span);
                    // Slides the window on to pixel j + 1: at j = 3 with radius 1, pixel 2 leaves
                    // and pixel 5 enters.
                    const int out = j - radius;
                    const int in = j + radius + 1;
                    sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
                    sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
                }
            }
        };
        // Each accessor returns the address of an alpha byte, the fourth of a pixel in RGBA32.
        // Rows are stepped by pitch, which may exceed four bytes times the width.
        pass(h, w, [&](int row, int col) { return pixels + row * pitch + col * 4 + 3; });
        pass(w, h, [&](int col, int row) { return pixels + row * pitch + col * 4 + 3; });
    }

    std::map<std::pair<std::string, int>, TTF_Font*> _fonts;
};

// Zero switches a feature off: no wrap width, no outline, no extra spacing, no shadow.
struct LabelCase {
    const char* text;
    const char* font;
    float size;
    float wrap;
    int outline;
    float spacing;
    int blur;
};

const LabelCase kCases[] = {
    {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요", kFont, 30, 0, 0, 0, 0},
    {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요", kFont, 30, 250, 0, 0, 0},
    {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요", kFont, 25, 300, 2, 0, 3},
    {"최신 버전으로 업데이트가 필요해요.", kFont, 36, 0, 0, 0, 0},
    {"Update the app to the latest version.", kFont, 25, 300, 0, 0, 0},
    {"AVATAR To Ty WAVE Yo LT P. F, \"quoted\" 'x'", kFont, 32, 0, 0, 0, 0},
    {"AVATAR To Ty WAVE Yo LT P. F, \"quoted\" 'x'", kFont, 17, 0, 1, 0, 0},
    {"가나다라마바사아자차카타파하", kFont, 30, 100, 0, 0, 0},
    {"동화 나라\n\n아기 곰 이야기 (c) 2024\nAll rights reserved.", kCopyrightFont, 15, 0, 1, -1, 0},
    {"동화 나라 아기 곰 이야기 All rights reserved. 1234567890", kCopyrightFont, 15, 200, 1, -1, 2},
    {"Wide   spaces   and   gaps", kFont, 40, 0, 3, 2, 0},
    {"한", kFont, 8, 0, 0, 0, 0},
    {"큰 글씨 Big", kFont, 120, 0, 4, 0, 0},
};

Label* makeLabel(const LabelCase& c)
{
    Label* label =
        Label::createWithTTF(TTFConfig(c.font, c.size, c.outline), c.text, TextHAlignment::CENTER, c.wrap);
    if (label) {
        label->setAdditionalKerning(c.spacing);
        if (c.blur > 0) {
            // SdlTtfLabel reads only the blur radius; the shadow's colour and offset play no part
            // in its pictures.
            label->enableShadow(Color4B::BLACK, Size(2, -2), c.blur);
        }
    }
    return label;
}

// Largest difference and count of differing pixels between a canvas and a surface's alpha.
void compare(const TextCanvas* ours, SDL_Surface* before, int* differing, int* largest)
{
    // Two missing pictures agree. A missing or wrongly sized one adds 1048576 to the count but
    // leaves largest alone, so a huge count beside a small largest difference points to this case.
    if (!ours || !before) {
        if (ours || before) {
            *differing += 1 << 20; // one has a picture the other lacks
        }
        return;
    }
    if (ours->width() != before->w || ours->height() != before->h) {
        *differing += 1 << 20;
        return;
    }
    const auto* pixels = static_cast<const uint8_t*>(before->pixels);
    for (int y = 0; y < before->h; ++y) {
        for (int x = 0; x < before->w; ++x) {
            const int d = std::abs(int(ours->at(x, y)) - int(pixels[y * before->pitch + x * 4 + 3]));
            *differing += d != 0;
            *largest = std::max(*largest, d);
        }
    }
}

void setUp()
{
    FileUtils::getInstance()->setSearchPaths({assetFolder()});
}

void BM_LabelPicturesAsBefore(benchmark::State& state)
{
    setUp();
    SdlTtfLabel before;
    int differing = 0;
    int largest = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counters describe the last pass and not a sum.
        differing = 0;
        largest = 0;
        for (const LabelCase& c : kCases) {
            Label* label = makeLabel(c);
            if (!label) {
                state.SkipWithError("a label font is missing from the asset pack");
                return;
            }
            const auto ours = LabelTextureCache::rasterise(label);
            const SdlTtfLabel::Pictures old = before.render(label);
            compare(ours ? &ours->glyphs : nullptr, old.glyphs.get(), &differing, &largest);
            compare(ours ? ours->outline.get() : nullptr, old.outline.get(), &differing, &largest);
            compare(ours ? ours->blurred.get() : nullptr, old.blurred.get(), &differing, &largest);
        }
    }
    state.counters["labels"] = static_cast<double>(std::size(kCases));
    state.counters["differing_pixels"] = differing;
    state.counters["largest_difference"] = largest;
    if (differing != 0) {
        state.SkipWithError("label pictures differ from SDL2_ttf's");
    }
}
// One iteration is enough, as this is a check of the pixels more than a timing.
BENCHMARK(BM_LabelPicturesAsBefore)->Iterations(1)->Unit(benchmark::kMillisecond);

// Twenty lines of Korean narration, one label, centred.
Label* koreanStory(int outline)
{
    const char* const sentences[] = {"아기 곰이 아침에 일어나요", "창문을 열고 인사해요",
                                     "세수를 하고 이를 닦아요", "맛있는 밥을 먹어요", "화장실에 다녀와요"};
    std::string text;
    for (int i = 0; i < 20; ++i) {
        // The number makes every line different although five sentences repeat: i = 7 gives the
        // third sentence followed by 8.
        text += (i ? "\n" : "") + std::string(sentences[i % 5]) + " " + std::to_string(i + 1);
    }
    Label* label = Label::createWithTTF(TTFConfig(kFont, 28, outline), text, TextHAlignment::CENTER);
    // The label joins no scene, so this reference keeps it alive through the timed loop. The
    // caller must release it.
    label->retain();
    return label;
}

void BM_KoreanLabel20Lines_SdlTtf(benchmark::State& state)
{
    setUp();
    // The font is opened by the first render inside the timed loop and reused from _fonts
    // afterwards.
    SdlTtfLabel before;
    Label* label = koreanStory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(before.render(label));
    }
    label->release();
}
// The argument is the outline size. The FreeType benchmark takes the same values and the same
// label, so the results pair up.
BENCHMARK(BM_KoreanLabel20Lines_SdlTtf)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_KoreanLabel20Lines_FreeType(benchmark::State& state)
{
    setUp();
    Label* label = koreanStory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LabelTextureCache::rasterise(label));
    }
    label->release();
}
BENCHMARK(BM_KoreanLabel20Lines_FreeType)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
