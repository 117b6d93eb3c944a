/*
 * Paints one placeholder picture from a name, a look and a size. A table maps each look word to a
 * painter function; paint() makes the canvas, picks the painter, derives a base colour by hashing
 * the colour key or the name, and runs the painter once. The painters keep no state between calls,
 * so the same arguments choose the same painter and base colour on each run. They lay shapes out
 * as fractions of the canvas and draw back to front, so the order of the calls inside a painter
 * decides what stays visible.
 */
#include "PlaceholderPainter.h"

#include "GamePictures.h"
#include "PaintKit.h"
#include "SketchDots.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace assetgen {

namespace {

using namespace paint;

// Walks once round the centre, switching between the outer and inner radius, so tips = 5 gives ten
// points 36 degrees apart. The points come in outline order, ready for fillPolygon.
std::vector<PointF> starPoints(float cx, float cy, float outer, float inner, int tips)
{
    std::vector<PointF> pts;
    for (int i = 0; i < tips * 2; ++i) {
        float r = (i % 2 == 0) ? outer : inner;
        // Starting at minus a quarter turn puts the first tip straight up, since y grows
        // downwards: i = 0 gives (cx, cy - outer).
        float a = -kPi / 2 + i * kPi / tips;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

// Shows the picture's size as well as its name, so a wrongly sized or stretched background can be
// recognised on screen.
void paintBackdrop(Canvas& c, const std::string& name, Rgba base)
{
    int w = c.width();
    int h = c.height();
    c.verticalGradient(lighter(base, 0.35f), scaled(base, 0.7f));
    Rgba line = lighter(base, 0.6f).withAlpha(90);
    // Lines start at 0 and repeat every 64 pixels whatever the size, so they also serve as a
    // ruler: a picture 200 wide has them at 0, 64, 128 and 192.
    for (int x = 0; x < w; x += 64) {
        c.fillRect(static_cast<float>(x), 0, 2, static_cast<float>(h), line);
    }
    for (int y = 0; y < h; y += 64) {
        c.fillRect(0, static_cast<float>(y), static_cast<float>(w), 2, line);
    }
    // The plate grows with the picture up to a limit. At 1136 x 640 it is min(681.6, 520) = 520
    // wide and min(140.8, 110) = 110 high, and the name below is drawn at size 38 (38.5 cut to a
    // whole number).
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
    // Centre and radius in pixels, with y counted from the top edge.
    float sunX, sunY, sunR;
    std::vector<PointF> hill1, hill2, house, roof;
};

// Both paintScene and paintSketch take their shapes from here; a shape moved in only one of them
// would break the match between picture and sketch. For 800 x 600 the sun lies at (624, 144) with
// radius 72.
SceneShapes sceneShapes(int w, int h)
{
    SceneShapes s;
    s.sunX = w * 0.78f;
    s.sunY = h * 0.24f;
    s.sunR = std::min(w, h) * 0.12f;
    // The last two points run along the bottom edge, which closes the hill into an area that can
    // be filled.
    s.hill1 = {
        {0, h * 0.75f}, {w * 0.3f, h * 0.5f}, {w * 0.65f, h * 0.8f}, {w * 0.65f, h * 1.0f}, {0, h * 1.0f}};
    s.hill2 = {{w * 0.35f, h * 1.0f}, {w * 0.7f, h * 0.58f}, {w * 1.0f, h * 0.7f}, {w * 1.0f, h * 1.0f}};
    s.house = {{w * 0.18f, h * 0.55f}, {w * 0.4f, h * 0.55f}, {w * 0.4f, h * 0.8f}, {w * 0.18f, h * 0.8f}};
    // The roof reaches 3% of the width past each wall, and its base at 0.56 lies just below the
    // house top at 0.55, so no gap shows between them.
    s.roof = {{w * 0.15f, h * 0.56f}, {w * 0.29f, h * 0.36f}, {w * 0.43f, h * 0.56f}};
    return s;
}

// Fills the shared shapes in colour, the house after the hills because it stands in front of them.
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
        paintSketchFigure(c);
    } else {
        c.fillPolygon(s.hill1, {96, 176, 80, 255});
        c.fillPolygon(s.hill2, {64, 150, 90, 255});
        c.fillPolygon(s.house, {230, 120, 90, 255});
        c.fillPolygon(s.roof, {150, 70, 60, 255});
    }
    // Whole-number division, then the limits: a height of 320 gives size 20, 100 gives 6 raised to
    // 10, and 640 gives 40 lowered to 28. paintSketch uses the same size and place, so the two
    // names line up as well.
    c.drawText(labelOf(name), w / 2.0f, h * 0.12f, std::clamp(h / 16, 10, 28), kInk, w - 16);
}

// Draws one line from each point to the next; the remainder in the index joins the last point back
// to the first. An empty list draws nothing, as the loop body never runs.
void outline(Canvas& c, const std::vector<PointF>& pts, float t, Rgba ink)
{
    for (size_t i = 0; i < pts.size(); ++i) {
        const PointF& a = pts[i];
        const PointF& b = pts[(i + 1) % pts.size()];
        c.drawLine(a.x, a.y, b.x, b.y, t, ink);
    }
}

// The line drawing that belongs to paintScene. It takes no base colour, so sketches share one
// paper and ink whatever their names; the table wraps it to fit the common signature.
void paintSketch(Canvas& c, const std::string& name)
{
    int w = c.width();
    int h = c.height();
    SceneShapes s = sceneShapes(w, h);
    c.fill({248, 246, 240, 255});
    Rgba ink = {70, 70, 70, 255};
    c.strokeCircle(s.sunX, s.sunY, s.sunR, 3, ink);
    // This must be the same test as in paintScene, or a picture would show the figure while its
    // sketch shows the landscape.
    if (SketchDots::drawsOn(labelOf(name))) {
        drawSketchFigure(c, ink);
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
    // The added 4 keeps small panels visibly rounded: 400 x 300 gives a radius of 28, 50 x 50
    // gives 8.
    float r = std::min(w, h) * 0.08f + 4;
    c.fillRoundRect(0, 0, w, h, r, lighter(base, 0.75f));
    c.strokeRoundRect(0, 0, w, h, r, std::max(3.0f, std::min(w, h) * 0.02f), scaled(base, 0.75f));
    float band = std::clamp(h * 0.12f, 14.0f, 40.0f);
    // The title band, 12% of the height but held between 14 and 40 pixels, so a panel 300 high
    // gets 36.
    c.fillRoundRect(w * 0.05f, h * 0.04f, w * 0.9f, band, band / 2, base.withAlpha(160));
    // Popups centre their titles in the band: the name keeps to its left quarter.
    cornerTag(c, name, w * 0.05f + band / 2, h * 0.04f + band / 2 - kTagSize * 0.7f, w * 0.22f, textOn(base));
}

// Made for nine-slice stretching: everything but the frame and the small name is one flat colour,
// so the stretched middle shows no distortion.
void paintNine(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    c.fillRoundRect(0, 0, w, h, std::min(w, h) * 0.25f, lighter(base, 0.7f));
    c.strokeRoundRect(0, 0, w, h, std::min(w, h) * 0.25f, 4, scaled(base, 0.7f));
    // Only the corner slices keep their size when the picture is stretched.
    const float corner = std::min(w, h) / 3;
    // The tag's box runs from 0.15 to 0.85 of the corner. In a 90 x 90 picture the corner is 30,
    // so the box spans x 4.5 to 25.5 and stays out of the stretched slices.
    cornerTag(c, name, corner * 0.15f, corner * 0.3f, corner * 0.7f, kInk);
}

void paintButton(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2;
    c.fillRoundRect(0, 0, w, h, r, scaled(base, 0.8f));
    // The face is inset by 2 at the top and sides, and by 4 at the bottom (2 + h - 6 = h - 4), so
    // the darker shape beneath shows as a raised lower edge.
    c.fillRoundRect(2, 2, w - 4, h - 6, r, base);
    c.fillRoundRect(w * 0.1f, h * 0.12f, w * 0.8f, h * 0.25f, h * 0.12f, kWhite.withAlpha(70));
    // Buttons carry the game's own text in the middle: the name keeps to the bottom edge.
    cornerTag(c, name, w * 0.2f, h - kTagSize * 1.6f - 4, w * 0.6f, textOn(base));
}

void paintIcon(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    // One pixel short of half the smaller side, which keeps the disc off the picture's border.
    float r = std::min(w, h) / 2 - 1;
    c.fillCircle(w / 2, h / 2, r, base);
    c.strokeCircle(w / 2, h / 2, r, std::max(2.0f, r * 0.08f), scaled(base, 0.6f));
    label(c, name, w / 2, h / 2, textOn(base));
}

void paintStar(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.42f;
    // The inner radius of 0.45 of the outer gives a plump star, leaving room for the name in the
    // middle.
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
    // The margin is taken from the width on both axes so that it is even all round: a 200 x 300
    // card has a 10 pixel border and a 180 x 280 face.
    c.fillRoundRect(w * 0.05f, w * 0.05f, w * 0.9f, h - w * 0.1f, r * 0.7f, lighter(base, 0.8f));
    c.fillCircle(w / 2, h * 0.42f, std::min(w, h) * 0.3f, base);
    float s = std::min(w, h) * 0.22f;
    c.fillPolygon(starPoints(w / 2, h * 0.42f, s, s * 0.45f, 5), lighter(base, 0.6f));
    c.drawText(labelOf(name), w / 2, h * 0.85f, std::clamp(static_cast<int>(h / 10), 9, 36), kInk,
               static_cast<int>(w * 0.85f));
}

// Also the painter paint() falls back on, both for an unknown look and for an empty one on a name
// that does not end in .jpg.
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

// The body is partly see-through. The name sits below the middle, clear of the highlight at the
// upper left, and is always dark because the body is pale whatever the base colour.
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
    // The triangle's wide end lies close to the circle's widest line, so the two join smoothly. At
    // 10 x 20 the circle is centred at (5, 5) with radius 4.5 and the tip is at (5, 20). The point
    // only shows when the picture is taller than wide.
    c.fillPolygon({{0.5f, r}, {w - 0.5f, r}, {w / 2, h}}, base);
}

// Points up, with its tip on the top edge; other directions need the picture turned. The shaft is
// the middle 36% of the width, and the name sits halfway down it.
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
    // The frame's line plus one pixel of air. A 200 x 40 bar is therefore filled from (4, 4) over
    // 192 x 32. Width and height must both be above 8 for anything to be left to fill.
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
    // The same box as in paintBar, so with the bar laid over the frame the two names fall on one
    // spot.
    cornerTag(c, name, w * 0.78f, h - kTagSize * 1.6f - 2, w * 0.2f, kInk);
}

