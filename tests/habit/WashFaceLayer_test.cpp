// The face-washing stage: wetting by drops, lathering, rinsing and drying, played
// through by touch, with the counts each step needs; a cancelled touch and a pause.
#include "HabitFixture.h"

#include "habit/WashFaceLayer.h"
#include "habit/WaterDropSprite.h"

#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace engine;

namespace {

const std::string kFolder = "habit/game5_5/2/";
const Vec2 kFace(520, 410.5f); // the face layer's place

// Helpers play one step each and check the gameState they leave behind: start() 1, wet() 2,
// lather() 3, rinse() 4. They must run in that order, since each begins from the state the one
// before reached. A failed ASSERT inside a helper only leaves that helper, and the test body goes
// on, so the first reported failure is the one to read.
class WashFaceTest : public HabitFixture {
protected:
    void start()
    {
        startStage(1);
        wash = stage<WashFaceLayer>();
        ASSERT_NE(wash, nullptr);
        driver.step();
        ASSERT_EQ(wash->gameState, 1);
    }
    std::string animation() const { return wash->character->getCurrent(0)->getAnimationName(); }
    // `count` drops that splash on the face in the next frame.
    void splash(int count)
    {
        // The drops go straight into the drop layer, so a test can set an exact wetness without
        // the shower and its timing. Each adds 1.5, and one frame is enough to count them all.
        for (int i = 0; i < count; ++i) {
            WaterDropSprite* d = WaterDropSprite::createWithSpriteFrameName(WashFaceLayer::kDropFrame);
            d->setPosition(Vec2(512, 100));
            wash->dropLayer->addChild(d, 0, 649);
        }
        driver.step();
    }
    // Holds the shower on the face, moving a little, until `done` or `seconds` pass.
    template <typename Done> bool showerUntil(Done done, const std::vector<Vec2>& aims, double seconds)
    {
        // `aims` must not be empty: front() and the modulo below both rely on it.
        driver.touchBegan(aims.front());
        size_t frame = 0;
        const bool reached = driver.advanceUntil(
            [&] {
                if (done()) {
                    return true;
                }
                // The aim changes after eight moves and wraps round at the end of the list, so a
                // short list is swept again until the step is done.
                driver.touchMoved(aims[(frame++ / 8) % aims.size()]);
                // Asked again after the move, because the touch itself may have completed the
                // step.
                return done();
            },
            seconds);
        // The finger is lifted on a timeout too, so a failed wait leaves no touch held down.
        driver.touchEnded(aims.front());
        driver.advance(0.1);
        return reached;
    }
    void wet()
    {
        ASSERT_TRUE(
            showerUntil([&] { return wash->gameState == 2; }, {Vec2(520, 300), Vec2(450, 260)}, 30.0));
    }
    // Points of the face 35 apart that are free of the mouth and the eyes.
    static std::vector<Vec2> latherSpots()
    {
        // The grid has 9 rows of 11 points. The mouth box takes out 20 and the eye boxes 10, which
        // leaves 69. The five lowest rows keep six points each, so spots 0 to 29 are exactly those
        // rows, from (330, 240) to (680, 380).
        std::vector<Vec2> spots;
        for (float y = 240; y <= 520; y += 35) {
            for (float x = 330; x <= 710; x += 35) {
                const Vec2 p(x, y);
                const bool mouth = std::abs(x - 513) <= 80 && std::abs(y - 286) <= 80;
                const bool eyes =
                    (std::abs(x - 411) <= 40 || std::abs(x - 614) <= 40) && std::abs(y - 389) <= 40;
                if (!mouth && !eyes) {
                    spots.push_back(p);
                }
            }
        }
        return spots;
    }
    int bubbles() const
    {
        int n = 0;
        for (Node* child : wash->faceLayer->getChildren()) {
            // Bubbles are told from the layer's other children by tag 1 alone.
            n += child->getTag() == 1 ? 1 : 0;
        }
        return n;
    }
    void lather()
    {
        const std::vector<Vec2> spots = latherSpots();
        driver.touchBegan(Vec2(779, 69)); // picks up the soap wherever it begins
        for (int i = 0; i < 30; ++i) {
            // Thirty spots, one bubble each, are just enough to finish the step; a single refused
            // spot would leave it undone and fail the check below.
            driver.touchMoved(spots[static_cast<size_t>(i)]);
        }
        driver.touchEnded(spots[29]);
        driver.advance(0.1);
        ASSERT_EQ(wash->gameState, 3);
    }
    void rinse()
    {
        std::vector<Vec2> aims;
        // Sweeps a grid of 100 aims from the top row down, so that the spray reaches bubbles all
        // over the face. One full pass takes 800 moves, hence the far longer limit than in wet().
        for (float y = 700; y >= 250; y -= 50) {
            for (float x = 250; x <= 800; x += 60) {
                aims.push_back(Vec2(x, y));
            }
        }
        ASSERT_TRUE(showerUntil([&] { return wash->gameState == 4; }, aims, 300.0));
    }

