#include "PlaceholderPainter.h"

#include "JigsawCut.h"
#include "SketchDots.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265f;
const Rgba kInk = {40, 30, 30, 255};
const Rgba kWhite = {255, 255, 255, 255};

Rgba scaled(Rgba c, float f)
{
    auto s = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

Rgba lighter(Rgba c, float t)
{
    auto l = [t](uint8_t v) { return static_cast<uint8_t>(std::lround(v + (255 - v) * t)); };
    return {l(c.r), l(c.g), l(c.b), c.a};
}

// Dark text on light colours, white text on dark ones.
Rgba textOn(Rgba c)
{
    float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return luma > 140.0f ? kInk : kWhite;
}

std::string labelOf(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

int labelSize(int w, int h)
{
    return std::clamp(std::min(w / 8, h / 5), 9, 18);
}

void label(Canvas& c, const std::string& name, float cx, float cy, Rgba colour)
{
    c.drawText(labelOf(name), cx, cy, labelSize(c.width(), c.height()), colour, c.width() - 4);
}

// The smallest readable name, kept inside a box of the picture: for pictures the game
// writes its own text over or stretches, where a name across the middle would show
// under a label or smeared over a dialog. A name that does not fit the box is left out.
constexpr int kTagSize = 9;

void cornerTag(Canvas& c, const std::string& name, float x, float y, float boxWidth, Rgba colour)
{
    c.drawText(labelOf(name), x + boxWidth / 2, y + kTagSize * 0.7f, kTagSize, colour,
               static_cast<int>(boxWidth));
}

std::vector<PointF> starPoints(float cx, float cy, float outer, float inner, int tips)
{
    std::vector<PointF> pts;
    for (int i = 0; i < tips * 2; ++i) {
        float r = (i % 2 == 0) ? outer : inner;
        float a = -kPi / 2 + i * kPi / tips;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

void paintBackdrop(Canvas& c, const std::string& name, Rgba base)
{
    int w = c.width();
    int h = c.height();
    c.verticalGradient(lighter(base, 0.35f), scaled(base, 0.7f));
    Rgba line = lighter(base, 0.6f).withAlpha(90);
    for (int x = 0; x < w; x += 64) {
        c.fillRect(static_cast<float>(x), 0, 2, static_cast<float>(h), line);
    }
    for (int y = 0; y < h; y += 64) {
        c.fillRect(0, static_cast<float>(y), static_cast<float>(w), 2, line);
    }
    float pw = std::min(w * 0.6f, 520.0f);
    float ph = std::min(h * 0.22f, 110.0f);
    c.fillRoundRect((w - pw) / 2, (h - ph) / 2, pw, ph, 18, kWhite.withAlpha(200));
    c.drawText(labelOf(name), w / 2.0f, h / 2.0f - ph * 0.15f,
               static_cast<int>(std::clamp(ph * 0.35f, 10.0f, 40.0f)), kInk, static_cast<int>(pw) - 16);
    c.drawText(std::to_string(w) + " x " + std::to_string(h), w / 2.0f, h / 2.0f + ph * 0.28f,
               static_cast<int>(std::clamp(ph * 0.2f, 9.0f, 22.0f)), kInk, static_cast<int>(pw) - 16);
}

// A simple drawing (sun, hills, a house) laid out by the size alone, so that a
// picture and its uncoloured sketch of the same size line up.
struct SceneShapes {
    float sunX, sunY, sunR;
    std::vector<PointF> hill1, hill2, house, roof;
};

SceneShapes sceneShapes(int w, int h)
{
    SceneShapes s;
    s.sunX = w * 0.78f;
    s.sunY = h * 0.24f;
    s.sunR = std::min(w, h) * 0.12f;
    s.hill1 = {
        {0, h * 0.75f}, {w * 0.3f, h * 0.5f}, {w * 0.65f, h * 0.8f}, {w * 0.65f, h * 1.0f}, {0, h * 1.0f}};
    s.hill2 = {{w * 0.35f, h * 1.0f}, {w * 0.7f, h * 0.58f}, {w * 1.0f, h * 0.7f}, {w * 1.0f, h * 1.0f}};
    s.house = {{w * 0.18f, h * 0.55f}, {w * 0.4f, h * 0.55f}, {w * 0.4f, h * 0.8f}, {w * 0.18f, h * 0.8f}};
    s.roof = {{w * 0.15f, h * 0.56f}, {w * 0.29f, h * 0.36f}, {w * 0.43f, h * 0.56f}};
    return s;
}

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

void paintScene(Canvas& c, const std::string& name, Rgba base)
{
    int w = c.width();
    int h = c.height();
    SceneShapes s = sceneShapes(w, h);
    c.verticalGradient(lighter(base, 0.55f), lighter(base, 0.2f));
    c.fillCircle(s.sunX, s.sunY, s.sunR, {255, 214, 64, 255});
    // The sketch game's pictures show the figure its dots lie on instead of the
    // landscape, whose lines would lead a child to rub where no dot is.
    if (SketchDots::drawsOn(labelOf(name))) {
        paintFigure(c);
    } else {
        c.fillPolygon(s.hill1, {96, 176, 80, 255});
        c.fillPolygon(s.hill2, {64, 150, 90, 255});
        c.fillPolygon(s.house, {230, 120, 90, 255});
        c.fillPolygon(s.roof, {150, 70, 60, 255});
    }
    c.drawText(labelOf(name), w / 2.0f, h * 0.12f, std::clamp(h / 16, 10, 28), kInk, w - 16);
}

void outline(Canvas& c, const std::vector<PointF>& pts, float t, Rgba ink)
{
    for (size_t i = 0; i < pts.size(); ++i) {
        const PointF& a = pts[i];
        const PointF& b = pts[(i + 1) % pts.size()];
        c.drawLine(a.x, a.y, b.x, b.y, t, ink);
    }
}

void paintSketch(Canvas& c, const std::string& name)
{
    int w = c.width();
    int h = c.height();
    SceneShapes s = sceneShapes(w, h);
    c.fill({248, 246, 240, 255});
    Rgba ink = {70, 70, 70, 255};
    c.strokeCircle(s.sunX, s.sunY, s.sunR, 3, ink);
    if (SketchDots::drawsOn(labelOf(name))) {
        sketchFigure(c, ink);
    } else {
        outline(c, s.hill1, 3, ink);
        outline(c, s.hill2, 3, ink);
        outline(c, s.house, 3, ink);
        outline(c, s.roof, 3, ink);
    }
    c.drawText(labelOf(name), w / 2.0f, h * 0.12f, std::clamp(h / 16, 10, 28), ink, w - 16);
}

void paintPanel(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.08f + 4;
    c.fillRoundRect(0, 0, w, h, r, lighter(base, 0.75f));
    c.strokeRoundRect(0, 0, w, h, r, std::max(3.0f, std::min(w, h) * 0.02f), scaled(base, 0.75f));
    float band = std::clamp(h * 0.12f, 14.0f, 40.0f);
    c.fillRoundRect(w * 0.05f, h * 0.04f, w * 0.9f, band, band / 2, base.withAlpha(160));
    // Popups centre their titles in the band: the name keeps to its left quarter.
    cornerTag(c, name, w * 0.05f + band / 2, h * 0.04f + band / 2 - kTagSize * 0.7f, w * 0.22f, textOn(base));
}

void paintNine(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillRoundRect(0, 0, w, h, std::min(w, h) * 0.25f, lighter(base, 0.7f));
    c.strokeRoundRect(0, 0, w, h, std::min(w, h) * 0.25f, 4, scaled(base, 0.7f));
    // Only the corner slices keep their size when the picture is stretched.
    const float corner = std::min(w, h) / 3;
    cornerTag(c, name, corner * 0.15f, corner * 0.3f, corner * 0.7f, kInk);
}

void paintButton(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2;
    c.fillRoundRect(0, 0, w, h, r, scaled(base, 0.8f));
    c.fillRoundRect(2, 2, w - 4, h - 6, r, base);
    c.fillRoundRect(w * 0.1f, h * 0.12f, w * 0.8f, h * 0.25f, h * 0.12f, kWhite.withAlpha(70));
    // Buttons carry the game's own text in the middle: the name keeps to the bottom edge.
    cornerTag(c, name, w * 0.2f, h - kTagSize * 1.6f - 4, w * 0.6f, textOn(base));
}

void paintIcon(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2 - 1;
    c.fillCircle(w / 2, h / 2, r, base);
    c.strokeCircle(w / 2, h / 2, r, std::max(2.0f, r * 0.08f), scaled(base, 0.6f));
    label(c, name, w / 2, h / 2, textOn(base));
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

template <Pictogram P> void paintPictogram(Canvas& c, const std::string& name, Rgba base)
{
    paintPictogramIcon(c, name, base, P);
}

void paintStar(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.42f;
    c.fillPolygon(starPoints(w / 2, h / 2, r, r * 0.45f, 5), base);
    // Only the star's middle holds text; a label that does not fit there is left off.
    c.drawText(labelOf(name), w / 2, h / 2 + r * 0.1f, labelSize(c.width(), c.height()), kInk,
               static_cast<int>(r * 1.1f));
}

void paintCard(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.08f;
    c.fillRoundRect(0, 0, w, h, r, scaled(base, 0.7f));
    c.fillRoundRect(w * 0.05f, w * 0.05f, w * 0.9f, h - w * 0.1f, r * 0.7f, lighter(base, 0.8f));
    c.fillCircle(w / 2, h * 0.42f, std::min(w, h) * 0.3f, base);
    float s = std::min(w, h) * 0.22f;
    c.fillPolygon(starPoints(w / 2, h * 0.42f, s, s * 0.45f, 5), lighter(base, 0.6f));
    c.drawText(labelOf(name), w / 2, h * 0.85f, std::clamp(static_cast<int>(h / 10), 9, 36), kInk,
               static_cast<int>(w * 0.85f));
}

void paintProp(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.18f;
    c.fillRoundRect(0, 0, w, h, r, base);
    c.strokeRoundRect(0, 0, w, h, r, std::max(2.0f, std::min(w, h) * 0.04f), scaled(base, 0.6f));
    c.drawLine(w * 0.2f, h * 0.2f, w * 0.35f, h * 0.2f, std::max(2.0f, h * 0.03f), lighter(base, 0.6f));
    label(c, name, w / 2, h / 2, textOn(base));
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

void paintBubble(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2 - 1;
    c.fillCircle(w / 2, h / 2, r, lighter(base, 0.7f).withAlpha(170));
    c.strokeCircle(w / 2, h / 2, r, 2, scaled(base, 0.8f));
    c.fillCircle(w * 0.38f, h * 0.35f, r * 0.22f, kWhite.withAlpha(220));
    label(c, name, w / 2, h * 0.62f, kInk);
}

void paintDrop(Canvas& c, const std::string& name, Rgba base)
{
    (void)name; // too small for a readable label
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = w / 2 - 0.5f;
    // Drawn pointing down, as the drops fly nose first.
    c.fillCircle(w / 2, r + 0.5f, r, base);
    c.fillPolygon({{0.5f, r}, {w - 0.5f, r}, {w / 2, h}}, base);
}

void paintArrow(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillPolygon({{w / 2, 0},
                   {w, h * 0.45f},
                   {w * 0.68f, h * 0.45f},
                   {w * 0.68f, h},
                   {w * 0.32f, h},
                   {w * 0.32f, h * 0.45f},
                   {0, h * 0.45f}},
                  base);
    label(c, name, w / 2, h * 0.72f, textOn(base));
}

// A gauge frame's outline is this thick; its bar, the same size as the frame and laid
// over it, fills only what lies inside, so a full gauge still shows its frame.
constexpr float kFrameLine = 3.0f;

void paintBar(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    const float in = kFrameLine + 1;
    c.fillRoundRect(in, in, w - 2 * in, h - 2 * in, (h - 2 * in) / 2, base);
    c.fillRoundRect(in + 3, in + 2, w - 2 * in - 6, (h - 2 * in) * 0.35f, h * 0.2f, kWhite.withAlpha(80));
    // Bars carry the game's row texts (the consent rows): the name keeps to the right end.
    cornerTag(c, name, w * 0.78f, h - kTagSize * 1.6f - 2, w * 0.2f, textOn(base));
}

void paintFrameBar(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillRoundRect(0, 0, w, h, h / 2, lighter(base, 0.8f).withAlpha(220));
    c.strokeRoundRect(0, 0, w, h, h / 2, kFrameLine, scaled(base, 0.6f));
    cornerTag(c, name, w * 0.78f, h - kTagSize * 1.6f - 2, w * 0.2f, kInk);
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

void paintLight(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2;
    Rgba ray = lighter(base, 0.5f).withAlpha(150);
    for (int i = 0; i < 12; ++i) {
        float a0 = i * 2 * kPi / 12;
        float a1 = a0 + kPi / 14;
        c.fillPolygon({{w / 2, h / 2},
                       {w / 2 + r * std::cos(a0), h / 2 + r * std::sin(a0)},
                       {w / 2 + r * std::cos(a1), h / 2 + r * std::sin(a1)}},
                      ray);
    }
    c.fillCircle(w / 2, h / 2, r * 0.3f, lighter(base, 0.8f).withAlpha(200));
    label(c, name, w / 2, h / 2, kInk);
}

void paintFace(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2 - 2;
    c.fillCircle(w / 2, h / 2, r, lighter(base, 0.4f).withAlpha(base.a));
    c.fillCircle(w / 2 - r * 0.35f, h / 2 - r * 0.2f, r * 0.1f, kInk);
    c.fillCircle(w / 2 + r * 0.35f, h / 2 - r * 0.2f, r * 0.1f, kInk);
    c.fillEllipse(w / 2, h / 2 + r * 0.35f, r * 0.3f, r * 0.12f, {200, 60, 60, 255});
    label(c, name, w / 2, h / 2 + r * 0.7f, kInk);
}

void paintCheck(Canvas& c, const std::string& name, Rgba base, bool ticked)
{
    (void)name; // a check box is too small for its name
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    if (ticked) {
        c.fillPolygon({{w * 0.1f, h * 0.5f},
                       {w * 0.25f, h * 0.35f},
                       {w * 0.42f, h * 0.55f},
                       {w * 0.8f, h * 0.1f},
                       {w * 0.95f, h * 0.25f},
                       {w * 0.42f, h * 0.85f}},
                      scaled(base, 0.7f));
        return;
    }
    c.fillRoundRect(0, 0, w, h, w * 0.15f, kWhite);
    c.strokeRoundRect(0, 0, w, h, w * 0.15f, 3, scaled(base, 0.6f));
}

// A loading spinner: eight dots with one lit, the lit one chosen by the name.
void paintSpinner(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.36f;
    int lit = static_cast<int>(hashName(name) % 8);
    for (int i = 0; i < 8; ++i) {
        float a = -kPi / 2 + i * kPi / 4;
        c.fillCircle(w / 2 + r * std::cos(a), h / 2 + r * std::sin(a), r * 0.22f,
                     i == lit ? kWhite : base.withAlpha(200));
    }
    label(c, name, w / 2, h / 2, kWhite);
}

void paintLogo(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillRoundRect(0, 0, w, h, h / 2, base.withAlpha(230));
    c.strokeRoundRect(0, 0, w, h, h / 2, 5, kWhite);
    c.drawText(labelOf(name), w / 2, h / 2, static_cast<int>(h * 0.45f), textOn(base),
               static_cast<int>(w) - 20);
}

void paintPlate(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillEllipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, lighter(base, 0.5f));
    c.fillEllipse(w / 2, h / 2, w * 0.36f, h * 0.3f, lighter(base, 0.8f));
    label(c, name, w / 2, h / 2, kInk);
}

void paintFood(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillEllipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, base);
    for (int i = 0; i < 5; ++i) {
        float a = i * 2 * kPi / 5;
        c.fillCircle(w / 2 + w * 0.28f * std::cos(a), h / 2 + h * 0.28f * std::sin(a), std::min(w, h) * 0.06f,
                     lighter(base, 0.5f));
    }
    label(c, name, w / 2, h / 2, textOn(base));
}

// A food with one or two bites taken out of its right side; the name ends in _1 or _2.
void paintBitten(Canvas& c, const std::string& name, Rgba base)
{
    paintFood(c, name, base);
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    size_t dot = name.rfind('.');
    int bites = (dot != std::string::npos && dot > 0 && name[dot - 1] == '2') ? 2 : 1;
    c.eraseCircle(w, h * 0.3f, h * 0.28f);
    if (bites == 2) {
        c.eraseCircle(w, h * 0.75f, h * 0.28f);
    }
}

// A spoon standing upright: the bowl (with the food on it) above, the handle below.
void paintSpoon(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    Rgba metal = {200, 200, 210, 255};
    c.fillRoundRect(w * 0.42f, h * 0.35f, w * 0.16f, h * 0.64f, w * 0.08f, metal);
    c.fillEllipse(w / 2, h * 0.22f, w / 2 - 1, h * 0.21f, metal);
    c.fillEllipse(w / 2, h * 0.2f, w * 0.38f, h * 0.15f, base);
    label(c, name, w / 2, h * 0.62f, kInk);
}

using Painter = void (*)(Canvas&, const std::string&, Rgba);

const std::map<std::string, Painter>& painters()
{
    static const std::map<std::string, Painter> table = {
        {"backdrop", paintBackdrop},
        {"scene", paintScene},
        {"sketch", [](Canvas& c, const std::string& n, Rgba) { paintSketch(c, n); }},
        {"panel", paintPanel},
        {"nine", paintNine},
        {"button", paintButton},
        {"icon", paintIcon},
        {"sound-on", paintPictogram<Pictogram::Speaker>},
        {"sound-off", paintPictogram<Pictogram::Muted>},
        {"home", paintPictogram<Pictogram::Home>},
        {"play", paintPictogram<Pictogram::Play>},
        {"cog", paintPictogram<Pictogram::Cog>},
        {"close", paintPictogram<Pictogram::Close>},
        {"star", paintStar},
        {"card", paintCard},
        {"prop", paintProp},
        {"frame", paintFrame},
        {"lever", paintLever},
        {"wet", paintWet},
        {"bubble", paintBubble},
        {"drop", paintDrop},
        {"arrow", paintArrow},
        {"bar", paintBar},
        {"gaugeframe", paintFrameBar},
        {"outline", paintOutline},
        {"piece", paintPiece},
        {"mask", paintMask},
        {"light", paintLight},
        {"face", paintFace},
        {"check", [](Canvas& c, const std::string& n, Rgba b) { paintCheck(c, n, b, false); }},
        {"tick", [](Canvas& c, const std::string& n, Rgba b) { paintCheck(c, n, b, true); }},
        {"spinner", paintSpinner},
        {"logo", paintLogo},
        {"plate", paintPlate},
        {"food", paintFood},
        {"bitten", paintBitten},
        {"spoon", paintSpoon},
    };
    return table;
}

} // namespace

uint32_t hashName(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 16777619u;
    }
    return h;
}

Rgba PlaceholderPainter::colourOf(const std::string& name)
{
    uint32_t h = hashName(name);
    float hue = static_cast<float>(h % 360);
    float sat = 0.45f + static_cast<float>((h >> 9) % 30) / 100.0f;
    float val = 0.72f + static_cast<float>((h >> 17) % 22) / 100.0f;
    float c = val * sat;
    float x = c * (1 - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1));
    float m = val - c;
    float r = 0;
    float g = 0;
    float b = 0;
    switch (static_cast<int>(hue / 60.0f)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    auto to8 = [m](float v) { return static_cast<uint8_t>(std::lround((v + m) * 255.0f)); };
    return {to8(r), to8(g), to8(b), 255};
}

void PlaceholderPainter::markCorner(Canvas& canvas, int x, int y)
{
    for (int dy = 0; dy < kCornerMarkSize; ++dy) {
        for (int dx = 0; dx < kCornerMarkSize; ++dx) {
            canvas.setPixel(x + dx, y + dy, kCornerMark);
        }
    }
}

bool PlaceholderPainter::knowsLook(const std::string& look)
{
    return painters().count(look) != 0;
}

Canvas PlaceholderPainter::paint(const std::string& name, const std::string& look, int width, int height,
                                 const std::string& colourKey)
{
    Canvas canvas(width, height);
    std::string chosen = look;
    if (chosen.empty()) {
        bool photo = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
        chosen = photo ? "backdrop" : "prop";
    }
    auto it = painters().find(chosen);
    Painter painter = it == painters().end() ? paintProp : it->second;
    painter(canvas, name, colourOf(colourKey.empty() ? name : colourKey));
    return canvas;
}

} // namespace assetgen
