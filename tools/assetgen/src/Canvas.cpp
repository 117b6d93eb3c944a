/*
 * Keeps a picture as one row-by-row array of RGBA bytes, draws shapes, text and other canvases
 * into it, and writes it out as PNG or JPEG. Filled and stroked shapes reduce to an inside test
 * that fillShape samples four times per pixel, and the share of hits goes to blend as coverage.
 * Text and drawCanvas also end in blend, which mixes with what is already there, while fills,
 * gradients, copies and erasing overwrite through setPixel. Later calls therefore paint over
 * earlier ones, so drawing order matters. Coordinates start at the top left with y growing
 * downwards, and anything beyond the edges is clipped.
 */
#include "Canvas.h"

#include "TextRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Sample offsets inside a pixel: four points give edges a few grey levels.
constexpr float kSamples[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};

// Text smaller than this cannot be read and is left off.
constexpr int kSmallestText = 7;

// Pulls the point to the nearest spot of the rectangle shrunk by r on each side, then measures the
// distance. In a 10 x 10 box at the origin with r = 4, (1, 1) is pulled to (4, 4), and 18 > 16
// puts it outside the corner. The caller must keep r within 0 and half the shorter side, or the
// clamp limits cross.
bool insideRoundRect(float px, float py, float x, float y, float w, float h, float r)
{
    if (px < x || py < y || px > x + w || py > y + h) {
        return false;
    }
    float cx = std::clamp(px, x + r, x + w - r);
    float cy = std::clamp(py, y + r, y + h - r);
    float dx = px - cx;
    float dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

} // namespace

// Negative sizes become 0, giving an empty canvas on which every pixel access is out of range. The
// array's size is computed from _width and _height, so both must be declared before _pixels.
Canvas::Canvas(int width, int height)
    : _width(std::max(width, 0)), _height(std::max(height, 0)),
      _pixels(static_cast<size_t>(_width) * _height * 4, 0)
{
}

// Reading outside the canvas gives a default Rgba instead of failing; crop relies on this.
Rgba Canvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return {};
    }
    const uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::setPixel(int x, int y, Rgba c)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return;
    }
    uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// Source-over mixing with colours that are not premultiplied: coverage scales the alpha of c. An
// opaque colour at coverage 0.5 on an empty pixel keeps its full colour and gets alpha 128; on an
// opaque pixel it gives an even mix that stays opaque.
void Canvas::blend(int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height || coverage <= 0.0f) {
        return;
    }
    uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    float sa = (c.a / 255.0f) * std::min(coverage, 1.0f);
    float da = p[3] / 255.0f;
    float oa = sa + da * (1.0f - sa);
    // Both layers are fully transparent here, and mix would divide by zero.
    if (oa <= 0.0f) {
        return;
    }
    auto mix = [&](uint8_t s, uint8_t d) {
        // Dividing by the resulting alpha takes the weighting back out, so edge pixels do not
        // darken.
        float v = (s * sa + d * da * (1.0f - sa)) / oa;
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    p[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
}

void Canvas::fill(Rgba c)
{
    for (int y = 0; y < _height; ++y) {
        for (int x = 0; x < _width; ++x) {
            setPixel(x, y, c);
        }
    }
}

void Canvas::verticalGradient(Rgba top, Rgba bottom)
{
    for (int y = 0; y < _height; ++y) {
        // Dividing by _height - 1 makes the last row exactly the bottom colour; a single row has
        // no span to divide by and takes the top colour.
        float t = _height > 1 ? static_cast<float>(y) / (_height - 1) : 0.0f;
        auto lerp = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        Rgba c = {lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b), lerp(top.a, bottom.a)};
        for (int x = 0; x < _width; ++x) {
            setPixel(x, y, c);
        }
    }
}