    WashFaceLayer* wash = nullptr;
};

TEST_F(WashFaceTest, StartsAsleepAndTheSleepSoundEndsOnTheFirstFrame)
{
    // Set up by hand instead of through start(), which would already have run a frame before the
    // opening sounds could be checked.
    startStage(1);
    wash = stage<WashFaceLayer>();
    ASSERT_NE(wash, nullptr);
    EXPECT_EQ(plays(kFolder + "narr_01.mp3"), 1);
    EXPECT_EQ(plays(kFolder + "snd_sleep.mp3"), 1);
    driver.step();
    EXPECT_EQ(wash->gameState, 1);
    EXPECT_TRUE(audible(kFolder + "snd_sleep.mp3"));
    driver.step(); // the first frame of the wetting step
    EXPECT_EQ(wash->sleepSoundId, -1);
    EXPECT_FALSE(audible(kFolder + "snd_sleep.mp3"));
    EXPECT_EQ(animation(), "1");
    EXPECT_EQ(wash->wetFacePicture->getOpacity(), 0);
    EXPECT_FLOAT_EQ(wash->showerPivot->getRotation(), -120.0f);
    EXPECT_EQ(wash->faceLayer->getPosition(), kFace);
    EXPECT_EQ(wash->toolsLayer->getLocalZOrder(), 1);
}

TEST_F(WashFaceTest, OneHundredAndSixtyNineSplashesLeaveTheFaceWetNotDoneAndTheNextCompletesIt)
{
    start();
    splash(169);
    EXPECT_FLOAT_EQ(wash->wetness, 253.5f);
    // The opacity is the wetness cut to a whole number: 169 * 1.5 = 253.5 shows as 253. Full
    // wetness is 255, which the 170th drop reaches exactly.
    EXPECT_EQ(wash->wetFacePicture->getOpacity(), 253);
    EXPECT_FALSE(wash->wetDone);
    EXPECT_EQ(wash->gameState, 1);
    EXPECT_EQ(plays(kFolder + "snd_surp.mp3"), 1); // the first splash only
    splash(1);
    EXPECT_TRUE(wash->wetDone);
    EXPECT_EQ(wash->gameState, 2);
    EXPECT_EQ(logCount("cardFormat"), 1);
    driver.advance(2.05);
    EXPECT_EQ(plays(kFolder + "narr_02.mp3"), 1);
}

TEST_F(WashFaceTest, DropsOutsideTheFaceBandFallAwayWithoutEffect)
{
    start();
    WaterDropSprite* d = WaterDropSprite::createWithSpriteFrameName(WashFaceLayer::kDropFrame);
    // At x = 773 the drop is 261 to the right of 512, the x at which splash() places the drops
    // that count.
    d->setPosition(Vec2(512 + 261, 300));
    wash->dropLayer->addChild(d, 0, 649);
    driver.advance(1.0);
    EXPECT_TRUE(wash->dropLayer->getChildren().empty());
    EXPECT_FLOAT_EQ(wash->wetness, 0.0f);
}

TEST_F(WashFaceTest, TheShowerFollowsTheFingerAndWetsTheFaceUntilTheFirstCard)
{
    start();
    driver.touchBegan(Vec2(520, 300));
    EXPECT_TRUE(wash->showerOn);
    EXPECT_TRUE(audible(kFolder + "snd_water.mp3"));
    EXPECT_EQ(animation(), "2");
    EXPECT_NEAR(wash->showerPivot->getRotation(),
                HabitFormat::getAngleOffset(wash->showerPivot->getPosition(), Vec2(520, 300)), 1e-3f);
    const size_t sprayed = wash->dropLayer->getChildrenCount();
    driver.step(5);
    // An exact count works only because no drop has left the layer within these five frames.
    EXPECT_EQ(wash->dropLayer->getChildrenCount(), sprayed + 5); // one a frame
    driver.touchEnded(Vec2(520, 300));
    EXPECT_FALSE(wash->showerOn);
    EXPECT_FALSE(audible(kFolder + "snd_water.mp3"));
    EXPECT_EQ(animation(), "3");
    driver.advance(0.1);
    wet();
    EXPECT_TRUE(wash->wetDone);
    EXPECT_FALSE(wash->showerOn);
    EXPECT_EQ(wash->soap->getNumberOfRunningActions(), 1u); // it pulses
}

TEST_F(WashFaceTest, ACancelledTouchStopsTheShower)
{
    start();
    driver.touchBegan(Vec2(520, 300));
    ASSERT_TRUE(wash->showerOn);
    driver.touchCancelled(Vec2(520, 300));
    EXPECT_FALSE(wash->showerOn);
    // Back to the same rest angle that the stage starts with.
    EXPECT_FLOAT_EQ(wash->showerPivot->getRotation(), -120.0f);
    EXPECT_FALSE(audible(kFolder + "snd_water.mp3"));
    const size_t drops = wash->dropLayer->getChildrenCount();
    driver.step(10);
    // Not an equality: drops already in the air may land or fall away during the ten frames.
    EXPECT_LE(wash->dropLayer->getChildrenCount(), drops); // no more spray
}

TEST_F(WashFaceTest, LatherNeedsThirtyBubblesKeptApartAndOffTheMouthAndEyes)
{
    start();
    // 170 drops make 255, so the wetting step is over without the shower being used.
    splash(170);
    driver.advance(0.2);
    const std::vector<Vec2> spots = latherSpots();
    ASSERT_GE(spots.size(), 30u);
    // Far from the soap's own place at (779, 69): a touch anywhere picks it up.
    driver.touchBegan(Vec2(100, 100));
    EXPECT_TRUE(wash->soapInHand);
    EXPECT_FALSE(wash->soap->isVisible());
    driver.touchMoved(Vec2(513, 286)); // the mouth
    driver.touchMoved(Vec2(411, 389)); // an eye
    driver.touchMoved(Vec2(900, 100)); // off the face
    EXPECT_EQ(bubbles(), 0);
    // Sound and animation follow the rubbing, not the result: both run although no bubble has been
    // made yet.
    EXPECT_TRUE(audible(kFolder + "snd_bubble.mp3"));
    EXPECT_EQ(animation(), "4");
    for (int i = 0; i < 29; ++i) {
        driver.touchMoved(spots[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(bubbles(), 29);
    // This is (359, 211), 29 from spots[0] on each axis, and only 6 and 29 from spots[1] at (365,
    // 240). The accepted spots are 35 apart.
    driver.touchMoved(spots[0] + Vec2(29, -29)); // too near the first bubble
    EXPECT_EQ(bubbles(), 29);
    EXPECT_FALSE(wash->latherDone);
    driver.touchMoved(spots[29]);
    // The move itself sets latherDone, but gameState changes only in the next update, so a frame
    // has to pass before the checks below. The finger is still down throughout: the soap goes back
    // without a release.
    EXPECT_TRUE(wash->latherDone);
    EXPECT_EQ(wash->bubbleCount, 30);
    driver.step();                 // the stage's update of the next frame sees the thirtieth bubble
    EXPECT_EQ(wash->gameState, 3); // the soap goes back at once
    EXPECT_FALSE(wash->soapInHand);
    EXPECT_TRUE(wash->soap->isVisible());
    EXPECT_FALSE(wash->soapInHandPicture->isVisible());
    EXPECT_EQ(wash->soapInHandPicture->getPosition(), Vec2(779, 69));
    EXPECT_FALSE(audible(kFolder + "snd_bubble.mp3"));
    // One card for the wetting and one for the lathering.
    EXPECT_EQ(logCount("cardFormat"), 2);
    for (Node* child : wash->faceLayer->getChildren()) {
        if (child->getTag() == 1) {
            EXPECT_EQ(child->getOpacity(), 200);
        }
    }
}

TEST_F(WashFaceTest, ADragWhilePausedLathersNothing)
{
    start();
    splash(170);
    driver.advance(0.2);
    driver.touchBegan(Vec2(100, 100));
    driver.backKey();
    ASSERT_TRUE(scene->paused);
    for (const Vec2& spot : latherSpots()) {
        driver.touchMoved(spot);
    }
    EXPECT_EQ(bubbles(), 0);
    // The release must still be handled while paused, or the soap would stay in hand with no
    // finger holding it.
    driver.touchEnded(Vec2(100, 100));
    EXPECT_FALSE(wash->soapInHand); // put down all the same
    EXPECT_TRUE(wash->soap->isVisible());
}

TEST_F(WashFaceTest, PlayedThroughTheFourStepsAwardFourCardsAndTheStageEndsFourSecondsLater)
{
    start();
    wet();
    lather();
    driver.touchBegan(Vec2(600, 600));
    EXPECT_TRUE(wash->showerOn);
    EXPECT_EQ(animation(), "6");
    driver.touchEnded(Vec2(600, 600));
    EXPECT_EQ(animation(), "7");
    driver.advance(0.1);
    rinse();
    EXPECT_EQ(bubbles(), 0);
    // The counter has to return to zero along with the bubble nodes.
    EXPECT_EQ(wash->bubbleCount, 0);
    EXPECT_EQ(logCount("cardFormat"), 3);
    EXPECT_EQ(wash->towel->getNumberOfRunningActions(), 1u);

    driver.touchBegan(Vec2(100, 100));
    EXPECT_TRUE(wash->towelInHand);
    driver.touchEnded(Vec2(100, 100));
    EXPECT_EQ(animation(), "7"); // lifted dry-handed: no change
    driver.advance(0.1);
    driver.touchBegan(Vec2(100, 100));
    driver.touchMoved(kFace + Vec2(201, 0)); // too far from the face
    // Rinsing leaves the face fully wet, and a towel 201 away from its centre takes nothing off.
    EXPECT_FLOAT_EQ(wash->wetness, 255.0f);
    for (int i = 0; i < 169; ++i) {
        // Each point is about 180 from the centre, within reach. Every move dries 1.5, so 169 of
        // them take 253.5 from 255 and leave 1.5.
        driver.touchMoved(kFace + Vec2(i % 2 ? 150.0f : -150.0f, 100));
    }
    EXPECT_FLOAT_EQ(wash->wetness, 1.5f);
    EXPECT_TRUE(audible(kFolder + "snd_towel.mp3"));
    EXPECT_EQ(animation(), "8");
    // Lifted just short of dry: the remaining 1.5 must survive the release, so that the next touch
    // can finish the step with one move.
    driver.touchEnded(kFace);
    EXPECT_EQ(animation(), "9");
    EXPECT_FALSE(audible(kFolder + "snd_towel.mp3"));
    driver.advance(0.1);
    driver.touchBegan(kFace);
    driver.touchMoved(kFace + Vec2(5, 5));
    EXPECT_FLOAT_EQ(wash->wetness, 0.0f);
    EXPECT_EQ(wash->wetFacePicture->getOpacity(), 0);
    driver.step(); // the stage's update of the next frame sees the face dry
    // As with the soap, the step ends and the towel goes back while the finger is still down.
    EXPECT_EQ(wash->gameState, 5);
    EXPECT_EQ(logCount("cardFormat"), 4);
    EXPECT_EQ(animation(), "10");
    EXPECT_FALSE(wash->towelInHand);
    EXPECT_TRUE(wash->towel->isVisible());
    driver.touchEnded(kFace);
    driver.advance(1.05);
    EXPECT_EQ(plays(kFolder + "snd_happy.mp3"), 1);
    driver.advance(2.9);
    // 1.05 + 2.9 = 3.95 seconds after the last card, just before the end; the next 0.1 passes the
    // four-second mark.
    EXPECT_EQ(logCount("endFormat"), 0);
    driver.advance(0.1);
    EXPECT_EQ(logCount("endFormat"), 1);
}

} // namespace
