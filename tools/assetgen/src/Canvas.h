// An RGBA picture in memory that the generator paints placeholders on: filled and
// outlined shapes with smoothed edges, gradients, text, copies between pictures
// (straight or turned by a quarter), and PNG/JPEG output. Pixel (0, 0) is the top
// left. Straight (not premultiplied) alpha. Each canvas belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    Rgba withAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
};

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height); // fully transparent

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<uint8_t>& bytes() const { return _pixels; }
    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, Rgba c);

    void fill(Rgba c);
    void verticalGradient(Rgba top, Rgba bottom);
    void fillRect(float x, float y, float w, float h, Rgba c);
    void fillRoundRect(float x, float y, float w, float h, float radius, Rgba c);
    void strokeRoundRect(float x, float y, float w, float h, float radius, float thickness, Rgba c);
    void fillCircle(float cx, float cy, float r, Rgba c);
    void strokeCircle(float cx, float cy, float r, float thickness, Rgba c);
    void fillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    void fillPolygon(const std::vector<PointF>& points, Rgba c);
    // Makes a disc fully transparent (a bite out of a picture).
    void eraseCircle(float cx, float cy, float r);
    void drawLine(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    // Covers every pixel of the picture by the share of its samples that `inside`
    // (in pixel coordinates) holds for: any shape a predicate can describe.
    void fillWhere(const std::function<bool(float, float)>& inside, Rgba c);
    // Draws UTF-8 text centred on (cx, cy) at the given pixel size, made smaller until it
    // fits maxWidth; text that cannot fit at a readable size is left out.
    void drawText(const std::string& text, float cx, float cy, int size, Rgba c, int maxWidth);
    // Blends another picture over this one with its top left at (x, y).
    void drawCanvas(const Canvas& src, int x, int y);

    // Plain copies (no blending), used to lay frames into a texture.
    void copyFrom(const Canvas& src, int x, int y);
    // The source turned a quarter clockwise: it takes src.height() x src.width() pixels here.
    void copyTurnedClockwise(const Canvas& src, int x, int y);
    void copyTurnedAnticlockwise(const Canvas& src, int x, int y);
    Canvas crop(int x, int y, int w, int h) const;
    // The smallest box holding every pixel with non-zero alpha; false for an empty picture.
    bool contentBounds(int* x, int* y, int* w, int* h) const;

    bool savePng(const std::string& path, std::string* error) const;
    bool saveJpeg(const std::string& path, int quality, std::string* error) const;

private:
    // Covers the pixels of a box by an inside test sampled four times per pixel.
    void fillShape(float left, float top, float right, float bottom,
                   const std::function<bool(float, float)>& inside, Rgba c);
    void blend(int x, int y, Rgba c, float coverage);

    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
};

} // namespace assetgen