// The box only limits which pixels are tested, so any part of a shape outside it is lost. A
// rectangle ending at x = 2.5 has two of the four samples of pixel 2 inside, so that pixel is
// blended at coverage 0.5.
void Canvas::fillShape(float left, float top, float right, float bottom,
                       const std::function<bool(float, float)>& inside, Rgba c)
{
    int x0 = std::max(0, static_cast<int>(std::floor(left)));
    int y0 = std::max(0, static_cast<int>(std::floor(top)));
    int x1 = std::min(_width, static_cast<int>(std::ceil(right)) + 1);
    int y1 = std::min(_height, static_cast<int>(std::ceil(bottom)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (const auto& s : kSamples) {
                hits += inside(x + s[0], y + s[1]) ? 1 : 0;
            }
            if (hits > 0) {
                blend(x, y, c, hits / 4.0f);
            }
        }
    }
}

void Canvas::fillWhere(const std::function<bool(float, float)>& inside, Rgba c)
{
    fillShape(0, 0, static_cast<float>(_width), static_cast<float>(_height), inside, c);
}

void Canvas::fillRect(float x, float y, float w, float h, Rgba c)
{
    // The right and bottom edges are exclusive, so two rectangles sharing an edge never both claim
    // the same sample.
    fillShape(
        x, y, x + w, y + h,
        [=](float px, float py) { return px >= x && py >= y && px < x + w && py < y + h; }, c);
}

void Canvas::fillRoundRect(float x, float y, float w, float h, float radius, Rgba c)
{
    float r = std::clamp(radius, 0.0f, std::min(w, h) / 2);
    fillShape(
        x, y, x + w, y + h, [=](float px, float py) { return insideRoundRect(px, py, x, y, w, h, r); }, c);
}

// The border grows inwards from the outer edge, so it stays within the given box. A thickness of
// half the shorter side or more leaves no hole.
void Canvas::strokeRoundRect(float x, float y, float w, float h, float radius, float thickness, Rgba c)
{
    float r = std::clamp(radius, 0.0f, std::min(w, h) / 2);
    float t = std::min(thickness, std::min(w, h) / 2);
    // The inner radius shrinks by the thickness to keep the border even round the corners: radius
    // 8 and thickness 3 give 5. A border thicker than the radius gets square inner corners.
    float ri = std::max(r - t, 0.0f);
    fillShape(
        x, y, x + w, y + h,
        [=](float px, float py) {
            return insideRoundRect(px, py, x, y, w, h, r) &&
                   !insideRoundRect(px, py, x + t, y + t, w - 2 * t, h - 2 * t, ri);
        },
        c);
}

void Canvas::fillCircle(float cx, float cy, float r, Rgba c)
{
    fillEllipse(cx, cy, r, r, c);
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c)
{
    // Guards the divisions by the radii below; fillCircle gets the same check through this method.
    if (rx <= 0.0f || ry <= 0.0f) {
        return;
    }
    fillShape(
        cx - rx, cy - ry, cx + rx, cy + ry,
        [=](float px, float py) {
            // Scaling by the radii turns the ellipse into a unit circle.
            float dx = (px - cx) / rx;
            float dy = (py - cy) / ry;
            return dx * dx + dy * dy <= 1.0f;
        },
        c);
}

void Canvas::strokeCircle(float cx, float cy, float r, float thickness, Rgba c)
{
    float inner = std::max(r - thickness, 0.0f);
    fillShape(
        cx - r, cy - r, cx + r, cy + r,
        [=](float px, float py) {
            float d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            return d <= r * r && d > inner * inner;
        },
        c);
}

// The outline closes itself, the last point joining the first. Fewer than three points draw
// nothing.
void Canvas::fillPolygon(const std::vector<PointF>& points, Rgba c)
{
    if (points.size() < 3) {
        return;
    }
    float left = points[0].x;
    float right = left;
    float top = points[0].y;
    float bottom = top;
    for (const PointF& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Even-odd rule, so a star drawn as one outline is filled as expected.
    fillShape(
        left, top, right, bottom,
        [&points](float px, float py) {
            bool in = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const PointF& a = points[i];
                const PointF& b = points[j];
                // An edge counts only when its ends lie on different sides of the sample's row.
                // That skips horizontal edges, whose division would be by zero, and counts a
                // corner shared by two edges once when the outline passes through the row there.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) {
                    in = !in;
                }
            }
            return in;
        },
        c);
}

