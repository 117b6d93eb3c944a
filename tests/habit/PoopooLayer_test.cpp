// The toilet stage played by touch: the drag onto the target, five seconds of
// unbroken holding, the second-loop listeners, the paper and the flush lever.
#include "StagePlayFixture.h"
#include "support/DamagedAssetPack.h"

#include "engine/base/FileUtils.h"

#include "engine/scene/Layer.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

class ToiletTest : public StagePlayFixture {
protected:
    void SetUp() override
    {
        startAt(kToiletIndex);
        stage = stageAt<PoopooLayer>(kToiletIndex);
        ASSERT_NE(stage, nullptr);
        driver.step();
    }
    bool powerSounding() const { return sounding("snd_power.mp3", "5/"); }
    // Up to the holding step, the character on its target.
    void toPower()
    {
        dragCharacterOn(stage);
        driver.step();
        ASSERT_EQ(stage->gameState, PoopooLayer::kPower);
    }
    // Up to the filled gauge, the finger lifted.
    void toPowerDone()
    {
        toPower();
        holdCharacter(stage, 300);
        ASSERT_TRUE(stage->powerDone);
        driver.touchEnded(stage->targetPoint);
    }
    // Up to the paper step with panel 1 back in view.
    void toPaper()
    {
        toPowerDone();
        ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPanel3; }, 5.0));
        driver.advance(2.0);
        driver.tap(Vec2(500, 300));
        ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPaper; }, 6.0));
        driver.advance(2.0);
    }

    PoopooLayer* stage = nullptr;
};

TEST_F(ToiletTest, TheCharacterIsCaughtWithin60OfTheTargetTakenWithHMinusTheTargetsY)
{
    EXPECT_EQ(stage->characterTarget(), Vec2(488.5f, 262));
    EXPECT_EQ(stage->paperTarget(), Vec2(488.5f, 182));
    EXPECT_EQ(stage->targetPoint, Vec2(488.5f, 352));
    EXPECT_EQ(plays("snd_voice.mp3", "5/"), 1);
    EXPECT_EQ(plays("narr_01.mp3", "5/"), 1);

    // Where the character will stand is 90 off its drop target: not caught, and back on release.
    driver.touchBegan(stage->startPoint);
    EXPECT_EQ(plays("snd_catch.mp3", "5/"), 1);
    driver.touchMoved(stage->targetPoint);
    driver.touchMoved(stage->characterTarget() + Vec2(61, 0));
    EXPECT_FALSE(stage->catchDone);
    driver.touchEnded(stage->characterTarget() + Vec2(61, 0));
    EXPECT_EQ(stage->skeleton1a->getPosition(), stage->startPoint);

    driver.advance(kGateGap);
    driver.touchBegan(stage->startPoint);
    driver.touchMoved(stage->characterTarget() + Vec2(60, -60));
    EXPECT_TRUE(stage->catchDone);
    EXPECT_EQ(logCount("cardFormat"), 1);
    driver.step(); // the stage's update of the next frame sees the character caught
    EXPECT_EQ(stage->gameState, PoopooLayer::kPower);
    EXPECT_FALSE(stage->skeleton1a->isVisible());
    EXPECT_FALSE(stage->markSprite->isVisible());
    EXPECT_TRUE(stage->skeleton1b->isVisible());
    EXPECT_TRUE(stage->gaugeLayer->isVisible());
    driver.touchEnded(stage->characterTarget());
    driver.advance(1.0);
    EXPECT_EQ(plays("narr_02.mp3", "5/"), 1);
}

TEST_F(ToiletTest, TheGaugeNeedsFiveSecondsOfUnbrokenHolding)
{
    toPower();
    holdCharacter(stage, 150);
    EXPECT_TRUE(stage->pressing);
    EXPECT_TRUE(powerSounding());
    EXPECT_EQ(currentAnimation(stage->skeleton1b), "2");
    EXPECT_NEAR(stage->powerProgress, 0.5f, 1e-4f);
    driver.touchEnded(stage->targetPoint); // lifting empties it
    EXPECT_FALSE(stage->pressing);
    EXPECT_FALSE(powerSounding());
    EXPECT_FLOAT_EQ(stage->powerProgress, 0.0f);
    EXPECT_FLOAT_EQ(stage->gaugeBar->getPercentage(), 0.0f);
    EXPECT_EQ(currentAnimation(stage->skeleton1b), "1");

    holdCharacter(stage, 299);
    EXPECT_FALSE(stage->powerDone);
    EXPECT_FALSE(stage->gaugeDoneMark->isVisible());
    driver.step(); // frame 300: five seconds
    EXPECT_TRUE(stage->powerDone);
    EXPECT_FLOAT_EQ(stage->powerProgress, 1.0f);
    EXPECT_TRUE(stage->gaugeDoneMark->isVisible());
    EXPECT_EQ(logCount("cardFormat"), 2);
    EXPECT_FALSE(stage->playEnable);
    EXPECT_FALSE(stage->skeleton1b->isVisible());
    EXPECT_TRUE(stage->skeleton1c->isVisible());
    EXPECT_EQ(plays("narr_03.mp3", "5/"), 1);
    driver.advance(1.0);
    EXPECT_EQ(plays("snd_good.mp3", "5/"), 1);
}

