/*
 * Makes autoreleased nodes whose points are filled in after init succeeds; with no arguments both
 * points are zero.
 */
#include "minigame/PointNode.h"

using namespace engine;

PointNode* PointNode::create()
{
    return create(Vec2::ZERO, Vec2::ZERO);
}

PointNode* PointNode::create(const Vec2& point, const Vec2& endPoint)
{
    auto* node = new PointNode();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->point = point;
    node->endPoint = endPoint;
    node->autorelease();
    return node;
}
