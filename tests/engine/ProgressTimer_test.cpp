/*
 * Checks the triangle fan a ProgressTimer builds for its bar and radial kinds, and the actions
 * that move its percentage over time. The two geometry tests need no scene and no frames: they set
 * properties on a timer from makeTimer and read the vertices straight back, so the fan has to be
 * up to date as soon as it is asked for. The action test runs a scene on the shared Director and
 * resets it at the end.
 */
#include "engine/scene/ProgressTimer.h"

#include "engine/resources/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Director;
using engine::ProgressTimer;
using engine::Sprite;
using engine::Texture2D;
using engine::Vec2;

namespace {

std::vector<Vec2> positions(const ProgressTimer* timer)
{
    std::vector<Vec2> out;
    for (int i = 0; i < timer->getVertexCount(); ++i) {
        out.push_back(timer->getVertices()[i].position);
    }
    return out;
}

// Compares vertex by vertex, so the order of the fan counts as well as its shape. The size check
// returns early from this helper, which keeps the loop from indexing past the shorter list.
void expectFan(const ProgressTimer* timer, const std::vector<Vec2>& expected)
{
    const std::vector<Vec2> fan = positions(timer);
    ASSERT_EQ(fan.size(), expected.size());
    for (size_t i = 0; i < fan.size(); ++i) {
        EXPECT_NEAR(fan[i].x, expected[i].x, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(fan[i].y, expected[i].y, 1e-3f) << "vertex " << i;
    }
}

ProgressTimer* makeTimer()
{
    // Four bytes a pixel. Width and height differ, so mixed-up axes would show in the expected
    // numbers.
    std::vector<unsigned char> pixels(40 * 20 * 4, 255);
    Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithRGBA(pixels.data(), 40, 20));
    return ProgressTimer::create(sprite);
}

TEST(ProgressTimerTest, BarGrowsFromItsMidpointAlongItsChangeRate)
{
    ProgressTimer* bar = makeTimer();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), engine::Size(40, 20));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));

    // The fan runs counter-clockwise from the lower left corner and its width is 40 * percent /
    // 100, so 25 gives 10. Percentages outside 0 to 100 are clamped, and at 0 there are no
    // vertices at all.
    const struct {
        float percent;
        float clamped;
        std::vector<Vec2> fan;
    } cases[] = {
        {50, 50, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}},
        {25, 25, {{0, 0}, {10, 0}, {10, 20}, {0, 20}}},
        {150, 100, {{0, 0}, {40, 0}, {40, 20}, {0, 20}}},
        {-5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        bar->setPercentage(c.percent);
        EXPECT_FLOAT_EQ(bar->getPercentage(), c.clamped);
        expectFan(bar, c.fan);
    }
    // The texture follows the picture: half way shows the left half of the image.
    bar->setPercentage(50);
    // Vertex 1 is the lower right corner of the fan, at x 20 of 40.
    EXPECT_FLOAT_EQ(bar->getVertices()[1].texCoord.x, 0.5f);
    // Vertex 2 is at the top edge, where the texture's v is 0.
    EXPECT_FLOAT_EQ(bar->getVertices()[2].texCoord.y, 0.0f);

    // Centred and growing vertically; reversed it grows from the right.
    bar->setMidpoint(Vec2(0.5f, 0.5f));
    bar->setBarChangeRate(Vec2(0, 1));
    // Half of the height 20 is 10, centred on 10, so the bar spans 5 to 15. The change rate is 0
    // across, so the full width shows.
    expectFan(bar, {{0, 5}, {40, 5}, {40, 15}, {0, 15}});
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setReverseDirection(true);
    expectFan(bar, {{20, 0}, {40, 0}, {40, 20}, {20, 20}});
}

TEST(ProgressTimerTest, RadialSweepsClockwiseFromTwelve)
{
    ProgressTimer* dial = makeTimer();
    ASSERT_NE(dial, nullptr);
    // No type is set here: a new timer is radial.
    dial->setPercentage(25);
    // The centre comes first, then twelve o'clock, the corner that the sweep passes, and three
    // o'clock.
    expectFan(dial, {{20, 10}, {20, 20}, {40, 20}, {40, 10}});
    dial->setReverseDirection(true);
    expectFan(dial, {{20, 10}, {20, 20}, {0, 20}, {0, 10}});
    dial->setReverseDirection(false);
    dial->setPercentage(100);
    // A full turn takes seven vertices: the centre, the start, four corners and the start once
    // more to close the fan.
    expectFan(dial, {{20, 10}, {20, 20}, {40, 20}, {40, 0}, {0, 0}, {0, 20}, {20, 20}});
}

TEST(ProgressTimerTest, ProgressActionsMoveThePercentageInTime)
{
    auto* scene = engine::Scene::create();
    ProgressTimer* bar = makeTimer();
    scene->addChild(bar);
    Director::getInstance()->runWithScene(scene);
    // One frame first, so the scene is running before the action is added.
    Director::getInstance()->mainLoop(1.0f / 60);

    bar->setPercentage(20);
    bar->runAction(engine::ProgressTo::create(0.5f, 80));
    for (int i = 0; i < 15; ++i) {
        Director::getInstance()->mainLoop(1.0f / 60);
    }
    // Fifteen frames are half of the 0.5 s, so about 20 + 60 / 2 = 50. The margin allows for the
    // frame in which the action starts.
    EXPECT_GT(bar->getPercentage(), 40);
    EXPECT_LT(bar->getPercentage(), 60);
    for (int i = 0; i < 30; ++i) {
        Director::getInstance()->mainLoop(1.0f / 60);
    }
    EXPECT_FLOAT_EQ(bar->getPercentage(), 80);

    bar->runAction(engine::ProgressFromTo::create(0.25f, 10, 30));
    // Twice the 15 frames that 0.25 s needs, so the action has surely ended.
    for (int i = 0; i < 30; ++i) {
        Director::getInstance()->mainLoop(1.0f / 60);
    }
    EXPECT_FLOAT_EQ(bar->getPercentage(), 30);
    // The Director outlives the test, so the scene is dropped here for whatever runs next.
    Director::getInstance()->reset();
}

} // namespace
