// The wake-up stage played by touch: curtains, windows, the alarm clock, the bed, the
// tickling and the end, and what a paused game does to a drag.
#include "HabitFixture.h"
#include "support/DamagedAssetPack.h"

#include "habit/WakeupLayer.h"

#include "app/Util.h"

#include "engine/base/FileUtils.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace engine;

namespace {

// Prefix for the stage's own sounds and for the assets the damaged packs spoil. Shared sounds such
// as game_base_5.mp3 lie outside it and are named in full.
const std::string kFolder = "habit/game5_5/1/";

// The helpers build on one another and leave the stage at a known step. openWindows() opens the
// curtains itself but needs start() first, while ringAndTapClock() and makeBed() call start()
// themselves, so a test that uses those two must not start the stage again. They return void
// because gtest's ASSERT macros need that.
class WakeupTest : public HabitFixture {
protected:
    void start()
    {
        startStage(0);
        wake = stage<WakeupLayer>();
        ASSERT_NE(wake, nullptr);
        driver.step(); // the first update: curtains and windows
        ASSERT_EQ(wake->gameState, 1);
    }
    // Where a room object is on the screen now.
    Vec2 onScreen(Node* node) const { return node->getPosition() + wake->roomLayer->getPosition(); }
    // A node's position is that of its anchor point, so the centre lies (0.5 - anchor) * size away
    // from it: with an anchor x of 0 and a width of 200 that is 100 to the right. The size is the
    // unscaled one, so take the centre of a curtain before a drag has narrowed it.
    Vec2 centreOf(Sprite* s) const
    {
        const Size size = s->getContentSize();
        const Vec2 a = s->getAnchorPoint();
        return onScreen(s) + Vec2((0.5f - a.x) * size.width, (0.5f - a.y) * size.height);
    }
    // The pause after the drag keeps the next touch from following too closely on this one.
    void dragBy(const Vec2& from, float dx)
    {
        driver.drag(from, from + Vec2(dx, 0), 20);
        driver.advance(0.1);
    }
    void openCurtains()
    {
        // The curtains open outwards, left one to the left and right one to the right. 220 units
        // is a little more than the roughly 208 a curtain needs.
        dragBy(centreOf(wake->leftCurtain), -220);
        dragBy(centreOf(wake->rightCurtain), 220);
        ASSERT_TRUE(wake->leftCurtainDone && wake->rightCurtainDone);
    }
    void openWindows()
    {
        openCurtains();
        tap(centreOf(wake->leftWindow));
        tap(centreOf(wake->rightWindow));
        ASSERT_TRUE(wake->leftWindowDone && wake->rightWindowDone);
        // The taps set the window flags; the stage's update then has to run for gameState to move
        // on to 2.
        driver.step();
        ASSERT_EQ(wake->gameState, 2);
    }
    // The clock is a skeleton and not a sprite, so its spot comes from the bounding box. That box
    // is in room coordinates, and the room's position is added at the moment of the call because
    // the room rises while the clock waits.
    Vec2 clockSpot() const
    {
        const Rect box = wake->clock->getBoundingBox();
        return Vec2(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2) +
               wake->roomLayer->getPosition();
    }
    // `after` is the time in seconds between clockState turning 1 and the tap. The alarm sound
    // starts later than that state: at 0.1 the tap comes before it, at 2.5 the alarm is already
    // sounding.
    void ringAndTapClock(double after)
    {
        start();
        openWindows();
        ASSERT_TRUE(driver.advanceUntil([&] { return wake->clockState == 1; }, 1.0));
        driver.advance(after);
        tap(clockSpot());
        ASSERT_EQ(wake->clockState, 2);
    }
    void makeBed()
    {
        ringAndTapClock(0.5);
        ASSERT_TRUE(driver.advanceUntil([&] { return wake->gameState == 3; }, 6.0));
        driver.advance(1.0); // the room has risen all the way
        for (int i = 0; i < 4; ++i) {
            // Each tap aims at picture 0, even after another picture of the bed has taken its
            // place on the screen.
            tap(centreOf(wake->bedPictures[0]));
        }
        ASSERT_TRUE(wake->bedMade);
        driver.step();
        ASSERT_EQ(wake->gameState, 4);
    }
    // Down on the bed, `moves` moves back and forth inside its box, and up.
    void tickle(int moves)
    {
        // The finger stays down at the end, so a caller can add moves to the same touch or lift it
        // itself.
        const Vec2 bed = centreOf(wake->bedPictures[0]);
        driver.touchBegan(bed);
        for (int i = 0; i < moves; ++i) {
            driver.touchMoved(bed + Vec2(i % 2 ? 60.0f : -60.0f, 0));
        }
    }

