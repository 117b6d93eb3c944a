#include "GamePictures.h"

#include "JigsawCut.h"
#include "PaintKit.h"
#include "SketchDots.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace assetgen {

using namespace paint;

namespace {
// The figure the sketch game's dots lie on: round blobs around each dot, joined to their
// neighbours, coloured in the picture and outlined in its sketch.
// Just over half the grid's diagonal, so the figure has no holes between four dots.
constexpr float kFigureRadius = 42.0f;

bool onFigure(float x, float y)
{
    for (const PointF& d : SketchDots::dots()) {
        if (std::hypot(x - d.x, y - d.y) <= kFigureRadius) {
            return true;
        }
    }
    return false;
}

void paintFigure(Canvas& c)
{
    c.fillWhere(onFigure, {236, 140, 60, 255});
    c.fillWhere([](float x, float y) { return onFigure(x, y) && !onFigure(x + 6, y) && onFigure(x - 6, y); },
                {200, 100, 40, 255});
}

// The sketch of the figure: its outline, and a line from each dot to its neighbours,
// so that every dot lies under a drawn line.
void sketchFigure(Canvas& c, Rgba ink)
{
    c.fillWhere(
        [](float x, float y) {
            return onFigure(x, y) &&
                   (!onFigure(x + 3, y) || !onFigure(x - 3, y) || !onFigure(x, y + 3) || !onFigure(x, y - 3));
        },
        ink);
    const std::vector<PointF>& dots = SketchDots::dots();
    for (size_t i = 0; i < dots.size(); ++i) {
        for (size_t k = i + 1; k < dots.size(); ++k) {
            if (SketchDots::neighbours(dots[i], dots[k])) {
                c.drawLine(dots[i].x, dots[i].y, dots[k].x, dots[k].y, 2, ink);
            }
        }
        c.fillCircle(dots[i].x, dots[i].y, 4, ink);
    }
}

// A round button with a pictogram of what it does, so that a person can tell a button's
// state and job at a glance; the file name stays, small, under the pictogram.
enum class Pictogram { Speaker, Muted, Home, Play, Cog, Close };

void drawPictogram(Canvas& c, Pictogram p, float cx, float cy, float s, Rgba ink)
{
    const float t = std::max(2.0f, s * 0.12f);
    switch (p) {
    case Pictogram::Speaker:
    case Pictogram::Muted:
        c.fillRect(cx - s * 0.55f, cy - s * 0.2f, s * 0.25f, s * 0.4f, ink);
        c.fillPolygon({{cx - s * 0.32f, cy - s * 0.2f},
                       {cx + s * 0.05f, cy - s * 0.5f},
                       {cx + s * 0.05f, cy + s * 0.5f},
                       {cx - s * 0.32f, cy + s * 0.2f}},
                      ink);
        if (p == Pictogram::Speaker) {
            // Two sound waves.
            for (int i = 1; i <= 2; ++i) {
                const float r = s * 0.22f * i;
                for (int k = -3; k < 3; ++k) {
                    const float a0 = k * 0.25f;
                    const float a1 = a0 + 0.25f;
                    c.drawLine(cx + 0.1f * s + r * std::cos(a0), cy + r * std::sin(a0),
                               cx + 0.1f * s + r * std::cos(a1), cy + r * std::sin(a1), t * 0.8f, ink);
                }
            }
        } else {
            const Rgba cross = {200, 30, 30, 255};
            c.drawLine(cx + s * 0.18f, cy - s * 0.22f, cx + s * 0.6f, cy + s * 0.22f, t, cross);
            c.drawLine(cx + s * 0.18f, cy + s * 0.22f, cx + s * 0.6f, cy - s * 0.22f, t, cross);
        }
        break;
    case Pictogram::Home:
        c.fillPolygon(
            {{cx, cy - s * 0.55f}, {cx + s * 0.55f, cy - s * 0.05f}, {cx - s * 0.55f, cy - s * 0.05f}}, ink);
        c.fillRect(cx - s * 0.38f, cy - s * 0.08f, s * 0.76f, s * 0.55f, ink);
        break;
    case Pictogram::Play:
        c.fillPolygon(
            {{cx - s * 0.3f, cy - s * 0.45f}, {cx + s * 0.45f, cy}, {cx - s * 0.3f, cy + s * 0.45f}}, ink);
        break;
    case Pictogram::Cog:
        for (int i = 0; i < 8; ++i) {
            const float a = i * kPi / 4;
            c.drawLine(cx, cy, cx + s * 0.5f * std::cos(a), cy + s * 0.5f * std::sin(a), s * 0.2f, ink);
        }
        c.fillCircle(cx, cy, s * 0.36f, ink);
        c.eraseCircle(cx, cy, s * 0.15f);
        break;
    case Pictogram::Close:
        c.drawLine(cx - s * 0.4f, cy - s * 0.4f, cx + s * 0.4f, cy + s * 0.4f, t * 1.3f, ink);
        c.drawLine(cx - s * 0.4f, cy + s * 0.4f, cx + s * 0.4f, cy - s * 0.4f, t * 1.3f, ink);
        break;
    }
}

void paintPictogramIcon(Canvas& c, const std::string& name, Rgba base, Pictogram p)
{
    const float w = static_cast<float>(c.width());
    const float h = static_cast<float>(c.height());
    const float r = std::min(w, h) / 2 - 1;
    c.fillCircle(w / 2, h / 2, r, base);
    c.strokeCircle(w / 2, h / 2, r, std::max(2.0f, r * 0.08f), scaled(base, 0.6f));
    const Rgba ink = textOn(base);
    drawPictogram(c, p, w / 2, h * 0.44f, r * 0.9f, ink);
    c.drawText(labelOf(name), w / 2, h * 0.83f, std::max(7, static_cast<int>(r * 0.22f)), ink,
               static_cast<int>(r * 1.6f));
}

// A picture that stands over something the child must see (the face): only its edge
// and its name in a corner, the middle see-through.
void paintFrame(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.18f;
    c.strokeRoundRect(0, 0, w, h, r, std::max(3.0f, std::min(w, h) * 0.05f), scaled(base, 0.7f));
    cornerTag(c, name, r, std::max(3.0f, std::min(w, h) * 0.05f) + 2, w * 0.4f, scaled(base, 0.5f));
}

// Water over a face: a see-through sheen with drops, no features of its own.
void paintWet(Canvas& c, const std::string& name, Rgba)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    const Rgba water = {120, 180, 255, 90};
    c.fillEllipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, water);
    for (int i = 0; i < 9; ++i) {
        const float x = w * (0.2f + 0.6f * static_cast<float>((i * 37) % 9) / 8.0f);
        const float y = h * (0.2f + 0.6f * static_cast<float>((i * 53) % 9) / 8.0f);
        c.fillCircle(x, y, std::min(w, h) * 0.03f, {200, 230, 255, 200});
    }
    cornerTag(c, name, w * 0.3f, h - kTagSize * 2.2f, w * 0.4f, {40, 70, 120, 255});
}

