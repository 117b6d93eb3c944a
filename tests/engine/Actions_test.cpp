/*
 * Drives actions on a scene node frame by frame and checks position, scale, opacity, rotation and
 * callback counts at chosen frames. The fixture's start() spends the frame in which an action
 * begins, so n later steps stand for n/60 s of action time and the expected values follow from
 * that. Tests that run an action directly on a node must step that first frame themselves. Checks
 * fall on part-way frames as well as on the end, because an action can land correctly after a
 * wrong path.
 */
#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Gives each test a running scene with one node at the origin. The scene must be running before an
// action is added, since the driver's steps are what move the node's actions on.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = Scene::create();
        driver.runScene(scene);
        node = Node::create();
        scene->addChild(node);
    }

    // Runs the action through the frame it starts in, so that later steps each add 1/60 s.
    void start(Action* action)
    {
        node->runAction(action);
        driver.step();
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionsTest, DelayedCallFiresOnTheSixtiethFrameAfterTheFrameItStarted)
{
    // Zero doubles as "not fired yet" and ends the loop below once it changes. The callback reads
    // the loop's counter by reference, so it records the frame being stepped at that moment.
    int firedAfter = 0;
    int frames = 0;
    start(Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] { firedAfter = frames; })));
    // The bound of 70 makes a late or lost callback fail on the comparison instead of looping
    // forever; 1.0 s at 1/60 s a frame is due at 60.
    for (frames = 1; frames <= 70 && firedAfter == 0; ++frames) {
        driver.step();
    }
    EXPECT_EQ(firedAfter, 60);
}

TEST_F(ActionsTest, CallbackChainsFromCallbacksKeepTheirOwnDelays)
{
    // A delay started from a callback counts from the frame of that callback.
    std::vector<uint64_t> frames;
    Director* director = Director::getInstance();
    // The frame that start() is about to step. Subtracting it turns the director's running total
    // into frames since the action began, whatever ran before.
    const uint64_t first = director->getTotalFrames() + 1;
    start(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                               frames.push_back(director->getTotalFrames() - first);
                               // Adds an action to the node while the node's own actions are being
                               // stepped. Its 30 frames must follow the outer 30, giving 60, not
                               // 59 or 61.
                               node->runAction(
                                   Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                                        frames.push_back(director->getTotalFrames() - first);
                                                    })));
                           })));
    driver.advance(1.5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], 30u);
    EXPECT_EQ(frames[1], 60u);
}