    // Set by start() and null until then. The scene tree holds the stage, so a test that removes
    // it must clear this pointer.
    WakeupLayer* wake = nullptr;
};

TEST_F(WakeupTest, StartsClosedWithTheCharacterAsleepAndSnoresAfterASecond)
{
    start();
    EXPECT_EQ(Util::getInstance()->characterNumber, 5);
    EXPECT_TRUE(wake->playEnable);
    EXPECT_EQ(plays(kFolder + "narr_01.mp3"), 1);
    EXPECT_FLOAT_EQ(wake->tickleProgress, 0.1f);
    EXPECT_EQ(wake->character->getCurrent(0)->getAnimationName(), "1");
    EXPECT_TRUE(wake->bedPictures[0]->isVisible());
    EXPECT_FALSE(wake->bedPictures[4]->isVisible());
    EXPECT_FALSE(wake->sunlight->isVisible());
    EXPECT_TRUE(wake->leftCurtainHint->isVisible());
    EXPECT_FALSE(wake->leftWindowHint->isVisible());
    EXPECT_FALSE(wake->gaugeLayer->isVisible());
    EXPECT_EQ(wake->roomLayer->getPosition(), Vec2::ZERO);
    // The expected centres are given as 614, the design height, minus a distance from the top. The
    // room is still at zero here, so room and screen coordinates agree.
    EXPECT_EQ(centreOf(wake->leftCurtain), Vec2(288.5f, 614 - 229.5f));
    EXPECT_EQ(centreOf(wake->rightWindow), Vec2(709, 614 - 214));
    // Slightly more than the one second after which the snoring starts.
    driver.advance(1.05);
    EXPECT_TRUE(audible(kFolder + "snd_sleep.mp3"));
}

TEST_F(WakeupTest, ACurtainOpensAfterAboutTwoHundredAndEightUnitsAndNeverGrowsPastOne)
{
    start();
    const Vec2 from = centreOf(wake->leftCurtain);
    driver.touchBegan(from);
    driver.touchMoved(from + Vec2(50, 0)); // the wrong way
    EXPECT_FLOAT_EQ(wake->leftCurtain->getScaleX(), 1.0f);
    // The scale follows the distance from where the touch began. Were the moves added up, the 50
    // units the wrong way would make this a travel of 255, not 205.
    driver.touchMoved(from + Vec2(-205, 0));
    EXPECT_NEAR(wake->leftCurtain->getScaleX(), 1 - 0.0024f * 205, 1e-4f);
    EXPECT_FALSE(wake->leftCurtainDone);
    // The curtain gives way at half its width: 205 units leave a scale of 0.508, 209 leave 0.498.
    driver.touchMoved(from + Vec2(-209, 0));
    EXPECT_TRUE(wake->leftCurtainDone);
    EXPECT_FALSE(wake->leftCurtain->isVisible());
    EXPECT_TRUE(wake->leftCurtainOpened->isVisible());
    EXPECT_FALSE(wake->leftCurtainHint->isVisible());
    EXPECT_EQ(plays(kFolder + "snd_curtain.mp3"), 1);
    driver.touchEnded(from + Vec2(-209, 0));
    driver.advance(0.1);

    const Vec2 right = centreOf(wake->rightCurtain);
    driver.drag(right, right + Vec2(-100, 0), 5); // the wrong way again
    EXPECT_FLOAT_EQ(wake->rightCurtain->getScaleX(), 1.0f);
    driver.advance(0.1);
    // The next narration waits for the second curtain; the left one alone does not bring it.
    EXPECT_EQ(plays(kFolder + "narr_01_1.mp3"), 0);
    dragBy(right, 220);
    EXPECT_TRUE(wake->rightCurtainDone);
    EXPECT_EQ(plays(kFolder + "narr_01_1.mp3"), 1);
    EXPECT_TRUE(wake->leftWindowHint->isVisible());
    EXPECT_TRUE(wake->rightWindowHint->isVisible());
}

TEST_F(WakeupTest, WindowsOpenOnOneTapEachOnlyAfterBothCurtainsAndOnlyOnce)
{
    start();
    tap(centreOf(wake->leftWindow));
    EXPECT_FALSE(wake->leftWindowDone); // the curtain is in front
    dragBy(centreOf(wake->leftCurtain), -220);
    tap(centreOf(wake->leftWindow));
    EXPECT_FALSE(wake->leftWindowDone); // the right curtain is still closed
    dragBy(centreOf(wake->rightCurtain), 220);

    // The second round taps windows that are already open. The count of two sounds below shows
    // that it was ignored.
    for (int i = 0; i < 2; ++i) {
        tap(centreOf(wake->leftWindow));
        tap(centreOf(wake->rightWindow));
    }
    EXPECT_TRUE(wake->leftWindowDone);
    EXPECT_TRUE(wake->rightWindowDone);
    EXPECT_EQ(plays(kFolder + "snd_window.mp3"), 2); // one per window
    // Long enough for the change from the closed to the opened pictures to end, so the final
    // opacity, skew and scale can be compared exactly.
    driver.advance(0.25);
    EXPECT_EQ(wake->leftWindow->getOpacity(), 0);
    EXPECT_EQ(wake->rightWindowOpened->getOpacity(), 255);
    EXPECT_FLOAT_EQ(wake->leftWindow->getSkewX(), 20.0f);
    EXPECT_FLOAT_EQ(wake->rightWindow->getSkewX(), -20.0f);
    EXPECT_FLOAT_EQ(wake->rightWindow->getScaleX(), 0.8f);
    EXPECT_EQ(wake->gameState, 2);
    // The sum is compared, so it does not matter which of the two counts holds the card at this
    // moment.
    EXPECT_EQ(scene->cardCount + logCount("cardFormat"), 1); // card "01.png" on its way
    EXPECT_TRUE(wake->sunlight->isVisible());
    driver.advance(2.0);
    EXPECT_EQ(plays(kFolder + "narr_02.mp3"), 1);
}

TEST_F(WakeupTest, TheRoomRisesTwoUnitsAFrameOnceTheWindowsAreOpenAndTheHitTestsFollow)
{
    start();
    openWindows();
    // Read after openWindows() and not assumed to be zero, since the room may already have begun
    // to rise. Ten frames at two units then add 20.
    const float y0 = wake->roomLayer->getPositionY();
    driver.step(10);
    EXPECT_FLOAT_EQ(wake->roomLayer->getPositionY(), y0 + 20);
    EXPECT_EQ(wake->touchOffset, wake->roomLayer->getPosition());
    // At two units a frame the 166 units take 83 frames, so three seconds also show that the room
    // stops there.
    driver.advance(3.0);
    EXPECT_FLOAT_EQ(wake->roomLayer->getPositionY(), 166.0f);
    EXPECT_EQ(wake->touchOffset, Vec2(0, 166));
}

TEST_F(WakeupTest, TheClockRingsAndATapQuietsItAndLaterAwardsTheClockCard)
{
    // The tap comes 2.5 s into the ringing, with the alarm sounding. It does not cut the sound at
    // once: the alarm is still audible just after the tap and gone 1.9 s later.
    ringAndTapClock(2.5);
    EXPECT_TRUE(audible(kFolder + "snd_alarm.mp3"));
    EXPECT_FALSE(audible(kFolder + "snd_sleep.mp3")); // the alarm stopped the snoring
    EXPECT_EQ(wake->clock->getCurrent(0)->getAnimationName(), "2");
    EXPECT_EQ(wake->character->getCurrent(0)->getAnimationName(), "2");
    driver.advance(1.9);
    EXPECT_EQ(plays("sound/game_base_5.mp3"), 1);
    EXPECT_FALSE(audible(kFolder + "snd_alarm.mp3"));
    ASSERT_TRUE(driver.advanceUntil([&] { return wake->gameState == 3; }, 4.0));
    EXPECT_EQ(logCount("cardFormat"), 2);
    driver.advance(2.05);
    EXPECT_EQ(plays(kFolder + "narr_03.mp3"), 1);
}

TEST_F(WakeupTest, AClockTappedAtOnceLeavesNoAlarmRingingLater)
{
    ringAndTapClock(0.1);
    // Far longer than the alarm's delay, so a start left pending by the early tap would show. The
    // play count also catches an alarm that began and ended in between.
    driver.advance(10.0);
    EXPECT_FALSE(audible(kFolder + "snd_alarm.mp3"));
    EXPECT_EQ(plays(kFolder + "snd_alarm.mp3"), 0);
    EXPECT_EQ(plays("sound/game_base_5.mp3"), 1);
    EXPECT_GE(wake->gameState, 3);
}

TEST_F(WakeupTest, AStageThatGoesWhileItsAlarmRingsLeavesNoAlarmRinging)
{
    start();
    openWindows();
    ASSERT_TRUE(driver.advanceUntil([&] { return audible(kFolder + "snd_alarm.mp3"); }, 4.0));
    wake->removeFromParentAndCleanup(true);
    // The removed stage may be destroyed, so the pointer must not be used again.
    wake = nullptr;
    driver.step();
    EXPECT_FALSE(audible(kFolder + "snd_alarm.mp3"));
    EXPECT_FALSE(audible(kFolder + "snd_sleep.mp3"));
}

// Without the clock's skeleton nothing rings that nobody could tap quiet: the clock's
// step passes by itself and the stage goes on to the bed.
TEST_F(WakeupTest, WithoutTheClocksSkeletonTheClockStepPassesWithoutAnAlarm)
{
    // The pack must outlive the stage's loading, and its root must be the search path before
    // start(), which loads the skeleton.
    testing_support::DamagedAssetPack pack(kFolder + "hobby_wake_c.json",
                                           testing_support::DamagedAssetPack::Damage::CutInHalf);
    ASSERT_FALSE(pack.root().empty()) << pack.error();
    driver.setStrict(false);
    FileUtils::getInstance()->setSearchPaths({pack.root()});
    start();
    ASSERT_TRUE(wake->clock->isStandIn());
    openWindows();
    ASSERT_TRUE(driver.advanceUntil([&] { return wake->gameState == 3; }, 6.0));
    EXPECT_EQ(plays(kFolder + "snd_alarm.mp3"), 0);
    EXPECT_FALSE(audible(kFolder + "snd_sleep.mp3"));
    // One card for the windows and one for the clock, which is given although nobody tapped it.
    EXPECT_EQ(logCount("cardFormat"), 2);
}

TEST_F(WakeupTest, FourBedTapsMakeTheBedAndShowTheGauge)
{
    ringAndTapClock(0.5);
    ASSERT_TRUE(driver.advanceUntil([&] { return wake->gameState == 3; }, 6.0));
    driver.advance(1.0);
    for (int i = 0; i < 3; ++i) {
        tap(centreOf(wake->bedPictures[0]));
    }
    // The picture shown has the index of the taps made so far: 3 after three taps, 4 for the made
    // bed.
    EXPECT_TRUE(wake->bedPictures[3]->isVisible());
    EXPECT_FALSE(wake->bedMade);
    EXPECT_EQ(wake->character->getCurrent(0)->getAnimationName(), "3");
    tap(centreOf(wake->bedPictures[0]));
    EXPECT_TRUE(wake->bedMade);
    EXPECT_TRUE(wake->bedPictures[4]->isVisible());
    EXPECT_FALSE(wake->bedPictures[3]->isVisible());
    EXPECT_EQ(plays(kFolder + "snd_bed.mp3"), 4);
    EXPECT_EQ(wake->gameState, 4);
    EXPECT_TRUE(wake->gaugeLayer->isVisible());
}

TEST_F(WakeupTest, ThreeHundredTickleMovesWakeTheCharacterAndTheStageEndsFourSecondsAfterTheLastCard)
{
    makeBed();
    tickle(299);
    EXPECT_FALSE(wake->tickleDone);
    // The gauge starts at 0.1 and gains 0.003 a move: 0.1 + 299 * 0.003 = 0.997. The move that
    // follows is the 300th and fills it to 1.
    EXPECT_NEAR(wake->gaugeBar->getPercentage(), 99.7f, 0.01f);
    const Vec2 bed = centreOf(wake->bedPictures[0]);
    driver.touchMoved(bed + Vec2(10, 0));
    EXPECT_TRUE(wake->tickleDone);
    driver.step(); // the stage's update of the next frame sees the tickling done
    EXPECT_EQ(wake->gameState, 5);
    EXPECT_TRUE(scene->stageOver);
    EXPECT_EQ(logCount("cardFormat"), 4);
    EXPECT_EQ(plays(kFolder + "snd_happy.mp3"), 1);
    EXPECT_FALSE(audible(kFolder + "snd_smile.mp3"));
    EXPECT_EQ(wake->character->getCurrent(0)->getAnimationName(), "5");
    EXPECT_TRUE(wake->gaugeDoneMark->isVisible());
    driver.touchEnded(bed);

    // A gap before the new touch, so that its refusal comes from the stage being over and not from
    // following the last touch too closely.
    driver.advance(0.2);
    driver.touchBegan(bed); // the stage is over: refused
    driver.touchMoved(bed + Vec2(20, 0));
    EXPECT_EQ(wake->dragTarget, 0);
    driver.touchEnded(bed);
    // With the 0.2 s above this makes about 3.7 s since the last card, still short of the four
    // seconds; the next half second passes them.
    driver.advance(3.5);
    EXPECT_EQ(logCount("endFormat"), 0);
    driver.advance(0.5);
    EXPECT_EQ(logCount("endFormat"), 1);
}

TEST_F(WakeupTest, TicklingCountsOnlyInsideTheBedAndByATouchThatBeganThere)
{
    makeBed();
    const Vec2 bed = centreOf(wake->bedPictures[0]);
    driver.touchBegan(bed + Vec2(0, 300)); // not on the bed
    // These moves are inside the bed, yet they count for nothing because the touch began 300 units
    // above its centre.
    for (int i = 0; i < 20; ++i) {
        driver.touchMoved(bed + Vec2(i % 2 ? 10.0f : -10.0f, 0));
    }
    driver.touchEnded(bed);
    EXPECT_FLOAT_EQ(wake->tickleProgress, 0.1f);
    driver.advance(0.1);
    driver.touchBegan(bed);
    for (int i = 0; i < 20; ++i) {
        driver.touchMoved(bed + Vec2(0, 400)); // outside its box
    }
    EXPECT_FLOAT_EQ(wake->tickleProgress, 0.1f);
    // The same touch counts again once it is back inside the box: one move, from 0.1 to 0.103.
    driver.touchMoved(bed);
    EXPECT_NEAR(wake->tickleProgress, 0.103f, 1e-5f);
}

TEST_F(WakeupTest, TheLaughPlaysAtMostOnceEveryFourSeconds)
{
    makeBed();
    tickle(150); // the character giggles again every 1.2 s, the laugh plays once
    EXPECT_EQ(plays(kFolder + "snd_smile.mp3"), 1);
    driver.advance(2.0); // the finger rests on the bed
    const Vec2 bed = centreOf(wake->bedPictures[0]);
    // With the 150 moves before, 250 in all bring the gauge to 0.85, so the tickling is not
    // finished and a second laugh is still possible. The rest above carries the time past the four
    // seconds.
    for (int i = 0; i < 100; ++i) {
        driver.touchMoved(bed + Vec2(i % 2 ? 60.0f : -60.0f, 0));
    }
    EXPECT_FALSE(wake->tickleDone);
    const std::vector<double> laughs = playTimes(kFolder + "snd_smile.mp3");
    ASSERT_EQ(laughs.size(), 2u);
    EXPECT_GE(laughs[1] - laughs[0], 4.0 - 1e-6);
}

TEST_F(WakeupTest, ADragWhilePausedChangesNothing)
{
    start();
    const Vec2 from = centreOf(wake->leftCurtain);
    driver.touchBegan(from);
    driver.touchMoved(from + Vec2(-50, 0));
    const float scale = wake->leftCurtain->getScaleX();
    driver.backKey(); // the pause menu
    ASSERT_TRUE(scene->paused);
    // Unpaused, 250 units would have opened the curtain; here the scale must stay where the first
    // 50 units left it.
    driver.touchMoved(from + Vec2(-250, 0));
    EXPECT_FLOAT_EQ(wake->leftCurtain->getScaleX(), scale);
    driver.touchEnded(from + Vec2(-250, 0));
    EXPECT_EQ(wake->dragTarget, 0); // released all the same
    driver.advance(0.2);
    driver.drag(from, from + Vec2(-250, 0), 10);
    EXPECT_FLOAT_EQ(wake->leftCurtain->getScaleX(), scale);
    EXPECT_FALSE(wake->leftCurtainDone);
}

// The bed missing from the sheet: an empty picture of its size stands where it would
// be, and its taps and tickles, off its middle, still play the stage to its end.
class WakeupWithoutTheBedTest : public WakeupTest {
protected:
    // Runs before the test body, so the damaged pack is already the search path when makeBed()
    // starts the stage.
    void SetUp() override
    {
        ASSERT_FALSE(pack.root().empty()) << pack.error();
        driver.setStrict(false);
        FileUtils::getInstance()->setSearchPaths({pack.root()});
    }
    // A member, so that the pack lasts as long as the test. The sheet itself stays, with the one
    // frame e_1.png missing from it.
    testing_support::DamagedAssetPack pack{
        kFolder + "data_item.plist", testing_support::DamagedAssetPack::Damage::FrameMissing, "e_1.png"};
};

TEST_F(WakeupWithoutTheBedTest, TheStageIsPlayedToItsEndByTouchingWhereTheBedWouldBe)
{
    makeBed();
    tickle(300);
    EXPECT_TRUE(wake->tickleDone);
    driver.touchEnded(centreOf(wake->bedPictures[0]));
    EXPECT_TRUE(driver.advanceUntil([&] { return logCount("endFormat") == 1; }, 5.0));
    EXPECT_EQ(logCount("cardFormat"), 4);
}

} // namespace