// The flush lever: an arm turned about the point the game turns it about (its anchor,
// 0.73 of its width and 0.52 of its height from the lower left), with a knob on the
// end of its longer arm, where a child takes it.
constexpr float kLeverPivotX = 0.73f;
constexpr float kLeverPivotY = 0.52f;

void paintLever(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    const float px = w * kLeverPivotX;
    const float py = h * (1 - kLeverPivotY);
    const float arm = h * 0.3f;
    c.fillRoundRect(2, py - arm / 2, w - 4, arm, arm / 2, base);
    c.fillCircle(arm, py, std::min(h / 2 - 1, arm * 1.2f), scaled(base, 0.8f));
    c.fillCircle(px, py, h * 0.3f, scaled(base, 0.45f));
    c.fillCircle(px, py, h * 0.1f, kWhite);
    cornerTag(c, name, w * 0.15f, 1, w * 0.45f, kInk);
}

// The jigsaw's lines are drawn this far either side of where two pieces meet.
constexpr float kCutLine = 1.5f;

// Whether a point lies within `reach` of a place where the piece under it changes.
bool nearCut(float x, float y, float reach)
{
    const int here = JigsawCut::pieceAt(x, y);
    constexpr float kDiagonal = 0.7071f;
    const float offsets[8][2] = {{1, 0},
                                 {-1, 0},
                                 {0, 1},
                                 {0, -1},
                                 {kDiagonal, kDiagonal},
                                 {-kDiagonal, kDiagonal},
                                 {kDiagonal, -kDiagonal},
                                 {-kDiagonal, -kDiagonal}};
    for (const auto& o : offsets) {
        if (JigsawCut::pieceAt(x + o[0] * reach, y + o[1] * reach) != here) {
            return true;
        }
    }
    return false;
}