TEST_F(ToiletTest, ACancelledTouchEmptiesTheGaugeAndStopsItsSound)
{
    toPower();
    holdCharacter(stage, 200);
    driver.touchCancelled(stage->targetPoint);
    EXPECT_FALSE(stage->pressing);
    EXPECT_FALSE(powerSounding());
    EXPECT_FLOAT_EQ(stage->powerProgress, 0.0f);
    driver.step(120);
    EXPECT_FLOAT_EQ(stage->powerProgress, 0.0f);
}

TEST_F(ToiletTest, StepThreeBeginsWhenTheRestartedLoopCompletesItsSecondLoop)
{
    toPowerDone(); // the lift restarted "1" (1.25 s a loop)
    const int frames = static_cast<int>(2.5 * 60);
    driver.step(frames - 2);
    EXPECT_EQ(stage->gameState, PoopooLayer::kPower);
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPanel3; }, 0.1));
    // Panel 3 slides up, panel 1 with it; touches wait for the 2 s of the change.
    EXPECT_FALSE(stage->playEnable);
    driver.advance(kGateGap);
    driver.touchBegan(Vec2(500, 300));
    EXPECT_FALSE(stage->panel3Touched);
    driver.touchEnded(Vec2(500, 300));
    driver.advance(2.0);
    EXPECT_EQ(stage->panel3->getPosition(), Vec2(0, 0));
    EXPECT_EQ(stage->panel1->getPosition(), Vec2(0, 614));
    EXPECT_TRUE(stage->playEnable);
    driver.tap(Vec2(500, 300), 1); // a second finger: refused
    EXPECT_FALSE(stage->panel3Touched);
}

TEST_F(ToiletTest, ALongFrameCannotSkipTheSecondLoop)
{
    toPowerDone();
    // One loop of "1" in normal frames, then one frame long enough to pass two more.
    ASSERT_TRUE(driver.advanceUntil(
        [this] { return stage->skeleton1b->getCurrent(0)->getTrackTime() >= 1.3f; }, 2.0));
    stage->skeleton1b->update(2.6f);
    EXPECT_EQ(stage->gameState, PoopooLayer::kPanel3);
}

TEST_F(ToiletTest, LeavingTheHoldingStepWithTheFingerDownStopsThePowerSound)
{
    toPower();
    holdCharacter(stage, 300);
    ASSERT_TRUE(stage->powerDone);
    ASSERT_TRUE(powerSounding());
    // The character's loop is restarted under the finger, as a new animation would.
    stage->skeleton1b->setAnimation(0, "1", true);
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPanel3; }, 3.0));
    EXPECT_FALSE(stage->pressing);
    EXPECT_FALSE(powerSounding());
    driver.touchEnded(stage->targetPoint);
    driver.step(60);
    EXPECT_FALSE(powerSounding());
}

TEST_F(ToiletTest, PanelThreeTakesOneTouchAndItsSecondLoopBringsPanelOneBack)
{
    toPowerDone();
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPanel3; }, 5.0));
    driver.advance(2.0);
    driver.tap(Vec2(100, 100));
    EXPECT_TRUE(stage->panel3Touched);
    EXPECT_EQ(plays("snd_touch.mp3", "5/"), 1);
    EXPECT_EQ(currentAnimation(stage->skeleton3), "2");
    EXPECT_FALSE(stage->playEnable);
    // "2" of panel 3 lasts 1.75 s: two loops are 3.5 s.
    driver.step(static_cast<int>(3.5 * 60) - 3);
    EXPECT_FALSE(stage->panel3Done);
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kPaper; }, 0.1));
    EXPECT_TRUE(stage->arrowSprite->isVisible());
    driver.advance(2.0);
    EXPECT_EQ(stage->panel1->getPosition(), Vec2(0, 0));
    EXPECT_EQ(stage->panel3->getPosition(), Vec2(0, -614));
    EXPECT_TRUE(stage->playEnable);
}

