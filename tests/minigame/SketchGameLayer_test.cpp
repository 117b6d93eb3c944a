// The sketch scene: the dot grid, rubbing from the first frame under the fading
// cover, the pause menu kept away from the cover, rubbing frozen while paused, and
// the habit scene 1 s after the end at the same design size.
#include "MinigameFixture.h"

#include "minigame/HabitSceneLink.h"

#include "engine/scene/Layer.h"

using namespace engine;

namespace {

class SketchSceneTest : public MinigameFixture {
protected:
    int pauseLayers() const
    {
        int count = 0;
        for (Node* child : sketchScene->getChildren()) {
            count += child->getLocalZOrder() == GameScene::kPauseLayerZ ? 1 : 0;
        }
        return count;
    }
    // Taps every dot still covered, as long as play goes on.
    void tapAllDots()
    {
        std::vector<Vec2> places;
        for (const RefPtr<PointNode>& dot : sketch->dots) {
            places.push_back(dot->point);
        }
        for (const Vec2& p : places) {
            driver.tap(p);
        }
    }
};

TEST_F(SketchSceneTest, FiftySevenDotsStandOnTheGridInRowMajorOrderAndFiftyFiveWin)
{
    startSketchScene();
    ASSERT_EQ(sketchScene->dots.size(), 57u);
    EXPECT_EQ(sketchScene->dots[0]->point, Vec2(170 + 56 * 3, 614 - 81));
    EXPECT_EQ(sketchScene->dots[3]->point, Vec2(170 + 56 * 3, 614 - 81 - 56));
    EXPECT_EQ(sketchScene->dots[8]->point, Vec2(170 + 56 * 12, 614 - 81 - 56));
    EXPECT_EQ(sketchScene->dots[56]->point, Vec2(170 + 56 * 9, 614 - 81 - 56 * 7));
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(sketch->dots.size(), 57u);
    EXPECT_EQ(sketch->targetCount, 55);
    EXPECT_EQ(sketch->getTag(), SketchGameLayer::kSketchTag);
    EXPECT_EQ(sketch->delegate, sketchScene);
    EXPECT_EQ(sketchScene->resourceFolder, "game_temo/");
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));
    driver.step();
    EXPECT_EQ(plays("game_temo/narr_3.mp3"), 1);
    EXPECT_TRUE(sketchScene->gameBegun);
}

TEST_F(SketchSceneTest, RubbingCountsFromTheFirstFrameUnderTheFadingCover)
{
    startSketchScene();
    ASSERT_NE(sketchScene->cover, nullptr);
    const Vec2 first = sketchScene->dots[0]->point;
    driver.tap(first);
    EXPECT_EQ(sketch->completedCount, 1);
    EXPECT_NE(sketchScene->cover, nullptr);
}

TEST_F(SketchSceneTest, TheBackKeyOpensThePauseMenuOnlyOnceTheCoverHasGone)
{
    startSketchScene();
    driver.advance(0.2);
    driver.backKey();
    driver.tap(Vec2(984, 574));
    EXPECT_FALSE(sketchScene->paused);
    EXPECT_EQ(pauseLayers(), 0);
    ASSERT_TRUE(driver.advanceUntil([&] { return sketchScene->cover == nullptr; }, 1.4));
    driver.backKey();
    EXPECT_TRUE(sketchScene->paused);
    EXPECT_EQ(pauseLayers(), 1);
}

TEST_F(SketchSceneTest, RubbingWhilePausedChangesNothing)
{
    startSketchScene();
    driver.advance(1.6);
    driver.backKey();
    ASSERT_TRUE(sketchScene->paused);
    const Vec2 first = sketchScene->dots[0]->point;
    driver.drag(first, first + Vec2(112, 0), 4);
    EXPECT_EQ(sketch->completedCount, 0);
    EXPECT_FALSE(sketch->drawing);
    EXPECT_EQ(plays("sound/snd_paint.mp3"), 0);
}

// Two dots may stay covered; the 55th ends the game, and 1 + 2 + 1 s later the habit
// scene runs at the sketch scene's design size.
TEST_F(SketchSceneTest, TheFiftyFifthDotEndsTheGameAndTheHabitSceneFollowsOneSecondAfterItsEnd)
{
    startSketchScene();
    driver.advance(1.6);
    // Copies: a dot goes when it is uncovered.
    for (int i = 0; i < 54; ++i) {
        const Vec2 dot = sketch->dots.front()->point;
        driver.tap(dot);
    }
    EXPECT_TRUE(sketch->playEnable);
    EXPECT_EQ(sketch->dots.size(), 3u);
    const Vec2 last = sketch->dots.front()->point;
    driver.tap(last);
    const double done = now();
    EXPECT_FALSE(sketch->playEnable);
    EXPECT_EQ(sketch->dots.size(), 2u);
    tapAllDots();
    EXPECT_EQ(sketch->completedCount, 55);

    ASSERT_TRUE(driver.advanceUntil([&] { return runningSceneClass() != "SketchGameLayer"; }, 4.5));
    EXPECT_NEAR(now() - done, 4.0, 3.5 / 60.0);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));
    if (!HabitSceneLink::hasHabitScene()) {
        EXPECT_TRUE(driver.logContains("HabitSceneLink: this build has no habit scene"));
    }
}

} // namespace