void paintLight(Canvas& c, const std::string& name, Rgba base)
{
    float w = static_cast<float>(c.width());
    float h = static_cast<float>(c.height());
    float r = std::min(w, h) / 2;
    Rgba ray = lighter(base, 0.5f).withAlpha(150);
    for (int i = 0; i < 12; ++i) {
        float a0 = i * 2 * kPi / 12;
        // Rays start 30 degrees apart and are about 13 degrees wide, leaving gaps of about 17
        // degrees between them.
        float a1 = a0 + kPi / 14;
        c.fillPolygon({{w / 2, h / 2},
                       {w / 2 + r * std::cos(a0), h / 2 + r * std::sin(a0)},
                       {w / 2 + r * std::cos(a1), h / 2 + r * std::sin(a1)}},
                      ray);
    }
    // Drawn after the rays to cover the point where they all meet.
    c.fillCircle(w / 2, h / 2, r * 0.3f, lighter(base, 0.8f).withAlpha(200));
    label(c, name, w / 2, h / 2, kInk);
}

// Eyes, mouth and name are placed in parts of the radius, not of the width, so the face keeps its
// proportions in a picture that is not square.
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
    // The tick is drawn alone, without the box, so it can be laid over a "check" picture of the
    // same size.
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
    // Only the hash's lowest three bits count here. Names that differ in a single digit from 1 to
    // 8 light eight different dots, though not necessarily in order round the ring.
    int lit = static_cast<int>(hashName(name) % 8);
    for (int i = 0; i < 8; ++i) {
        // Dot 0 is at the top and the others follow clockwise in steps of 45 degrees.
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

// The inner ellipse is the flat of the plate and the outer one its rim; both follow width and
// height separately, so a wide picture gives a plate seen at a slant.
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
    // Five dots, 72 degrees apart, on a ring at 28% of the width and height, well inside the edge
    // at about 50%.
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
    // Looks only at the character before the last dot: "cake_2.png" gives two bites, while
    // "cake_1.png" and a name without a dot give one. "cake_12.png" would also give two.
    int bites = (dot != std::string::npos && dot > 0 && name[dot - 1] == '2') ? 2 : 1;
    // Bites come after the whole food is painted, so they cut through its dots and name too. The
    // circle is centred on the right edge, so only its left half takes anything away.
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
    // The handle starts at 0.35 of the height while the bowl reaches down to 0.43; the bowl is
    // drawn over that overlap, so no seam shows.
    c.fillRoundRect(w * 0.42f, h * 0.35f, w * 0.16f, h * 0.64f, w * 0.08f, metal);
    c.fillEllipse(w / 2, h * 0.22f, w / 2 - 1, h * 0.21f, metal);
    c.fillEllipse(w / 2, h * 0.2f, w * 0.38f, h * 0.15f, base);
    label(c, name, w / 2, h * 0.62f, kInk);
}