TEST_F(ToiletTest, PaperLetGoWhereTheFingerStoodHidesAndTheRollPulsesAgain)
{
    toPaper();
    const Vec2 roll = stage->paperRoll->getPosition();
    driver.touchBegan(roll);
    EXPECT_TRUE(stage->paper->isVisible());
    EXPECT_EQ(stage->draggedNode, stage->paper);
    EXPECT_EQ(stage->paperRoll->getNumberOfRunningActions(), 0u);
    driver.touchMoved(roll + Vec2(50, 0));
    driver.touchEnded(roll + Vec2(50, 0)); // where the paper is: it goes back
    EXPECT_FALSE(stage->paper->isVisible());
    EXPECT_GT(stage->paperRoll->getNumberOfRunningActions(), 0u);

    driver.advance(kGateGap);
    driver.touchBegan(roll);
    driver.touchMoved(roll + Vec2(50, 0));
    driver.touchEnded(roll + Vec2(60, 0)); // elsewhere: the paper stays where it was left
    EXPECT_TRUE(stage->paper->isVisible());
    EXPECT_EQ(stage->paper->getPosition(), roll + Vec2(50, 0));
    EXPECT_EQ(stage->draggedNode, nullptr);

    driver.advance(kGateGap);
    driver.touchBegan(roll);
    driver.touchMoved(stage->paperTarget() + Vec2(80, 80));
    EXPECT_TRUE(stage->paperUsed);
    EXPECT_FALSE(stage->paper->isVisible());
    EXPECT_FALSE(stage->arrowSprite->isVisible());
    EXPECT_FALSE(stage->playEnable);
    EXPECT_EQ(currentAnimation(stage->skeleton1c, 1), "2");
    EXPECT_EQ(stage->skeleton1c->getCurrent(0), nullptr);
    driver.touchEnded(stage->paperTarget());
    // "2" of the character lasts 1.3 s; its end gives the third card.
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->paperCardGiven; }, 1.5));
    EXPECT_EQ(logCount("cardFormat"), 3);
    EXPECT_EQ(stage->gameState, PoopooLayer::kLever);
    driver.advance(2.0);
    EXPECT_EQ(plays("narr_04.mp3", "5/"), 1);
    EXPECT_EQ(stage->panel2->getPosition(), Vec2(0, 0));
    EXPECT_EQ(stage->panel1->getPosition(), Vec2(-1024, 0));
}

TEST_F(ToiletTest, TheLeverTurnedTo299DoesNothingAndTo30PullsTheFlush)
{
    toPaper();
    driver.touchBegan(stage->paperRoll->getPosition());
    driver.touchMoved(stage->paperTarget());
    driver.touchEnded(stage->paperTarget());
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kLever; }, 2.0));
    driver.advance(2.0);

    pullLever(stage, -59.9f);
    EXPECT_NEAR(stage->lever->getRotation(), -29.9f, 1e-3f);
    EXPECT_FALSE(stage->leverPulled);
    EXPECT_TRUE(stage->leverHint->isVisible());
    pullLever(stage, -0.11f); // on from where it was left, past -30
    EXPECT_TRUE(stage->leverPulled);
    EXPECT_FALSE(stage->leverHint->isVisible());
    EXPECT_EQ(currentAnimation(stage->skeleton2), "2");
    EXPECT_EQ(plays("snd_water.mp3", "5/"), 1);
    EXPECT_EQ(logCount("cardFormat"), 4);
    EXPECT_EQ(stage->gameState, PoopooLayer::kFinished);
    driver.advance(0.5);
    EXPECT_FLOAT_EQ(stage->lever->getRotation(), 30.0f);
    // All four cards carry the number 1000.
    EXPECT_EQ(plays("card_1000.mp3", ""), 4);
    driver.advance(4.0);
    EXPECT_EQ(logCount("endFormat"), 0);
    driver.advance(0.6);
    EXPECT_EQ(logCount("endFormat"), 1);
}

// The roll or the lever missing from the pack: an empty picture of their size stands
// where they would be, and the paper and the flush are still played to the end.
class ToiletWithoutAPictureTest : public ToiletTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        pack = std::make_unique<testing_support::DamagedAssetPack>(
            std::string("habit/game5_5/5/") + GetParam(), testing_support::DamagedAssetPack::Damage::Missing);
        ASSERT_FALSE(pack->root().empty()) << pack->error();
        driver.setStrict(false);
        FileUtils::getInstance()->setSearchPaths({pack->root()});
        ToiletTest::SetUp();
    }
    std::unique_ptr<testing_support::DamagedAssetPack> pack;
};

TEST_P(ToiletWithoutAPictureTest, ThePaperAndTheLeverAreStillPlayedWhereTheyWouldStand)
{
    toPaper();
    driver.touchBegan(stage->paperRoll->getPosition() + Vec2(50, 50)); // inside the roll, off its middle
    driver.touchMoved(stage->paperTarget());
    driver.touchEnded(stage->paperTarget());
    EXPECT_TRUE(stage->paperUsed);
    ASSERT_TRUE(driver.advanceUntil([this] { return stage->gameState == PoopooLayer::kLever; }, 2.0));
    driver.advance(2.0);
    pullLever(stage, -60.0f);
    EXPECT_TRUE(stage->leverPulled);
    EXPECT_TRUE(driver.advanceUntil([this] { return logCount("endFormat") == 1; }, 6.0));
    EXPECT_EQ(logCount("cardFormat"), 4);
}

INSTANTIATE_TEST_SUITE_P(RollOrLever, ToiletWithoutAPictureTest, ::testing::Values("1_e_1.png", "2_c_1.png"),
                         [](const ::testing::TestParamInfo<const char*>& paramInfo) {
                             return std::string(paramInfo.param[0] == '1' ? "Roll" : "Lever");
                         });

} // namespace
