// The habit stage base: construction, the gauge, the emphasis animations, the hit
// test, headings and closeness, sounds, the ending step, and the touch rules every
// stage shares (pause, cancel).
#include "HabitFixture.h"

#include "app/Util.h"
#include "story/GameScene.h"

#include "engine/actions/Actions.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"

#include <utility>

using namespace engine;

namespace {

// A stage that only counts what reaches it.
class ProbeStage : public HabitFormat {
public:
    // createStage has already built the stage when it returns: initEnvironment and initGame have
    // each run once, which the first test reads from built and reset.
    static ProbeStage* createLayer(const std::string& path) { return createStage<ProbeStage>(path); }
    void startGame() override { ++started; }

    // Each counter goes up by one per call and is not set back within a test, so a check after
    // several touches compares the total so far.
    int built = 0;
    int reset = 0;
    int started = 0;
    int began = 0;
    int moved = 0;
    int ended = 0;

    using HabitFormat::addBackdrop;
    using HabitFormat::awardCard;
    using HabitFormat::filePicture;
    using HabitFormat::framePicture;
    using HabitFormat::fromTop;

protected:
    // The sheets are loaded here because the tests ask for their frames by name, such as j_3.png
    // in sprite(); those lookups depend on this step having run.
    void initEnvironment() override
    {
        loadStageSheets();
        ++built;
    }
    void initGame() override
    {
        gameState = 0;
        ++reset;
    }
    // Returning true claims the touch, so its later moves and its end are delivered here too and
    // can be counted.
    bool onTouchBegan(Touch*, Event*) override
    {
        ++began;
        return true;
    }
    void onTouchMoved(Touch*, Event*) override { ++moved; }
    void onTouchEnded(Touch*, Event*) override { ++ended; }
};

// Stands in for the scene a stage reports to. It stores the pointers exactly as handed over and
// does not retain them, so the tests use them only for identity comparisons.
class RecordingDelegate : public HabitFormatDelegate {
public:
    void endFormat(HabitFormat* stage) override { ends.push_back(stage); }
    void cardFormat(SpriteFrame* frame, int number) override { cards.emplace_back(frame, number); }
    std::vector<HabitFormat*> ends;
    std::vector<std::pair<SpriteFrame*, int>> cards;
};

// The closing slash matters: file names are joined straight onto this folder, as in
// habit/game5_5/1/ followed by snd_sleep.mp3.
const char* const kWakeFolder = "habit/game5_5/1/";

// Every test calls startProbe itself, because the fixture's own scene pointer stays null here and
// game and probe are only set by that call.
class HabitFormatTest : public HabitFixture {
protected:
    // A plain game scene (the running one for the stages) holding a probe stage.
    void startProbe()
    {
        // The tree is put together completely before runScene is called at the end, so the stage
        // is already in place when the scene starts running. A failed ASSERT leaves only this
        // helper, not the test that called it.
        Scene* root = Scene::create();
        game = new GameScene();
        ASSERT_TRUE(game->init());
        game->autorelease();
        root->addChild(game);
        Util::getInstance()->currentGameScene = game;
        probe = ProbeStage::createLayer(kWakeFolder);
        ASSERT_NE(probe, nullptr);
        // The recorder is attached only after creation, so it holds just what the stage reports
        // from here on.
        probe->delegate = &recorder;
        game->addChild(probe);
        driver.runScene(root);
    }
    // Needs startProbe first, for both the parent and the frame's sheet. The default height of 300
    // is the base that the emphasis test subtracts to find how far a sprite has risen.
    Sprite* sprite(const Vec2& at = Vec2(500, 300))
    {
        Sprite* s = Sprite::createWithSpriteFrameName("j_3.png");
        s->setPosition(at);
        probe->addChild(s);
        return s;
    }

