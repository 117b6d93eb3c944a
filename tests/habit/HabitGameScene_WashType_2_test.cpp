// The washing base: the shower's aim, the nozzles in turn, the spread of the spray,
// the flight of a drop and what a drop does to bubbles.
#include "HabitFixture.h"

#include "habit/WashFaceLayer.h"
#include "habit/WaterDropSprite.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <cmath>
#include <cstdlib>

using namespace engine;

namespace {

class WashBaseTest : public HabitFixture {
protected:
    // The face-washing stage on its own, not started: its update does not run, so
    // these tests step the base's operations by hand.
    void startWasher()
    {
        // A bare scene is enough here: the tests call the washer's operations directly, and driver
        // steps serve to run actions.
        Scene* root = Scene::create();
        washer = WashFaceLayer::createLayer("habit/game5_5/2/");
        ASSERT_NE(washer, nullptr);
        root->addChild(washer);
        driver.runScene(root);
    }
    // Placed in the washer's dropLayer, where the shower's own drops go, so a test can pick both
    // the place and the force without the random spread.
    WaterDropSprite* drop(const Vec2& at, const Vec2& force)
    {
        WaterDropSprite* d = WaterDropSprite::createWithSpriteFrameName(WashFaceLayer::kDropFrame);
        d->setPosition(at);
        d->setForce(force);
        washer->dropLayer->addChild(d);
        return d;
    }
    // The last two arguments are the drawing order and the tag. A sprite added without that tag,
    // as in the test of a layer without bubbles, is not counted.
    Sprite* bubble(Node* layer, const Vec2& at)
    {
        Sprite* b = Sprite::createWithSpriteFrameName("2_15.png");
        b->setPosition(at);
        layer->addChild(b, 1, 1);
        return b;
    }
    Node* bubbleLayer()
    {
        Node* layer = Node::create();
        // Moved off the origin on purpose, so that a hit is found only if the layer's position is
        // taken into account: a bubble at (200, 200) here is at (300, 250) on screen.
        layer->setPosition(Vec2(100, 50));
        washer->addChild(layer);
        return layer;
    }
    // In the order they were added, which lets the tests match drops to nozzles and take back() as
    // the newest. The cast relies on dropLayer holding nothing but drops.
    std::vector<WaterDropSprite*> drops() const
    {
        std::vector<WaterDropSprite*> all;
        for (Node* child : washer->dropLayer->getChildren()) {
            all.push_back(static_cast<WaterDropSprite*>(child));
        }
        return all;
    }

