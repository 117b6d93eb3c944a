// The tooth-brushing stage played by touch: toothpaste taps, brushing counted in
// moves, and rinsing counted in frames with the cup at the mouth.
#include "StagePlayFixture.h"

#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

class BrushTeethTest : public StagePlayFixture {
protected:
    void SetUp() override
    {
        startAt(kBrushIndex);
        stage = stageAt<BrushTeethLayer>(kBrushIndex);
        ASSERT_NE(stage, nullptr);
    }
    int pastes() const { return plays("snd_paste.mp3", "4/"); }
    Vec2 mouth() const { return brushingCharacter(stage); }
    Vec2 cupRest() const { return Vec2(908, 614 - 389); }

    BrushTeethLayer* stage = nullptr;
};

TEST_F(BrushTeethTest, ThreePasteTapsAwardTheFirstCardAndSlideToTheSecondScene)
{
    EXPECT_EQ(plays("narr_01.mp3", "4/"), 1);
    const Vec2 character = stage->pasteCharacter->getPosition();
    driver.step();
    driver.tap(character + Vec2(250, 0)); // beyond the 200-unit reach: the touch effect only
    EXPECT_EQ(pastes(), 0);

    driver.advance(kGateGap);
    driver.tap(character + Vec2(190, -190));
    EXPECT_EQ(pastes(), 1);
    EXPECT_TRUE(stage->pasteBusy);
    EXPECT_EQ(currentAnimation(stage->pasteCharacter), "1");
    driver.advance(kGateGap);
    driver.tap(character); // the animation still runs
    EXPECT_EQ(pastes(), 1);

    for (const char* next : {"2", "3"}) {
        driver.advanceUntil([this] { return !stage->pasteBusy; }, 2.0);
        driver.advance(kGateGap);
        driver.tap(character);
        EXPECT_EQ(currentAnimation(stage->pasteCharacter), next);
    }
    EXPECT_EQ(logCount("cardFormat"), 0);
    driver.advanceUntil([this] { return !stage->pasteBusy; }, 2.0);
    // The third animation's end closes the step in the same frame.
    EXPECT_EQ(stage->pasteCount, 4);
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kBrushing);
    EXPECT_EQ(logCount("cardFormat"), 1);
    EXPECT_TRUE(stage->gaugeLayer->isVisible());
    driver.advance(2.0);
    EXPECT_EQ(stage->sceneOneLayer->getPosition(), Vec2(-1024, 0));
    EXPECT_EQ(stage->sceneTwoLayer->getPosition(), Vec2(0, 0));
    EXPECT_EQ(plays("narr_02.mp3", "4/"), 1);
}

TEST_F(BrushTeethTest, AFourthPasteTapBeforeTheStepClosesPlaysTheSoundButStartsNoAnimation)
{
    // Three animations complete in the touch's frame after the stage's update has run
    // (a timer runs after the node updates; one made between frames waits a frame), so
    // the touch comes before the update that closes the step.
    stage->scheduleOnce([this](float) { stage->pasteCount = 3; }, 0.0f, "three pastes done");
    driver.step();
    ASSERT_EQ(stage->pasteCount, 0);
    driver.touchBegan(stage->pasteCharacter->getPosition());
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kPaste);
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(stage->pasteCharacter->getCurrent(0), nullptr);
    EXPECT_FALSE(stage->pasteBusy);
    driver.step(); // the stage's update of the next frame closes the step
    EXPECT_EQ(stage->pasteCount, 4);
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kBrushing);
}

