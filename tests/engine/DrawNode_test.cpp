#include "engine/scene/DrawNode.h"

#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using testing_support::TestDriver;

namespace {

float distanceToSegment(const Vec2& p, const Vec2& a, const Vec2& b)
{
    const Vec2 ab = b - a;
    const float t = ab.dot(ab) > 0.0f ? std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0f, 1.0f) : 0.0f;
    return p.distance(a + ab * t);
}

// The round shapes are cut into straight pieces: every corner lies on the true
// outline and every piece stays within a fifth of a unit of it, whatever the radius.
TEST(DrawNodeTest, RoundShapesKeepCloseToTheirTrueOutline)
{
    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    const struct {
        Vec2 from, to;
        float radius;
    } cases[] = {
        {{0, 0}, {100, 0}, 27},
        {{10, 10}, {13, 50}, 2},
        {{5, 5}, {5, 5}, 300}, // a dot
        {{-40, 20}, {60, -70}, 0.5f},
    };
    for (const auto& c : cases) {
        DrawNode* node = DrawNode::create();
        node->drawSegment(c.from, c.to, c.radius, Color4F::RED);
        const std::vector<DrawNodeVertex>& triangles = node->getTriangles();
        ASSERT_FALSE(triangles.empty());
        ASSERT_EQ(triangles.size() % 3, 0u);
        for (size_t i = 0; i < triangles.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) {
                const Vec2 p = triangles[i + k].position;
                EXPECT_NEAR(distanceToSegment(p, c.from, c.to), c.radius, 1e-3f * c.radius + 1e-4f);
                EXPECT_EQ(triangles[i + k].color, Color4B(255, 0, 0, 255));
            }
            // A fan from one corner: the far edge of each triangle is a piece of the outline.
            const Vec2 middle = (triangles[i + 1].position + triangles[i + 2].position) / 2.0f;
            EXPECT_GE(distanceToSegment(middle, c.from, c.to), c.radius - 0.2f);
        }
    }
}

TEST(DrawNodeTest, ShapesWithNothingToShowAddNothingAndClearForgetsAll)
{
    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    DrawNode* node = DrawNode::create();
    EXPECT_EQ(node->getLineWidth(), DrawNode::kDefaultLineWidth);
    const Vec2 two[2] = {Vec2(0, 0), Vec2(1, 1)};
    node->drawSegment(Vec2(0, 0), Vec2(10, 0), 0, Color4F::RED);
    node->drawDot(Vec2(0, 0), -1, Color4F::RED);
    node->drawPolygon(two, 2, Color4F::RED, 1, Color4F::BLUE);
    node->setLineWidth(0);
    node->drawLine(Vec2(0, 0), Vec2(10, 0), Color4F::RED);
    EXPECT_TRUE(node->getTriangles().empty());

    node->setLineWidth(4);
    node->drawLine(Vec2(0, 0), Vec2(10, 0), Color4F::RED);
    node->drawSolidRect(Vec2(0, 0), Vec2(10, 10), Color4F::BLUE);
    EXPECT_EQ(node->getTriangles().size(), 12u);
    node->clear();
    EXPECT_TRUE(node->getTriangles().empty());
}

} // namespace
