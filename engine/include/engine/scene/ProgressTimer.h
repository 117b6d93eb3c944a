// A progress display over a sprite's picture: a bar that grows from its midpoint
// along the axes its change rate names, or a radial sweep clockwise from twelve
// o'clock around the midpoint. The percentage is kept within 0..100. The node
// retains the sprite (which is not a child) and takes its content size from it;
// it keeps the triangle fan the renderer draws (positions in node space, texture
// coordinates of the sprite's picture), rebuilt on every change of the picture
// or the progress. ProgressTo and ProgressFromTo animate the percentage.
#pragma once

#include "engine/resources/Texture2D.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

#include <array>

namespace engine {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };
    // The most vertices a fan may have: centre, start, four corners, end.
    static constexpr int kMaxVertices = 8;

    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    void setType(Type type);
    Type getType() const { return _type; }
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // In the picture's unit square, (0, 0) the lower left; kept within it.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Bar only: 1 on an axis grows the bar along it, 0 keeps it full on that axis.
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    // A radial sweep turns anticlockwise; a bar grows from the opposite side.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverseDirection; }

    // The fan to draw, tinted with the displayed colour and opacity, blended with the
    // sprite's blend function. No vertices at 0 %. Rebuilt from the sprite's current picture.
    const TexVertex* getVertices() const;
    int getVertexCount() const;

    ProgressTimer();

protected:
    ~ProgressTimer() override;
    void updateVertices() const;
    void addVertex(const TexQuad& quad, const Vec2& unit) const;

    Sprite* _sprite = nullptr; // retained
    Type _type = Type::RADIAL;
    float _percentage = 0.0f;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1.0f, 1.0f};
    bool _reverseDirection = false;
    // Derived from the fields above and the sprite's quad when asked.
    mutable std::array<TexVertex, kMaxVertices> _vertices{};
    mutable int _vertexCount = 0;
};

// Moves a progress timer's percentage from where it stands to `percent`.
class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool init(float duration, float fromPercentage, float toPercentage);
    ProgressFromTo* clone() const override;
    void update(float t) override;

protected:
    float _from = 0.0f;
    float _to = 0.0f;
};

// From whatever the bar shows when the action starts.
class ProgressTo : public ProgressFromTo {
public:
    static ProgressTo* create(float duration, float percent);
    bool init(float duration, float percent);
    ProgressTo* clone() const override;
    void startWithTarget(Node* target) override;
};

} // namespace engine
