// The mini-game base: one end celebration, its sound and sparkle, and one report
// 2 s later, silent with the sound off.
#include "MinigameFixture.h"

#include "app/BlingBling.h"
#include "app/Util.h"

#include "engine/audio/AudioLog.h"

using namespace engine;

namespace {

// Puts the bare base layer in a running scene and drives its ending directly, with no actual game
// on top. Each test calls startBase first, since blings and the checks read the layer it stores;
// results come back through the fixture's recorder and audio log.
class GameFormatLayerTest : public MinigameFixture {
protected:
    GameFormatLayer* startBase()
    {
        layer = new GameFormatLayer();
        EXPECT_TRUE(layer->init());
        layer->autorelease();
        // Area and position are set before any test calls endGame1, and the first ending test
        // expects the celebration to have exactly these values.
        layer->delegate = &recorder;
        layer->blingArea = Size(300, 200);
        layer->blingPosition = Vec2(500, 300);
        Scene* scene = Scene::create();
        scene->addChild(layer);
        driver.runScene(scene);
        return layer;
    }

    int blings() const
    {
        int count = 0;
        // Looks at direct children only, so a celebration nested deeper would not count.
        for (Node* child : layer->getChildren()) {
            count += dynamic_cast<BlingBling*>(child) ? 1 : 0;
        }
        return count;
    }

    GameFormatLayer* layer = nullptr;
};

TEST_F(GameFormatLayerTest, StartsWithPlayOffAndNothingToReport)
{
    startBase();
    // startBase touches none of these, so they show the layer's own starting values.
    EXPECT_FALSE(layer->playEnable);
    EXPECT_FALSE(layer->actionCallBack);
    EXPECT_FALSE(layer->endStarted);
    EXPECT_EQ(layer->completedCount, 0);
    EXPECT_EQ(layer->visibleSize, Size(kWidth, kHeight));
    layer->setPlayEnable(true, false);
    layer->setActionCallBack();
    EXPECT_TRUE(layer->playEnable);
    EXPECT_TRUE(layer->actionCallBack);
}

TEST_F(GameFormatLayerTest, TheEndCelebratesOnceAndReportsOnceTwoSecondsLater)
{
    startBase();
    const double start = now();
    layer->endGame1();
    // The second call must add no celebration, sound or report.
    layer->endGame1();
    ASSERT_NE(layer->bling, nullptr);
    EXPECT_EQ(blings(), 1);
    EXPECT_EQ(layer->bling->getLocalZOrder(), GameFormatLayer::kBlingZ);
    EXPECT_EQ(layer->bling->getPosition(), Vec2(500, 300));
    EXPECT_EQ(layer->bling->getContentSize(), Size(300, 200));
    EXPECT_EQ(plays("minigame_assets/sound/game_base_7.mp3"), 1);

    driver.advance(1.9);
    EXPECT_EQ(plays("sound/twinkle.mp3"), 1);
    EXPECT_TRUE(recorder.ends.empty());
    ASSERT_TRUE(driver.advanceUntil([&] { return !recorder.ends.empty(); }, 0.2));
    // The tolerance is one and a half frames at 60 a second, 0.025 s.
    EXPECT_NEAR(recorder.endTimes.front() - start, 2.0, 1.5 / 60.0);
    EXPECT_EQ(recorder.ends.front(), layer);
    // Waits past the time a report from the second call would arrive.
    driver.advance(3.0);
    EXPECT_EQ(recorder.ends.size(), 1u);
}

TEST_F(GameFormatLayerTest, WithTheSoundOffTheEndIsSilentAndOtherwiseTheSame)
{
    Util::getInstance()->soundOn = false;
    startBase();
    layer->endGame1();
    // 2.1 s is just past the report due at 2 s.
    driver.advance(2.1);
    EXPECT_EQ(blings(), 1);
    EXPECT_EQ(recorder.ends.size(), 1u);
    EXPECT_EQ(plays("minigame_assets/sound/game_base_7.mp3"), 0);
    EXPECT_EQ(plays("sound/twinkle.mp3"), 0);
}

} // namespace