    // Both are plain pointers to nodes that the running scene tree keeps alive; nothing here
    // deletes them.
    GameScene* game = nullptr;
    ProbeStage* probe = nullptr;
    RecordingDelegate recorder;
};

TEST_F(HabitFormatTest, CreateLayerStoresTheFolderBuildsOnceAndLeavesPlayOff)
{
    startProbe();
    EXPECT_EQ(probe->resourcePath, kWakeFolder);
    EXPECT_EQ(probe->built, 1);
    EXPECT_EQ(probe->reset, 1);
    EXPECT_EQ(probe->winSize, Size(1024, 614));
    EXPECT_FALSE(probe->playEnable);
    EXPECT_EQ(probe->touchOffset, Vec2::ZERO);
    EXPECT_EQ(probe->effectId, 0);
    EXPECT_FLOAT_EQ(probe->touchAngle, 0.0f);
    EXPECT_EQ(probe->gaugeLayer, nullptr);
    EXPECT_NE(SpriteFrameCache::getInstance()->findSpriteFrame("01.png"), nullptr);  // card sheet
    EXPECT_NE(SpriteFrameCache::getInstance()->findSpriteFrame("j_1.png"), nullptr); // item sheet
    probe->setPlayEnable(false);
    EXPECT_TRUE(probe->playEnable); // whatever the argument
}

TEST_F(HabitFormatTest, GaugeIsBuiltHiddenInItsOrderAndASecondBuildReplacesTheFirst)
{
    startProbe();
    const Vec2 at(500, 278);
    // Building the gauge does not add it to the stage, so the caller attaches gaugeLayer itself,
    // as the next lines do.
    probe->initGageInterfaceLayer("j_1.png", "j_2.png", "j_3.png", "j_4.png", at);
    Layer* first = probe->gaugeLayer;
    probe->addChild(first);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->getChildrenCount(), 3u);
    EXPECT_EQ(first->getChildren()[0], probe->gaugeFrame);
    EXPECT_EQ(first->getChildren()[1], probe->gaugeDoneMark);
    EXPECT_EQ(first->getChildren()[2], probe->gaugeIcon); // drawn above the done mark
    EXPECT_EQ(probe->gaugeFrame->getPosition(), at);
    EXPECT_EQ(probe->gaugeBar->getParent(), probe->gaugeFrame);
    EXPECT_EQ(probe->gaugeBar->getPosition(), Vec2::ZERO);
    EXPECT_EQ(probe->gaugeBar->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(probe->gaugeBar->getType(), ProgressTimer::Type::BAR);
    // Midpoint (0, 0) with change rate (1, 0) makes the bar grow from its left edge along its
    // width only: at 50 percent the left half shows at full height.
    EXPECT_EQ(probe->gaugeBar->getMidpoint(), Vec2(0, 0));
    EXPECT_EQ(probe->gaugeBar->getBarChangeRate(), Vec2(1, 0));
    EXPECT_FLOAT_EQ(probe->gaugeBar->getPercentage(), 0.0f);
    // Both marks sit 130 to the left of the point given, at the same height: 500 - 130 = 370. They
    // share place and anchor, so the icon covers the done mark's centre while the mark shines
    // behind it.
    for (Sprite* mark : {probe->gaugeDoneMark, probe->gaugeIcon}) {
        EXPECT_EQ(mark->getPosition(), Vec2(370, 278));
        EXPECT_EQ(mark->getAnchorPoint(), Vec2(0.2f, 0.5f));
    }
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(probe->gaugeDoneMark->isVisible());

    // The second build has to take the old layer out of the stage itself; otherwise two gauges
    // would be left on top of each other.
    probe->initGageInterfaceLayer("j_1.png", "j_2.png", "j_3.png", "j_4.png", at);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_NE(probe->gaugeLayer, first);
    probe->showGageInterfaceLayer();
    EXPECT_TRUE(probe->gaugeLayer->isVisible());
}

TEST_F(HabitFormatTest, GaugeShowsItsDoneMarkAtOneNotBeforeAndClearsAwayToTheRight)
{
    startProbe();
    probe->initGageInterfaceLayer("j_1.png", "j_2.png", "j_3.png", "j_4.png", Vec2(500, 278));
    probe->addChild(probe->gaugeLayer);
    // The argument is a fraction while the bar counts in percent, so 0.99 becomes 99. Just short
    // of full must not yet show the done mark.
    probe->progressGageInterfaceLayer(0.99f);
    EXPECT_FLOAT_EQ(probe->gaugeBar->getPercentage(), 99.0f);
    EXPECT_FALSE(probe->gaugeDoneMark->isVisible());
    probe->progressGageInterfaceLayer(1.0f);
    EXPECT_FLOAT_EQ(probe->gaugeBar->getPercentage(), 100.0f);
    EXPECT_TRUE(probe->gaugeDoneMark->isVisible());
    driver.advance(2.0);
    EXPECT_NEAR(probe->gaugeDoneMark->getScale(), 1.5f, 0.02f); // it shines
    EXPECT_NEAR(probe->gaugeDoneMark->getRotation(), 144.0f, 2.0f);

    // The gauge stays put for at least the first 2 s, then has moved one design width (1024) to
    // the right and faded out by 5.1 s.
    probe->clearAwayGageInterfaceLayer();
    driver.advance(2.0);
    EXPECT_FLOAT_EQ(probe->gaugeLayer->getPositionX(), 0.0f);
    driver.advance(3.1);
    EXPECT_FLOAT_EQ(probe->gaugeLayer->getPositionX(), 1024.0f);
    EXPECT_EQ(probe->gaugeLayer->getOpacity(), 0);
    EXPECT_EQ(probe->gaugeLayer->getParent(), probe); // off screen, still there
}

TEST_F(HabitFormatTest, EmphasisAnimationsStartFromARestingSpriteAndUnknownKindsLeaveItStill)
{
    startProbe();
    // Each row gives a kind, the moment to look, and the rise, scales and rotation expected then.
    // Kinds are matched by exact case, so "jump" does nothing, just like the empty string.
    struct Case {
        const char* kind;
        double after;
        float dy, scaleX, scaleY, rotation;
    };
    const Case cases[] = {
        {"Jump", 0.5, 30, 1, 1, 0},         {"Pulse", 0.1, 0, 1, 1.1f, 0},
        {"Bounce", 0.5, 0, 1.2f, 0.8f, 0},  {"Shake", 0.05, 0, 1.02f, 0.98f, 10},
        {"Shine", 2.0, 0, 1.5f, 1.5f, 144}, {"", 1.0, 0, 1, 1, 0},
        {"jump", 1.0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Sprite* s = sprite();
        // The sprite starts enlarged, tilted and spinning, to show that the call stops earlier
        // actions and resets the pose even for an unknown kind. Had the spin gone on, the 1 s rows
        // would be off by about 90 degrees.
        s->setScale(2.0f);
        s->setRotation(45.0f);
        s->runAction(RepeatForever::create(RotateBy::create(1.0f, 90.0f)));
        probe->playAniamtion(s, c.kind);
        EXPECT_FLOAT_EQ(s->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(s->getRotation(), 0.0f);
        driver.advance(c.after);
        driver.step(); // started between frames: the first frame counts no time
        EXPECT_NEAR(s->getPositionY() - 300, c.dy, 0.6f);
        EXPECT_NEAR(s->getScaleX(), c.scaleX, 0.02f);
        EXPECT_NEAR(s->getScaleY(), c.scaleY, 0.02f);
        EXPECT_NEAR(s->getRotation(), c.rotation, 1.5f);
        s->removeFromParent();
    }
}

TEST_F(HabitFormatTest, BoxTestCountsTheEdgesAndFollowsTheTouchOffset)
{
    startProbe();
    Sprite* s = sprite(Vec2(500, 300));
    // Centred on (500, 300), the box runs from 450 to 550 across and from 250 to 350 up.
    s->setContentSize(Size(100, 100));
    EXPECT_TRUE(probe->isSpriteTouched(s, Vec2(450, 250))); // corner
    EXPECT_TRUE(probe->isSpriteTouched(s, Vec2(550, 350))); // opposite corner
    EXPECT_FALSE(probe->isSpriteTouched(s, Vec2(550.5f, 300)));
    // Scale and anchor both count: from its corner at (500, 300) the box now measures 200 by 50,
    // so (700, 350) is its far corner and x = 499 lies just outside.
    s->setScale(2.0f, 0.5f);
    s->setAnchorPoint(Vec2(0, 0));
    EXPECT_TRUE(probe->isSpriteTouched(s, Vec2(700, 350)));
    EXPECT_FALSE(probe->isSpriteTouched(s, Vec2(499, 320)));
    s->setScale(1.0f);
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The offset is taken off the touch: (500, 400) is tested as (500, 300) and hits. The miss at
    // y = 240 pins the sign, since adding 100 would give 340, inside the box.
    probe->touchOffset = Vec2(0, 100);
    EXPECT_TRUE(probe->isSpriteTouched(s, Vec2(500, 400)));
    EXPECT_FALSE(probe->isSpriteTouched(s, Vec2(500, 240)));
    EXPECT_FALSE(probe->isSpriteTouched(nullptr, Vec2(500, 400)));
}

TEST_F(HabitFormatTest, HeadingsAreClockwiseFromUpInZeroToThreeSixty)
{
    struct Case {
        Vec2 to;
        float heading;
    };
    // Straight up comes out as 360, not 0, and two equal points give 90, the same as straight
    // right. Code that compares headings has to allow for both.
    const Case cases[] = {
        {Vec2(10, 0), 90}, {Vec2(0, 10), 360}, {Vec2(0, -10), 180},  {Vec2(-10, 0), 270},
        {Vec2(0, 0), 90},  {Vec2(10, 10), 45}, {Vec2(-10, 10), 315}, {Vec2(10, -10), 135},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HabitFormat::getAngleOffset(Vec2::ZERO, c.to), c.heading, 1e-3f)
            << c.to.x << "," << c.to.y;
    }
    EXPECT_NEAR(HabitFormat::getAngleOffset(Vec2(100, 100), Vec2(110, 100)), 90.0f, 1e-3f);
}

TEST_F(HabitFormatTest, ClosenessIsWithinTheRangeOnBothAxesEdgesIncluded)
{
    // With one range it holds for both axes; with two, the first is for x and the second for y.
    // Distances are taken without sign, so -210 is still within 210, while 151 is past 150.
    EXPECT_TRUE(HabitFormat::isCollidedAsPositionWithOffset(Vec2(0, 0), Vec2(30, 30), 30));
    EXPECT_FALSE(HabitFormat::isCollidedAsPositionWithOffset(Vec2(0, 0), Vec2(30.5f, 0), 30));
    EXPECT_TRUE(HabitFormat::isCollidedAsPositionWithOffset(Vec2(0, 0), Vec2(-210, 150), 210, 150));
    EXPECT_FALSE(HabitFormat::isCollidedAsPositionWithOffset(Vec2(0, 0), Vec2(0, 151), 210, 150));
}

TEST_F(HabitFormatTest, StoppableSoundReplacesTheLastAndWithSoundOffLeavesMinusOne)
{
    startProbe();
    const std::string sleep = std::string(kWakeFolder) + "snd_sleep.mp3";
    const std::string alarm = std::string(kWakeFolder) + "snd_alarm.mp3";
    driver.step();
    // Remembering the log's length limits the loop below to the entries this one call adds.
    const size_t before = driver.audioLog().size();
    probe->playEffectGetId(sleep, true); // effectId 0: nothing to stop
    for (size_t i = before; i < driver.audioLog().size(); ++i) {
        EXPECT_NE(driver.audioLog()[i].op, AudioOp::Stop);
    }
    EXPECT_GT(probe->effectId, 0);
    EXPECT_TRUE(audible(sleep));
    probe->playEffectGetId(alarm, true);
    EXPECT_FALSE(audible(sleep));
    EXPECT_TRUE(audible(alarm));

    // Switching sound off does not skip the stop: the alarm is silenced first, and only the new
    // sound is left out, leaving -1 as its id.
    Util::getInstance()->soundOn = false;
    probe->playEffectGetId(sleep, false);
    EXPECT_FALSE(audible(alarm)); // still stopped
    EXPECT_EQ(probe->effectId, -1);
    probe->playEffect(sleep, false);
    EXPECT_FALSE(audible(sleep));
    probe->playEffectGetId(sleep, false); // stopping -1 is harmless
    EXPECT_EQ(probe->effectId, -1);
}

TEST_F(HabitFormatTest, EndGameUnloadsTheStageSheetsAndReportsOnce)
{
    startProbe();
    // Called straight after creation, with no play at all. Both frames were in the cache then, as
    // the first test shows, so finding neither afterwards is the work of endGame.
    probe->endGame();
    EXPECT_EQ(SpriteFrameCache::getInstance()->findSpriteFrame("01.png"), nullptr);
    EXPECT_EQ(SpriteFrameCache::getInstance()->findSpriteFrame("j_1.png"), nullptr);
    ASSERT_EQ(recorder.ends.size(), 1u);
    EXPECT_EQ(recorder.ends[0], probe);
}

TEST_F(HabitFormatTest, ACardWithoutItsFrameIsLoggedAndNotAwarded)
{
    startProbe();
    // The card's frame is looked up by name and reaches the delegate as the cached frame itself,
    // together with the number 1000.
    probe->awardCard("02.png");
    ASSERT_EQ(recorder.cards.size(), 1u);
    EXPECT_EQ(recorder.cards[0].first, SpriteFrameCache::getInstance()->findSpriteFrame("02.png"));
    EXPECT_EQ(recorder.cards[0].second, 1000);
    // The next name is missing on purpose, so strict mode is turned off first; the good card above
    // was still awarded under it.
    driver.setStrict(false);
    probe->awardCard("99.png");
    EXPECT_EQ(recorder.cards.size(), 1u);
    EXPECT_EQ(logCount("no card frame \"99.png\""), 1);
}

TEST_F(HabitFormatTest, APictureThatIsThereIsShownAndAMissingOneStandsInEmptyAtTheSizeAskedWithALogLine)
{
    startProbe();
    Sprite* frame = probe->framePicture("j_3.png", Size(40, 40));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getSpriteFrame(), SpriteFrameCache::getInstance()->findSpriteFrame("j_3.png"));
    Sprite* file = probe->filePicture("back.jpg");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->getTexture(), nullptr);

