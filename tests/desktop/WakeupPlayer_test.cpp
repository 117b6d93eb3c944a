// The autoplayer's wake-up player against the real stage: it aims each gesture at
// what it needs the first time, it carries on from whatever step the room shows, and
// a gesture that never reaches the screen is made again because the room still
// shows the step undone.
#include "desktop/EventLog.h"
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Player.h"
#include "habit/HabitFixture.h"

#include "habit/WakeupLayer.h"

#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The stage needs about 20 s played well; losing gestures costs a few more.
constexpr double kMostSeconds = 60.0;
// The last card is filed into its slot a moment after the stage awards it.
constexpr double kCardSettles = 1.0;

class WakeupPlayerTest : public HabitFixture {
protected:
    struct Play {
        int gesturesBeforeTickling = 0; // pulls and taps, planned while the stage is before its gauge
        int gesturesLost = 0;
        int cards = 0;
        bool finished = false;
    };

    // Frame by frame as the autoplayer does: the player looks when the finger is free,
    // then the finger's touches for this frame go to the director's input queue. Every
    // `loseEvery`-th gesture planned (0: none) is forgotten before any of it is applied.
    Play play(WakeupLayer* wake, int loseEvery)
    {
        Play result;
        desktop::EventLog events; // not opened: the touches are not written anywhere
        desktop::Finger finger;
        std::unique_ptr<desktop::Player> player = desktop::makeWakeupPlayer();
        int gestures = 0;
        const uint64_t most = desktop::Finger::frames(kMostSeconds);
        for (uint64_t frame = 0; frame < most && wake->gameState < 5; ++frame) {
            finger.setNow(frame);
            if (finger.free()) {
                player->play(wake, desktop::EventLog::frameTime(frame), finger);
                if (finger.busy()) {
                    gestures += 1;
                    result.gesturesBeforeTickling += wake->gameState < 4 ? 1 : 0;
                    if (loseEvery > 0 && gestures % loseEvery == 0) {
                        finger.forget();
                        result.gesturesLost += 1;
                    }
                }
            }
            finger.apply(&events);
            driver.step();
        }
        result.finished = wake->gameState == 5;
        driver.advance(kCardSettles); // the last card flies to its slot
        result.cards = scene->cardCount;
        return result;
    }

    WakeupLayer* begin()
    {
        startStage(0);
        WakeupLayer* wake = stage<WakeupLayer>();
        if (wake) {
            driver.step();
        }
        return wake;
    }
};

TEST_F(WakeupPlayerTest, EachCurtainWindowClockAndBedTakesOneGestureAndTheStageEndsWithItsFourCards)
{
    WakeupLayer* wake = begin();
    ASSERT_NE(wake, nullptr);
    const Play result = play(wake, 0);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.cards, 4);
    // Two curtains pulled, two windows tapped, the clock tapped, the bed tapped four times.
    EXPECT_EQ(result.gesturesBeforeTickling, 9);
    EXPECT_TRUE(wake->tickleDone);
}

TEST_F(WakeupPlayerTest, ACurtainAlreadyOpenIsLeftAloneAndThePlayGoesOnFromTheOtherOne)
{
    WakeupLayer* wake = begin();
    ASSERT_NE(wake, nullptr);
    // Someone else pulls the left curtain aside before the player looks.
    Sprite* curtain = wake->leftCurtain;
    const Vec2 grip = curtain->convertToWorldSpace(
        Vec2(curtain->getContentSize().width * 0.8f, curtain->getContentSize().height / 2));
    driver.drag(grip, grip - Vec2(260, 0), 12);
    driver.advance(0.2);
    ASSERT_TRUE(wake->leftCurtainDone);
    ASSERT_FALSE(wake->rightCurtainDone);

    const Play result = play(wake, 0);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.cards, 4);
    EXPECT_EQ(result.gesturesBeforeTickling, 8);
}

TEST_F(WakeupPlayerTest, GesturesThatNeverArriveAreMadeAgainUntilTheStageIsPlayedThrough)
{
    // Every second gesture lost loses a curtain pull, a window tap, bed taps and
    // rubs; every third one a curtain pull, the clock tap, a bed tap and rubs.
    for (int loseEvery : {2, 3}) {
        SCOPED_TRACE(loseEvery);
        WakeupLayer* wake = begin();
        ASSERT_NE(wake, nullptr);
        const Play result = play(wake, loseEvery);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.cards, 4);
        EXPECT_GE(result.gesturesLost, 5);
    }
}

} // namespace