TEST_F(BrushTeethTest, BrushingNeeds319CountedMovesAndOnlyNearTheCharacter)
{
    putToothpaste(stage);
    const Vec2 at = mouth();
    driver.touchBegan(at + Vec2(150, 0)); // too far to take the toothbrush
    EXPECT_FALSE(stage->brushInHand);
    driver.touchEnded(at + Vec2(150, 0));

    driver.advance(kGateGap);
    brush(stage, 5);
    EXPECT_TRUE(stage->brushInHand);
    EXPECT_TRUE(sounding("snd_chika.mp3", "4/"));
    EXPECT_EQ(currentAnimation(stage->character), "2");
    // The foam swells twice and shrinks twice from 0, then is sized from the foam.
    EXPECT_NEAR(stage->foamSprite1->getScale(), 4.0f * 0.02f, 1e-5f);
    EXPECT_FLOAT_EQ(stage->foamSprite2->getScale(), stage->foamSprite1->getScale());
    EXPECT_EQ(stage->foamSprite1->getTag(), -1);
    driver.touchMoved(at + Vec2(0, 101)); // out of reach: no foam
    EXPECT_NEAR(stage->foam, 4.0f, 1e-5f);

    driver.touchEnded(at);
    EXPECT_FALSE(sounding("snd_chika.mp3", "4/"));
    EXPECT_EQ(stage->toothbrush->getPosition(), stage->brushRestPoint);
    EXPECT_TRUE(stage->toothbrush->isVisible());
    EXPECT_EQ(currentAnimation(stage->character), "3");

    driver.advance(kGateGap);
    brush(stage, 313); // 318 in all
    EXPECT_NEAR(stage->foam, 254.4f, 0.01f);
    EXPECT_FALSE(stage->brushDone);
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kBrushing);
    EXPECT_FALSE(stage->gaugeDoneMark->isVisible());
    driver.touchMoved(at);
    EXPECT_FLOAT_EQ(stage->foam, 255.0f);
    EXPECT_TRUE(stage->gaugeDoneMark->isVisible());
    EXPECT_TRUE(stage->brushDone);
    driver.step(); // the stage's update of the next frame sees the brushing done
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kRinsing);
    EXPECT_FALSE(stage->brushInHand);
    EXPECT_FALSE(stage->toothbrush->isVisible());
    EXPECT_EQ(stage->toothbrush->getPosition(), stage->brushRestPoint);
    EXPECT_FALSE(sounding("snd_chika.mp3", "4/"));
    EXPECT_EQ(logCount("cardFormat"), 2);
    driver.touchEnded(at);
}

TEST_F(BrushTeethTest, RinsingNeeds128FramesAtTheMouthAndTakingTheCupAwayPausesIt)
{
    putToothpaste(stage);
    brush(stage, 319);
    driver.touchEnded(mouth());
    ASSERT_EQ(stage->gameState, BrushTeethLayer::kRinsing);

    driver.advance(kGateGap);
    driver.touchBegan(Vec2(100, 100)); // the cup is taken wherever the touch begins
    EXPECT_TRUE(stage->cupInHand);
    EXPECT_TRUE(stage->cupInHandPicture->isVisible());
    EXPECT_FALSE(stage->cup->isVisible());
    EXPECT_FALSE(stage->cupAtMouth);
    driver.touchMoved(mouth()); // at the mouth: the next frame's update rinses
    EXPECT_TRUE(stage->cupAtMouth);
    EXPECT_FLOAT_EQ(stage->foam, 255.0f);
    EXPECT_TRUE(stage->rinseAnimation->isVisible());
    EXPECT_FALSE(stage->cupInHandPicture->isVisible());
    EXPECT_TRUE(sounding("snd_gaggle.mp3", "4/"));
    driver.step(49); // frames 1 to 49 at the mouth
    EXPECT_FLOAT_EQ(stage->foam, 157.0f);

    // Away: this frame's update still finds the cup at the mouth (frame 50), then the rinse waits.
    driver.touchMoved(mouth() + Vec2(151, 0));
    EXPECT_FLOAT_EQ(stage->foam, 155.0f);
    EXPECT_FALSE(stage->cupAtMouth);
    EXPECT_FALSE(sounding("snd_gaggle.mp3", "4/"));
    EXPECT_TRUE(stage->cupInHandPicture->isVisible());
    EXPECT_EQ(currentAnimation(stage->character), "3");
    driver.step(60);
    EXPECT_FLOAT_EQ(stage->foam, 155.0f);

    driver.touchMoved(mouth() + Vec2(150, 150)); // still near on both axes
    EXPECT_FLOAT_EQ(stage->foam, 155.0f);
    driver.step(77); // frames 51 to 127
    EXPECT_FLOAT_EQ(stage->foam, 1.0f);
    EXPECT_EQ(stage->foamSprite1->getOpacity(), 1);
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kRinsing);
    driver.step(); // frame 128
    EXPECT_FLOAT_EQ(stage->foam, 0.0f);
    EXPECT_EQ(stage->gameState, BrushTeethLayer::kFinished);
    EXPECT_EQ(logCount("cardFormat"), 3);
    EXPECT_FALSE(stage->cupInHand);
    EXPECT_TRUE(stage->cup->isVisible());
    EXPECT_FALSE(sounding("snd_gaggle.mp3", "4/"));
    EXPECT_TRUE(habit->stageOver);
    EXPECT_EQ(currentAnimation(stage->character), "4");

    driver.touchEnded(mouth());
    driver.advance(1.0);
    EXPECT_EQ(plays("snd_happy.mp3", "4/"), 1);
    EXPECT_EQ(logCount("endFormat"), 0);
    driver.advance(3.0);
    EXPECT_EQ(logCount("endFormat"), 1);
}

