// The stand-in for a skeleton that could not be loaded: it shows nothing, answers
// every animation call, and completes each animation on its next update, so that
// whoever waits on it goes on.
#include "engine/skeleton/SkeletonAnimation.h"

#include "support/TestDriver.h"

#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;

namespace {

TEST(SkeletonAnimationStandInTest, EveryAnimationStartsAtOnceAndCompletesOnTheNextUpdateLoopingOrNot)
{
    testing_support::TestDriver driver;
    Scene* scene = Scene::create();
    driver.runScene(scene);
    SkeletonAnimation* standIn = SkeletonAnimation::createStandIn("gone/hero.json");
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->isStandIn());
    standIn->setPosition(Vec2(300, 200));
    scene->addChild(standIn);
    driver.step(); // its updates run from the frame after it entered
    EXPECT_EQ(driver.logLines().size(), 1u) << "said once, when made";
    EXPECT_TRUE(driver.logContains("'gone/hero.json' could not be loaded"));

    std::vector<std::string> heard;
    standIn->setStartListener([&](TrackEntry* e) { heard.push_back("start " + e->getAnimationName()); });
    standIn->setCompleteListener(
        [&](TrackEntry* e) { heard.push_back("complete " + e->getAnimationName()); });
    EXPECT_TRUE(standIn->setMix("walk", "run", 0.2f));

    struct Case {
        const char* name;
        bool loop;
    };
    for (const Case& c : {Case{"walk", false}, Case{"run", true}}) {
        SCOPED_TRACE(c.name);
        heard.clear();
        bool ownComplete = false;
        TrackEntry* entry = standIn->setAnimation(0, c.name, c.loop);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getAnimationName(), c.name);
        standIn->setTrackCompleteListener(entry, [&](TrackEntry*) { ownComplete = true; });
        EXPECT_EQ(heard, std::vector<std::string>{std::string("start ") + c.name});
        driver.step();
        EXPECT_TRUE(ownComplete);
        EXPECT_EQ(heard.back(), std::string("complete ") + c.name);
        // Once: a looping one has no loops to count.
        driver.step(10);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("complete ") + c.name), 1);
        EXPECT_EQ(standIn->getCurrent(0), entry);
    }

    // One queued after another follows it, and completes in its turn.
    heard.clear();
    standIn->setAnimation(1, "jump", false);
    ASSERT_NE(standIn->addAnimation(1, "land", false), nullptr);
    driver.step(3);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "complete jump"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "complete land"), heard.end());

    // Nothing to draw or to pose, and no box but its place.
    EXPECT_EQ(standIn->getDrawData().getVertexCount(), 0u);
    EXPECT_FALSE(standIn->setSkin("red"));
    EXPECT_FALSE(standIn->setAttachment("hand", "sword"));
    standIn->setToSetupPose();
    EXPECT_EQ(standIn->getBoundingBox(), Rect(300, 200, 0, 0));
    EXPECT_EQ(driver.logLines().size(), 1u) << "no more lines for the calls it answered";
    EXPECT_TRUE(driver.missingAssets().empty());
}

} // namespace