using Painter = void (*)(Canvas&, const std::string&, Rgba);

// The one list of look words, built on the first call and then shared by knowsLook() and paint().
// A new look needs only a painter of the common signature and a line here; painters with other
// parameters are wrapped in lambdas without captures, which convert to plain function pointers.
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
        {"sound-on", paintSoundOn},
        {"sound-off", paintSoundOff},
        {"home", paintHome},
        {"play", paintPlay},
        {"cog", paintCog},
        {"close", paintClose},
        {"star", paintStar},
        {"card", paintCard},
        {"prop", paintProp},
        {"frame", paintSeeThroughFrame},
        {"lever", paintFlushLever},
        {"wet", paintWetSheen},
        {"bubble", paintBubble},
        {"drop", paintDrop},
        {"arrow", paintArrow},
        {"bar", paintBar},
        {"gaugeframe", paintFrameBar},
        {"outline", paintJigsawBoard},
        {"piece", paintJigsawPiece},
        {"mask", paintJigsawMask},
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

// The 32-bit FNV-1a hash: xor in a byte, then multiply, with unsigned overflow wrapping by design.
// It is spelled out because std::hash may differ between standard libraries; changing it would
// recolour the pictures and move the spinners' lit dots.
uint32_t hashName(const std::string& text)
{
    uint32_t h = 2166136261u;
    // Reading bytes as unsigned gives names with non-ASCII letters the same hash whether plain
    // char is signed or not.
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 16777619u;
    }
    return h;
}