TEST_F(ActionsTest, SequenceSpawnAndRepeatForeverCompose)
{
    int rounds = 0;
    // The spawn lasts as long as its longer part, 0.5 s, and the three instant steps after it put
    // the node back, so rounds start alike.
    auto* round = Sequence::create(
        Spawn::create(MoveBy::create(0.5f, Vec2(60, 0)), ScaleTo::create(0.25f, 2.0f)),
        CallFunc::create([&] { ++rounds; }), Place::create(Vec2::ZERO), ScaleTo::create(0.0f, 1.0f));
    start(RepeatForever::create(round));

    // Half of the move gives x = 60 * 0.25 / 0.5 = 30, while the shorter scale has just finished.
    driver.step(15); // 0.25 s into the first round
    EXPECT_NEAR(node->getPositionX(), 30.0f, 0.01f);
    EXPECT_FLOAT_EQ(node->getScale(), 2.0f);
    driver.step(15); // the end of the first round: the instants ran and reset the node
    EXPECT_EQ(rounds, 1);
    EXPECT_NEAR(node->getPositionX(), 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(node->getScale(), 1.0f);
    driver.step(6); // 0.1 s into the second round
    EXPECT_NEAR(node->getPositionX(), 12.0f, 0.01f);
    // 0.5 + 0.1 + 10 = 10.6 s in all, and 10.6 / 0.5 = 21.2, so 21 rounds are complete. Time lost
    // at the round borders would lower the count.
    driver.advance(10.0);
    EXPECT_EQ(rounds, 21);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, RepeatRunsItsActionTheGivenTimesThenEnds)
{
    int calls = 0;
    // Each round moves on from where the last one ended, so x grows by 10 per 0.25 s: 20 after two
    // rounds, 30 after three.
    start(Repeat::create(
        Sequence::create(MoveBy::create(0.25f, Vec2(10, 0)), CallFunc::create([&] { ++calls; })), 3));
    driver.advance(0.5);
    EXPECT_EQ(calls, 2);
    EXPECT_NEAR(node->getPositionX(), 20.0f, 0.01f);
    // Runs well past the end at 0.75 s, so a fourth round would show in both the count and the
    // position.
    driver.advance(1.0);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 0.01f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, FadesEndExactlyAtTheirOpacity)
{
    node->setOpacity(0);
    start(Sequence::create(FadeIn::create(0.5f), DelayTime::create(0.5f), FadeTo::create(0.5f, 128)));
    // Half of the fade is 127.5; the tolerance of 2 leaves room for rounding to a whole opacity.
    driver.step(15);
    EXPECT_NEAR(node->getOpacity(), 127, 2);
    driver.step(15);
    EXPECT_EQ(node->getOpacity(), 255);
    // The delay ends 1.0 s after the start and the second fade at 1.5 s, which is where these
    // frames arrive.
    driver.advance(1.0);
    EXPECT_EQ(node->getOpacity(), 128);
}

TEST_F(ActionsTest, EasesReshapeProgressAndLandOnTheTarget)
{
    auto* back = Node::create();
    auto* elastic = Node::create();
    scene->addChild(back);
    scene->addChild(elastic);
    back->setScale(0.0f);
    elastic->setScale(0.0f);
    back->runAction(EaseBackOut::create(ScaleTo::create(1.0f, 1.0f)));
    elastic->runAction(EaseElasticOut::create(ScaleTo::create(1.0f, 1.0f), 0.3f));
    driver.step();
    // Scaling from 0 to 1 makes the scale equal to the eased progress, so a peak above 1.05 is an
    // overshoot of more than 5 percent.
    float backPeak = 0.0f;
    for (int i = 0; i < 60; ++i) {
        driver.step();
        backPeak = std::max(backPeak, back->getScale());
    }
    EXPECT_GT(backPeak, 1.05f); // the back ease overshoots
    EXPECT_FLOAT_EQ(back->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(elastic->getScale(), 1.0f);

    auto* expo = Node::create();
    scene->addChild(expo);
    expo->runAction(EaseExponentialIn::create(MoveTo::create(1.0f, Vec2(100, 0))));
    driver.step();
    driver.step(30);
    // 2^-5 is about 0.031, so x is near 3.1 where a linear move would be at 50.
    EXPECT_LT(expo->getPositionX(), 5.0f); // slow start: 2^(10*(0.5-1)) of the way
    driver.step(30);
    EXPECT_FLOAT_EQ(expo->getPositionX(), 100.0f);
}

TEST_F(ActionsTest, RotateToTakesTheShortWayRound)
{
    node->setRotation(350.0f);
    start(RotateTo::create(1.0f, 10.0f));
    driver.step(30);
    EXPECT_NEAR(node->getRotation(), 360.0f, 0.01f); // 20 degrees forward, not 340 back
    driver.step(30);
    // Accepts the end angle whether it is kept as 370 or wrapped to 10: (370 + 360) mod 360 and
    // (10 + 360) mod 360 are both 10.
    EXPECT_NEAR(std::fmod(node->getRotation() + 360.0f, 360.0f), 10.0f, 0.01f);
}

TEST_F(ActionsTest, RemoveSelfEndsTheRestOfItsSequence)
{
    bool ranAfter = false;
    start(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                           CallFunc::create([&] { ranAfter = true; })));
    driver.advance(0.5);
    EXPECT_FALSE(ranAfter);
    // Asks the scene and not the node, because removal may have released the node.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ActionsTest, StoppingByTagLeavesOtherActions)
{
    auto* move = MoveBy::create(1.0f, Vec2(60, 0));
    move->setTag(7);
    // Run without start(), so that both moves begin in the one frame stepped on the next line and
    // stay level.
    node->runAction(move);
    start(MoveBy::create(1.0f, Vec2(0, 60)));
    driver.step(30);
    // Stopped half way, the tagged move leaves x at 30 while the other carries y on to 60.
    node->stopActionByTag(7);
    driver.step(30);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 0.01f);
    EXPECT_NEAR(node->getPositionY(), 60.0f, 0.01f);
}

} // namespace
