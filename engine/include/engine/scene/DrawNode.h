// A node that draws plain-coloured shapes: segments with a radius (capsules with
// round ends), dots, lines of the line width, triangles, rectangles and polygons
// with an optional border. Every call appends its shape to the node's triangles
// (node space, the shape's own colour), which the renderer draws with the node's
// blend function, tinted with the node's displayed colour and opacity; `clear`
// empties them. Shapes are kept until cleared, so a node drawn into a render
// texture again draws all of them again.
//
// Round parts are cut into enough straight pieces that the outline strays less than
// a fifth of a unit from the true circle. A shape with nothing to show (fewer than
// three polygon corners, a radius or width of 0 or less) adds nothing. Main thread
// only.
#pragma once

#include "engine/scene/Node.h"

#include <vector>

namespace engine {

// A corner of a draw node's triangle: its place in the node's space and its colour.
struct DrawNodeVertex {
    Vec2 position;
    Color4B color;
};

class DrawNode : public Node {
public:
    static constexpr float kDefaultLineWidth = 2.0f;

    static DrawNode* create(float defaultLineWidth = kDefaultLineWidth);
    bool init() override;
    bool init(float defaultLineWidth);

    // A capsule: every point within `radius` of the segment from `from` to `to`.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A filled circle.
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    // A straight line as wide as the line width, with flat ends.
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    // The outline of the rectangle between two opposite corners, lines of the line width.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // A convex polygon filled with `fillColor` (corners in order, either way round;
    // a fill with alpha 0 is left out), with a border reaching `borderWidth` to
    // either side of its edges when the width is above 0.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPoly(const Vec2* vertices, int count, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, const Color4F& color);
    // Forgets every shape.
    void clear();

    void setLineWidth(float width) { _lineWidth = width; }
    float getLineWidth() const { return _lineWidth; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // Three corners per triangle, in the order the shapes were drawn.
    const std::vector<DrawNodeVertex>& getTriangles() const { return _triangles; }

    DrawNode();

protected:
    ~DrawNode() override;

    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color);
    // A fan over a convex outline.
    void addConvex(const std::vector<Vec2>& outline, const Color4B& color);

    float _lineWidth = kDefaultLineWidth;
    // Colours are straight (not premultiplied), so the straight-alpha blend is the default.
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    std::vector<DrawNodeVertex> _triangles;
};

} // namespace engine