// Writes with setPixel because blend can never lower alpha. It tests pixel centres only, so the
// hole has a hard edge.
void Canvas::eraseCircle(float cx, float cy, float r)
{
    int x0 = std::max(0, static_cast<int>(std::floor(cx - r)));
    int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
    int x1 = std::min(_width, static_cast<int>(std::ceil(cx + r)) + 1);
    int y1 = std::min(_height, static_cast<int>(std::ceil(cy + r)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            float dx = x + 0.5f - cx;
            float dy = y + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) {
                setPixel(x, y, {});
            }
        }
    }
}

// Builds a rectangle around the line by stepping half the thickness to each side. From (0, 5) to
// (10, 5) with thickness 2, the corners lie at y = 4 and y = 6. The ends are cut flat at the end
// points, and a line of no length draws nothing.
void Canvas::drawLine(float x0, float y0, float x1, float y1, float thickness, Rgba c)
{
    float dx = x1 - x0;
    float dy = y1 - y0;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0f) {
        return;
    }
    float nx = -dy / len * thickness / 2;
    float ny = dx / len * thickness / 2;
    fillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

// Centres the text on (cx, cy) and shrinks it by a sixth at a time until it fits maxWidth.
// Starting at 12 it tries 12, 10 and 8; the next step would be 6, below the limit, so text still
// too wide at 8 is not drawn at all. A starting size under the limit draws nothing either.
void Canvas::drawText(const std::string& text, float cx, float cy, int size, Rgba c, int maxWidth)
{
    for (int s = size; s >= kSmallestText; s = s * 5 / 6) {
        int w = 0;
        int h = 0;
        std::vector<uint8_t> coverage = TextRenderer::instance().render(text, s, &w, &h);
        if (w == 0) {
            return;
        }
        if (w > maxWidth && s * 5 / 6 >= kSmallestText) {
            continue;
        }
        if (w > maxWidth) {
            return;
        }
        int x0 = static_cast<int>(std::lround(cx - w / 2.0f));
        int y0 = static_cast<int>(std::lround(cy - h / 2.0f));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t a = coverage[static_cast<size_t>(y) * w + x];
                if (a != 0) {
                    blend(x0 + x, y0 + y, c, a / 255.0f);
                }
            }
        }
        return;
    }
}

void Canvas::drawCanvas(const Canvas& src, int x, int y)
{
    for (int sy = 0; sy < src._height; ++sy) {
        for (int sx = 0; sx < src._width; ++sx) {
            Rgba p = src.pixel(sx, sy);
            if (p.a != 0) {
                // The source's alpha is passed as coverage with the colour made opaque, so it
                // counts once. Passing p unchanged would apply it twice, turning alpha 128 into
                // about 64.
                blend(x + sx, y + sy, p.withAlpha(255), p.a / 255.0f);
            }
        }
    }
}

// Unlike drawCanvas, this replaces the target pixels, transparent ones included.
void Canvas::copyFrom(const Canvas& src, int x, int y)
{
    for (int sy = 0; sy < src._height; ++sy) {
        for (int sx = 0; sx < src._width; ++sx) {
            setPixel(x + sx, y + sy, src.pixel(sx, sy));
        }
    }
}