TEST_F(BrushTeethTest, ACupPutDownAtTheMouthShowsAsTheCupAtRest)
{
    putToothpaste(stage);
    brush(stage, 319);
    driver.touchEnded(mouth());
    driver.advance(kGateGap);
    driver.touchBegan(cupRest());
    driver.touchMoved(mouth());
    ASSERT_TRUE(stage->cupAtMouth);
    driver.touchEnded(mouth());

    EXPECT_FALSE(stage->cupInHand);
    EXPECT_FALSE(stage->cupAtMouth);
    EXPECT_TRUE(stage->cup->isVisible());
    EXPECT_EQ(stage->cup->getPosition(), cupRest());
    EXPECT_FALSE(stage->cupInHandPicture->isVisible());
    EXPECT_FALSE(stage->rinseAnimation->isVisible());
    EXPECT_FALSE(sounding("snd_gaggle.mp3", "4/"));
    const float left = stage->foam;
    driver.step(10);
    EXPECT_FLOAT_EQ(stage->foam, left);
}

TEST_F(BrushTeethTest, WhilePausedMovesBuildNoFoamAndALiftPutsTheBrushDown)
{
    putToothpaste(stage);
    brush(stage, 10);
    const float before = stage->foam;
    habit->menuStopCallback(nullptr);
    driver.touchMoved(mouth() + Vec2(20, 0));
    EXPECT_FLOAT_EQ(stage->foam, before);
    driver.touchEnded(mouth());
    EXPECT_FALSE(stage->brushInHand);
    EXPECT_EQ(stage->toothbrush->getPosition(), stage->brushRestPoint);
    driver.advance(kGateGap);
    driver.touchBegan(mouth());
    EXPECT_FALSE(stage->brushInHand);
}

TEST_F(BrushTeethTest, ACancelledTouchPutsTheBrushDownAndStopsItsSound)
{
    putToothpaste(stage);
    brush(stage, 10);
    ASSERT_TRUE(stage->brushInHand);
    driver.touchCancelled(mouth());
    EXPECT_FALSE(stage->brushInHand);
    EXPECT_FALSE(sounding("snd_chika.mp3", "4/"));
    EXPECT_EQ(stage->toothbrush->getPosition(), stage->brushRestPoint);
    EXPECT_EQ(currentAnimation(stage->character), "3");
}

TEST_F(BrushTeethTest, TheGaugeIconIsMadeFromItsOwnFile)
{
    ASSERT_NE(stage->gaugeIcon, nullptr);
    EXPECT_EQ(stage->gaugeIcon->getContentSize(), Size(64, 64));
    EXPECT_EQ(stage->gaugeLayer->getParent(), stage->sceneTwoLayer);
    EXPECT_EQ(stage->gaugeLayer->getLocalZOrder(), 3);
}

} // namespace
