// A reference-counted pair of points, kept in the mini-games' node lists: a coverage
// dot of the sketch reveal (`point` only) or a brush stroke waiting to be drawn
// (`point` to `endPoint`). Owned by whichever lists retain it. Cannot fail.
#pragma once

#include "engine/scene/Node.h"

class PointNode : public engine::Node {
public:
    static PointNode* create();
    static PointNode* create(const engine::Vec2& point, const engine::Vec2& endPoint = engine::Vec2::ZERO);

    engine::Vec2 point;
    engine::Vec2 endPoint;

protected:
    ~PointNode() override = default;
};