// The board: every line where the picture is cut, the picture's edge included, so
// that each piece, once placed, fills exactly one outlined place.
void paintOutline(Canvas& c, const std::string& name, Rgba base)
{
    const float sx = JigsawCut::kPictureSide / static_cast<float>(c.width());
    const float sy = JigsawCut::kPictureSide / static_cast<float>(c.height());
    const Rgba ink = scaled(base, 0.5f);
    c.fillWhere([=](float x, float y) { return nearCut(x * sx, y * sy, kCutLine); }, ink);
    c.drawText(labelOf(name), c.width() / 2.0f, c.height() - 14.0f, 12, ink, c.width());
}

// A jigsaw piece frame is drawn over the part of the picture its mask lets through:
// its own cut line, just inside the mask, and its name in the middle of its cell, over
// a see-through middle. Its mask is its part of the picture filled. Both are the
// piece's box, placed on its place.
void paintPieceShape(Canvas& c, const std::string& name, Rgba base, bool mask)
{
    const std::optional<int> piece = JigsawCut::pieceOfFrame(labelOf(name));
    if (!piece) {
        c.fillRoundRect(1, 1, c.width() - 2.0f, c.height() - 2.0f, 22, base);
        return;
    }
    const JigsawCut::Box box = JigsawCut::boxOf(*piece);
    const float sx = box.width / static_cast<float>(c.width());
    const float sy = box.height / static_cast<float>(c.height());
    auto mine = [=](float x, float y) {
        return JigsawCut::pieceAt(box.left + x * sx, box.top + y * sy) == *piece;
    };
    if (mask) {
        c.fillWhere(mine, base);
        return;
    }
    c.fillWhere(
        [=](float x, float y) {
            return mine(x, y) && nearCut(box.left + x * sx, box.top + y * sy, 2 * kCutLine);
        },
        scaled(base, 0.6f));
    constexpr float kCell = JigsawCut::kPictureSide / 3;
    const float cellX = ((*piece - 1) % 3 * kCell + kCell / 2 - box.left) / sx;
    const float cellY = ((*piece - 1) / 3 * kCell + kCell / 2 - box.top) / sy;
    c.fillRoundRect(cellX - 30, cellY - 14, 60, 28, 14, kWhite.withAlpha(150));
    c.drawText(labelOf(name), cellX, cellY, labelSize(c.width(), c.height()), kInk, 120);
}

void paintPiece(Canvas& c, const std::string& name, Rgba base)
{
    paintPieceShape(c, name, base, false);
}

void paintMask(Canvas& c, const std::string& name, Rgba base)
{
    paintPieceShape(c, name, base, true);
}

} // namespace

void paintSketchFigure(Canvas& c)
{
    paintFigure(c);
}
void drawSketchFigure(Canvas& c, Rgba ink)
{
    sketchFigure(c, ink);
}
void paintSoundOn(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Speaker);
}
void paintSoundOff(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Muted);
}
void paintHome(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Home);
}
void paintPlay(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Play);
}
void paintCog(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Cog);
}
void paintClose(Canvas& c, const std::string& n, Rgba b)
{
    paintPictogramIcon(c, n, b, Pictogram::Close);
}
void paintSeeThroughFrame(Canvas& c, const std::string& n, Rgba b)
{
    paintFrame(c, n, b);
}
void paintWetSheen(Canvas& c, const std::string& n, Rgba b)
{
    paintWet(c, n, b);
}
void paintFlushLever(Canvas& c, const std::string& n, Rgba b)
{
    paintLever(c, n, b);
}
void paintJigsawBoard(Canvas& c, const std::string& n, Rgba b)
{
    paintOutline(c, n, b);
}
void paintJigsawPiece(Canvas& c, const std::string& n, Rgba b)
{
    paintPiece(c, n, b);
}
void paintJigsawMask(Canvas& c, const std::string& n, Rgba b)
{
    paintMask(c, n, b);
}

} // namespace assetgen