// Turns the hash into hue, saturation and value, then into RGB. Saturation stays within 0.45 to
// 0.74 and value within 0.72 to 0.93, so colours are neither grey nor glaring, and painters have
// room to lighten and darken them.
Rgba PlaceholderPainter::colourOf(const std::string& name)
{
    uint32_t h = hashName(name);
    float hue = static_cast<float>(h % 360);
    // Saturation and value use higher bits of the hash, so two names that share a hue can still
    // differ in colour.
    float sat = 0.45f + static_cast<float>((h >> 9) % 30) / 100.0f;
    float val = 0.72f + static_cast<float>((h >> 17) % 22) / 100.0f;
    // c is the spread between the strongest and weakest channel, x the middle channel's share and
    // m the amount added to all three. Hue 210, saturation 0.5 and value 0.8 give c = 0.4, x =
    // 0.2, m = 0.4; sector 3 then yields (0.4, 0.6, 0.8), which is 102, 153, 204.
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
    // Sector 5, hues 300 to 359; the hue stays below 360, so no other value gets here.
    default:
        r = c, b = x;
        break;
    }
    // No clamping is needed: with the ranges above, v + m stays between about 0.19 and 0.93, or 48
    // to 237 as a byte.
    auto to8 = [m](float v) { return static_cast<uint8_t>(std::lround((v + m) * 255.0f)); };
    return {to8(r), to8(g), to8(b), 255};
}

// (x, y) is the mark's top-left pixel and the square extends right and down from it, so a mark in
// the far corner must start kCornerMarkSize before the width and height.
void PlaceholderPainter::markCorner(Canvas& canvas, int x, int y)
{
    for (int dy = 0; dy < kCornerMarkSize; ++dy) {
        for (int dx = 0; dx < kCornerMarkSize; ++dx) {
            canvas.setPixel(x + dx, y + dy, kCornerMark);
        }
    }
}

// An exact, case-sensitive match. An empty look is not in the table and gives false although
// paint() accepts it, so callers must allow for it separately.
bool PlaceholderPainter::knowsLook(const std::string& look)
{
    return painters().count(look) != 0;
}

// An unknown look raises no error and comes out as a prop, so a misspelt one has to be caught with
// knowsLook() beforehand.
Canvas PlaceholderPainter::paint(const std::string& name, const std::string& look, int width, int height,
                                 const std::string& colourKey)
{
    Canvas canvas(width, height);
    std::string chosen = look;
    if (chosen.empty()) {
        // The length test keeps compare() within the string and wants at least one character
        // before the ending. The match is case-sensitive: "sea.jpg" becomes a backdrop, "sea.JPG"
        // a prop.
        bool photo = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
        chosen = photo ? "backdrop" : "prop";
    }
    auto it = painters().find(chosen);
    Painter painter = it == painters().end() ? paintProp : it->second;
    // A colour key lets differently named pictures share one base colour, such as a food and its
    // bitten versions. Without one the full name counts, folders included, so the same file name
    // in two folders usually gets two colours.
    painter(canvas, name, colourOf(colourKey.empty() ? name : colourKey));
    return canvas;
}

} // namespace assetgen