    driver.setStrict(false);
    struct Case {
        Sprite* picture;
        Size size;
        const char* logged;
    };
    // All three pictures are made while this table is filled, before any check runs. The log
    // therefore already holds two lines for gone.png, which is why the count below is at least 1
    // and not exactly 1.
    const Case cases[] = {
        {probe->framePicture("gone.png", Size(190, 240)), Size(190, 240), "no frame \"gone.png\""},
        {probe->framePicture("gone.png"), Size::ZERO, "no frame \"gone.png\""},
        {probe->filePicture("gone.jpg", Size(50, 60)), Size(50, 60),
         "picture habit/game5_5/1/gone.jpg is missing"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.picture, nullptr) << c.logged;
        EXPECT_EQ(c.picture->getTexture(), nullptr) << c.logged;
        EXPECT_EQ(c.picture->getContentSize(), c.size) << c.logged;
        EXPECT_GE(logCount(c.logged), 1) << c.logged;
    }
}

TEST_F(HabitFormatTest, ABackdropHangsFromTheWindowsTopLeftCornerAndPlacesAreMeasuredFromTheTop)
{
    startProbe();
    Sprite* backdrop = probe->addBackdrop(probe, "back.jpg");
    EXPECT_EQ(backdrop->getParent(), probe);
    EXPECT_EQ(backdrop->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(backdrop->getPosition(), Vec2(0, 614));
    // Only y is turned round: 614 - 14 = 600, while x stays at 100.
    EXPECT_EQ(probe->fromTop(Vec2(100, 14)), Vec2(100, 600));
}

TEST_F(HabitFormatTest, WhilePausedATouchThatBeginsIsRefusedMovesAreDroppedAndEndsStillArrive)
{
    startProbe();
    // This touch begins before the pause and is already claimed, so its move is dropped but its
    // end still gets through.
    driver.touchBegan(Vec2(100, 100));
    EXPECT_EQ(probe->began, 1);
    game->menuStopCallback(nullptr);
    ASSERT_TRUE(game->paused);
    driver.touchMoved(Vec2(120, 100));
    EXPECT_EQ(probe->moved, 0);
    driver.touchEnded(Vec2(120, 100));
    EXPECT_EQ(probe->ended, 1); // the stage can still put things down

    // This one begins during the pause and is refused, so its move and end never arrive either and
    // the totals stay at 1, 0 and 1.
    driver.touchBegan(Vec2(200, 100));
    driver.touchMoved(Vec2(210, 100));
    driver.touchEnded(Vec2(210, 100));
    EXPECT_EQ(probe->began, 1);
    EXPECT_EQ(probe->moved, 0);
    EXPECT_EQ(probe->ended, 1);
}

TEST_F(HabitFormatTest, ACancelledTouchIsHandledAsAnEndedOne)
{
    startProbe();
    driver.touchBegan(Vec2(100, 100));
    driver.touchMoved(Vec2(110, 100));
    // The probe has no cancel handler of its own; the base passes the cancel on to onTouchEnded,
    // so a stage puts things down in one place for both.
    driver.touchCancelled(Vec2(110, 100));
    EXPECT_EQ(probe->began, 1);
    EXPECT_EQ(probe->moved, 1);
    EXPECT_EQ(probe->ended, 1);
}

} // namespace