    // Owned by the running scene; null until startWasher has run.
    WashFaceLayer* washer = nullptr;
};

TEST_F(WashBaseTest, TheShowerPointsAtTheFingerAndRestsWhenOff)
{
    startWasher();
    const Vec2 pivot = washer->showerHead->getPosition();
    EXPECT_EQ(washer->screenCentre, Vec2(512, 307));
    EXPECT_FALSE(washer->showerOn);
    // Headings run clockwise from up, so a finger straight left of the head gives 270 and one
    // straight below gives 180.
    Touch left(0, pivot + Vec2(-100, 0));
    washer->startUsingShower(&left);
    EXPECT_TRUE(washer->showerOn);
    EXPECT_FLOAT_EQ(washer->showerHead->getRotation(), 270.0f);
    EXPECT_FLOAT_EQ(washer->touchAngle, 270.0f);
    Touch below(0, pivot + Vec2(0, -100));
    washer->useShower(&below);
    EXPECT_FLOAT_EQ(washer->showerHead->getRotation(), 180.0f);
    washer->stopUsingShower();
    EXPECT_FALSE(washer->showerOn);
    // The head goes back to a fixed resting angle and does not stay where the finger last aimed
    // it.
    EXPECT_FLOAT_EQ(washer->showerHead->getRotation(), -120.0f);
}

TEST_F(WashBaseTest, NozzlesSprayInTurnFromTheirPlacesWithinTheSpread)
{
    startWasher();
    // The arguments are the picture, the tag the drop gets and the length of its force.
    washer->createWaterDrops(WashFaceLayer::kDropFrame, 7, 24.0f);
    EXPECT_TRUE(washer->dropLayer->getChildren().empty()); // off: nothing, and no turn
    EXPECT_EQ(washer->nozzleIndex, 0);

    const Vec2 pivot = washer->showerHead->getPosition();
    Touch below(0, pivot + Vec2(0, -100));
    washer->startUsingShower(&below); // rotation 180: pointing down, -90 degrees from +x
    std::vector<int> nozzles;
    for (int i = 0; i < 4; ++i) {
        // Read before the call, because making a drop moves the index on; the fourth drop is back
        // at nozzle 0.
        nozzles.push_back(washer->nozzleIndex);
        washer->createWaterDrops(WashFaceLayer::kDropFrame, 7, 24.0f);
    }
    EXPECT_EQ(nozzles, (std::vector<int>{0, 1, 2, 0}));
    const std::vector<WaterDropSprite*> d = drops();
    ASSERT_EQ(d.size(), 4u);
    // Distance from the pivot and degrees off the spray's direction, here -90 from +x. Nozzle 0
    // lies at (0, -40) from the pivot; nozzle 1 is at -90 - 50 = -140 degrees and 65 out, about
    // (-49.8, -41.8).
    auto spawnAt = [&](float distance, float degrees) {
        const double a = (-90.0 + degrees) * 3.14159265358979323846 / 180.0;
        return pivot +
               Vec2(static_cast<float>(std::cos(a) * distance), static_cast<float>(std::sin(a) * distance));
    };
    const Vec2 expected[] = {spawnAt(40, 0), spawnAt(65, -50), spawnAt(65, 50), spawnAt(40, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(d[i]->getPositionX(), expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(d[i]->getPositionY(), expected[i].y, 1e-3f) << i;
        EXPECT_EQ(d[i]->getTag(), 7);
        // The direction is random within the spread, so only the length can be checked for a
        // single drop.
        EXPECT_NEAR(d[i]->getForce().length(), 24.0f, 1e-3f);
    }

    // The spread: 200 drops leave between -20 and +19 whole degrees of straight down.
    int lowest = 100;
    int highest = -100;
    for (int i = 0; i < 200; ++i) {
        washer->createWaterDrops(WashFaceLayer::kDropFrame, 0, 24.0f);
        const Vec2 f = drops().back()->getForce();
        // atan2 measures from +x, where straight down is -90; adding 90 makes straight down 0. A
        // drop leaving at -110 thus counts as -20, and rounding removes the float error.
        const int off =
            static_cast<int>(std::lround(std::atan2(f.y, f.x) * 180.0 / 3.14159265358979323846 + 90.0));
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
    }
    // From -20 to 19 there are 40 whole degrees, so 200 drops give about five for each. Far fewer
    // drops could miss an end of the range.
    EXPECT_EQ(lowest, -20);
    EXPECT_EQ(highest, 19);
}

TEST_F(WashBaseTest, ADropLaunchedUpAtTwentyFourStopsRisingAfterFortyEightFramesAndLeavesBelowForty)
{
    startWasher();
    WaterDropSprite* d = drop(Vec2(300, 100), Vec2(0, 24));
    // Held by the test because the drop is removed from its layer at the end and is still read
    // after that.
    d->retain();
    float lastY = 100;
    for (int frame = 1; frame <= 48; ++frame) {
        washer->updateWaterDropBasicFunction(d);
        if (frame < 48) {
            EXPECT_GT(d->getPositionY(), lastY) << frame;
            EXPECT_NEAR(d->getRotation(), 180.0f, 1e-3f); // drawn pointing down, turned up
        }
        lastY = d->getPositionY();
    }
    EXPECT_FLOAT_EQ(d->getForce().y, 0.0f);
    // Each frame takes 0.5 off the upward force before moving, so the steps are 23.5, 23, down to
    // 0.5 and then 0. They add up to 564, which puts the top at y = 664.
    EXPECT_FLOAT_EQ(d->getPositionY(), 100 + 0.5f * (47 * 48) / 2);
    // The rotation is the heading less 180: rising 360 - 180 = 180, at rest 90 - 180 = -90,
    // falling 180 - 180 = 0.
    EXPECT_NEAR(d->getRotation(), -90.0f, 1e-3f); // standing still: the heading of equal points, 90
    washer->updateWaterDropBasicFunction(d);
    EXPECT_LT(d->getPositionY(), lastY);
    EXPECT_NEAR(d->getRotation(), 0.0f, 1e-3f); // falling straight down
    int frames = 49;
    // The limit ends the loop if the drop never leaves. From 664 it takes 50 falling frames to get
    // below 40, since 664 - 637.5 = 26.5, so 200 leaves ample room.
    while (!d->isLeaving() && frames < 200) {
        washer->updateWaterDropBasicFunction(d);
        ++frames;
    }
    EXPECT_TRUE(d->isLeaving());
    EXPECT_LT(d->getPositionY(), 40.0f);
    EXPECT_EQ(d->getParent(), washer->dropLayer); // removed at the next action step
    driver.step();
    EXPECT_EQ(d->getParent(), nullptr);
    d->release();
}

TEST_F(WashBaseTest, ADropWashesOnlyTheFirstBubbleWithinReachAndABubbleGoesOnItsThirdHit)
{
    startWasher();
    Node* layer = bubbleLayer();
    Sprite* first = bubble(layer, Vec2(200, 200));  // at (300, 250) on screen
    Sprite* second = bubble(layer, Vec2(210, 200)); // also within reach
    Sprite* far = bubble(layer, Vec2(400, 200));
    // Its third hit takes it off the layer, and the test still looks at it afterwards.
    first->retain();

    // In the layer this is (205, 205), 5 away on both axes from the first bubble and from the
    // second. Their order in the layer decides, not which is nearer.
    WaterDropSprite* d = drop(Vec2(305, 255), Vec2::ZERO);
    EXPECT_EQ(washer->removeBubbleByWaterDrop(d, layer), 3);
    // One hit turns the bubble by 10 degrees and lowers it by 1. The rotation doubles as the hit
    // count, so turning a bubble for any other reason would change when it goes.
    EXPECT_FLOAT_EQ(first->getRotation(), 10.0f);
    EXPECT_EQ(first->getPosition(), Vec2(200, 199));
    EXPECT_FLOAT_EQ(second->getRotation(), 0.0f);
    EXPECT_FLOAT_EQ(far->getRotation(), 0.0f);
    EXPECT_TRUE(d->isLeaving());

    EXPECT_EQ(washer->removeBubbleByWaterDrop(drop(Vec2(300, 250), Vec2::ZERO), layer), 3);
    EXPECT_EQ(first->getParent(), layer);
    // The count still includes the bubble this hit removes; the next call is the first to return
    // 2.
    EXPECT_EQ(washer->removeBubbleByWaterDrop(drop(Vec2(300, 250), Vec2::ZERO), layer), 3);
    EXPECT_EQ(first->getParent(), nullptr); // 30 degrees: gone
    EXPECT_EQ(washer->removeBubbleByWaterDrop(drop(Vec2(300, 250), Vec2::ZERO), layer), 2);
    EXPECT_FLOAT_EQ(second->getRotation(), 10.0f);
    first->release();
}

TEST_F(WashBaseTest, ALayerWithoutBubblesCountsNoneAndLeavesTheDropAlone)
{
    startWasher();
    Node* layer = bubbleLayer();
    Sprite* notABubble = Sprite::createWithSpriteFrameName("2_18.png");
    // Directly under the drop on screen, (300, 250), so it is passed over for what it is and not
    // for its distance.
    notABubble->setPosition(Vec2(200, 200));
    layer->addChild(notABubble);
    WaterDropSprite* d = drop(Vec2(300, 250), Vec2::ZERO);
    EXPECT_EQ(washer->removeBubbleByWaterDrop(d, layer), 0);
    EXPECT_FALSE(d->isLeaving());
    EXPECT_FLOAT_EQ(notABubble->getRotation(), 0.0f);
}

TEST_F(WashBaseTest, ADropOfAMissingPictureIsNotMade)
{
    startWasher();
    driver.setStrict(false);
    EXPECT_EQ(WaterDropSprite::createWithSpriteFrameName("no_drop.png"), nullptr);
    EXPECT_EQ(WaterDropSprite::createWithSpriteFrame(nullptr), nullptr);
    Touch below(0, washer->showerHead->getPosition() + Vec2(0, -100));
    // The shower has to be on: when it is off no drop is made at all, and the empty layer below
    // would prove nothing about the missing picture.
    washer->startUsingShower(&below);
    washer->createWaterDrops("no_drop.png", 0, 24.0f);
    EXPECT_TRUE(washer->dropLayer->getChildren().empty());
    EXPECT_EQ(logCount("no drop frame \"no_drop.png\""), 1);
}

} // namespace