void Canvas::copyTurnedClockwise(const Canvas& src, int x, int y)
{
    // Turning clockwise sends the source's left column to the top row.
    for (int sy = 0; sy < src._height; ++sy) {
        for (int sx = 0; sx < src._width; ++sx) {
            // The result is src._height wide and src._width high. In a source 3 wide and 2 high,
            // (0, 1) lands on (0, 0) and (0, 0) on (1, 0). src must be another canvas, or pixels
            // already overwritten would be read.
            setPixel(x + (src._height - 1 - sy), y + sx, src.pixel(sx, sy));
        }
    }
}

// The exact reverse of copyTurnedClockwise: the source's right column becomes the top row, so
// turning one way and then the other restores the picture.
void Canvas::copyTurnedAnticlockwise(const Canvas& src, int x, int y)
{
    for (int sy = 0; sy < src._height; ++sy) {
        for (int sx = 0; sx < src._width; ++sx) {
            setPixel(x + sy, y + (src._width - 1 - sx), src.pixel(sx, sy));
        }
    }
}

// The result is w x h even where the area reaches past this canvas; those pixels get the default
// that pixel() returns.
Canvas Canvas::crop(int x, int y, int w, int h) const
{
    Canvas out(w, h);
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) {
            out.setPixel(xx, yy, pixel(x + xx, y + yy));
        }
    }
    return out;
}

// Finds the smallest box holding every pixel whose alpha is not 0, however faint. A lone pixel at
// (5, 7) gives 5, 7, 1, 1. With nothing drawn it returns false and leaves the outputs untouched.
bool Canvas::contentBounds(int* x, int* y, int* w, int* h) const
{
    int left = _width;
    int top = _height;
    int right = -1;
    int bottom = -1;
    for (int yy = 0; yy < _height; ++yy) {
        for (int xx = 0; xx < _width; ++xx) {
            if (_pixels[(static_cast<size_t>(yy) * _width + xx) * 4 + 3] != 0) {
                left = std::min(left, xx);
                right = std::max(right, xx);
                top = std::min(top, yy);
                bottom = std::max(bottom, yy);
            }
        }
    }
    if (right < 0) {
        return false;
    }
    *x = left;
    *y = top;
    *w = right - left + 1;
    *h = bottom - top + 1;
    return true;
}

bool Canvas::savePng(const std::string& path, std::string* error) const
{
    // The surface borrows _pixels without copying, so freeing it later leaves the canvas intact.
    // SDL takes a non-const pointer, hence the cast. RGBA32 means the bytes lie in r, g, b, a
    // order on any machine.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_pixels.data()), _width, _height,
                                                        32, _width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) {
        *error = path + ": " + SDL_GetError();
        return false;
    }
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) {
        *error = path + ": " + IMG_GetError();
    }
    SDL_FreeSurface(s);
    return ok;
}

bool Canvas::saveJpeg(const std::string& path, int quality, std::string* error) const
{
    // JPEG has no alpha: flatten onto white first so transparent parts do not turn black.
    std::vector<uint8_t> rgb(static_cast<size_t>(_width) * _height * 3);
    for (size_t i = 0, n = static_cast<size_t>(_width) * _height; i < n; ++i) {
        float a = _pixels[i * 4 + 3] / 255.0f;
        for (int k = 0; k < 3; ++k) {
            // A fully transparent pixel becomes 255 whatever its stored colour, and black at alpha
            // 128 becomes 127.
            rgb[i * 3 + k] = static_cast<uint8_t>(std::lround(_pixels[i * 4 + k] * a + 255.0f * (1.0f - a)));
        }
    }
    // The surface points into rgb, which must outlive it; rows are packed, hence a pitch of _width
    // * 3.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), _width, _height, 24, _width * 3,
                                                        SDL_PIXELFORMAT_RGB24);
    if (s == nullptr) {
        *error = path + ": " + SDL_GetError();
        return false;
    }
    bool ok = IMG_SaveJPG(s, path.c_str(), quality) == 0;
    if (!ok) {
        *error = path + ": " + IMG_GetError();
    }
    SDL_FreeSurface(s);
    return ok;
}

} // namespace assetgen
