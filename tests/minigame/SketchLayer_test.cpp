// The sketch reveal alone: the canvas and the paint area, the coverage test, the
// strokes queued and drawn once a frame, the rubbing sound, and the end.
#include "MinigameFixture.h"

#include "app/BlingBling.h"
#include "app/Util.h"

#include "engine/scene/RenderTexture.h"

using namespace engine;

namespace {

class SketchLayerTest : public MinigameFixture {
protected:
    static constexpr const char* kPaintSound = "sound/snd_paint.mp3";
};

TEST_F(SketchLayerTest, TheCoverIsDrawnOnceIntoAFullScreenCanvasOverThePicture)
{
    startSketch({Vec2(400, 300)}, 1);
    ASSERT_NE(sketch->canvas, nullptr);
    EXPECT_EQ(sketch->canvas->getPixelsWide(), 1024);
    EXPECT_EQ(sketch->canvas->getPixelsHigh(), 614);
    EXPECT_EQ(sketch->canvas->getPosition(), Vec2(512, 307));
    EXPECT_EQ(sketch->canvas->getLocalZOrder(), SketchLayer::kCanvasZ);
    EXPECT_EQ(sketch->canvas->getPassCount(), 1u);
    EXPECT_EQ(sketch->canvas->getVisitCount(), 1u);
    // The 820 x 470 picture grown by the brush radius on every side.
    EXPECT_EQ(sketch->paintArea, Rect(547 - 410 - 27, 324 - 235 - 27, 820 + 54, 470 + 54));
    EXPECT_EQ(sketch->blingPosition, kSketchCentre);
    EXPECT_EQ(sketch->blingArea, Size(820, 470));
    driver.advance(1.0);
    EXPECT_EQ(sketch->canvas->getPassCount(), 1u);
}

TEST_F(SketchLayerTest, ADotExactlyABrushRadiusAwayIsUncoveredAndHalfAPointFurtherIsNot)
{
    startSketch({Vec2(400, 300), Vec2(600, 300), Vec2(800, 300)}, 3);
    driver.tap(Vec2(427, 300));
    EXPECT_EQ(sketch->completedCount, 1);
    driver.tap(Vec2(600, 300 - 27.5f));
    driver.tap(Vec2(800 - 27.5f, 300));
    EXPECT_EQ(sketch->completedCount, 1);
    ASSERT_EQ(sketch->dots.size(), 2u);
    EXPECT_EQ(sketch->dots[0]->point, Vec2(600, 300));
    driver.tap(Vec2(600, 300 - 27));
    EXPECT_EQ(sketch->completedCount, 2);
}

// The stroke is sampled a brush radius apart: a dot half way along a long stroke is
// not skipped, and one off the way is not touched.
TEST_F(SketchLayerTest, ALongStrokeUncoversEveryDotOnItsWay)
{
    startSketch({Vec2(300, 300), Vec2(513, 310), Vec2(700, 300), Vec2(500, 340)}, 4);
    driver.touchBegan(Vec2(200, 300));
    driver.touchMoved(Vec2(900, 300));
    EXPECT_EQ(sketch->completedCount, 3);
    ASSERT_EQ(sketch->dots.size(), 1u);
    EXPECT_EQ(sketch->dots[0]->point, Vec2(500, 340));
}

TEST_F(SketchLayerTest, ATouchFromOutsideThePaintAreaErasesFromWhereItBeganOnceItEnters)
{
    startSketch({Vec2(400, 300)}, 1);
    // Keeps the strokes in the queue, to be looked at.
    sketch->rendering = true;
    driver.touchBegan(Vec2(60, 300));
    driver.touchMoved(Vec2(90, 300));
    EXPECT_TRUE(sketch->pendingStrokes.empty());
    EXPECT_EQ(plays(kPaintSound), 0);
    driver.touchMoved(Vec2(200, 300));
    ASSERT_EQ(sketch->pendingStrokes.size(), 1u);
    EXPECT_EQ(sketch->pendingStrokes[0]->point, Vec2(60.01f, 300.01f));
    EXPECT_EQ(sketch->pendingStrokes[0]->endPoint, Vec2(200, 300));
    EXPECT_EQ(plays(kPaintSound), 1);
    driver.touchMoved(Vec2(250, 310));
    ASSERT_EQ(sketch->pendingStrokes.size(), 2u);
    EXPECT_EQ(sketch->pendingStrokes[1]->point, Vec2(200, 300));
}

TEST_F(SketchLayerTest, AFastFingerIsDrawnInOnePassAFrame)
{
    startSketch({Vec2(100, 100)}, 1);
    driver.touchBegan(Vec2(200, 300));
    driver.step(); // the touch's own stroke is drawn
    const unsigned long passes = sketch->canvas->getPassCount();
    const unsigned long visits = sketch->canvas->getVisitCount();
    for (int i = 1; i <= 20; ++i) {
        Director::getInstance()->queueTouch(EventTouch::EventCode::MOVED, 0, Vec2(200.0f + 10.0f * i, 300));
    }
    driver.step(); // the moves are handed out after this frame's update: queued, not drawn
    EXPECT_EQ(sketch->pendingStrokes.size(), 20u);
    driver.step();
    EXPECT_EQ(sketch->canvas->getPassCount(), passes + 1);
    EXPECT_EQ(sketch->canvas->getVisitCount(), visits + 20);
    EXPECT_TRUE(sketch->pendingStrokes.empty());
    driver.step();
    EXPECT_EQ(sketch->canvas->getPassCount(), passes + 1);
}

TEST_F(SketchLayerTest, LiftingTheFingerStopsTheRubbingSoundAndTouchingAgainRestartsIt)
{
    startSketch({Vec2(100, 100)}, 1);
    driver.touchBegan(Vec2(300, 300));
    driver.touchMoved(Vec2(350, 300));
    EXPECT_TRUE(sounding(kPaintSound));
    EXPECT_NE(sketch->paintSoundId, -1);
    driver.touchEnded(Vec2(350, 300));
    EXPECT_FALSE(sounding(kPaintSound));
    EXPECT_EQ(sketch->paintSoundId, -1);
    EXPECT_FALSE(sketch->drawing);
    driver.touchBegan(Vec2(300, 300));
    EXPECT_TRUE(sounding(kPaintSound));
    EXPECT_EQ(plays(kPaintSound), 2);
    // A cancelled touch ends the rubbing as well.
    driver.touchCancelled(Vec2(300, 300));
    EXPECT_FALSE(sounding(kPaintSound));
    EXPECT_FALSE(sketch->drawing);
}

TEST_F(SketchLayerTest, ASecondFingerIsRefusedAndWithTheSoundOffRubbingIsSilent)
{
    Util::getInstance()->soundOn = false;
    startSketch({Vec2(400, 300), Vec2(100, 100)}, 2);
    driver.touchBegan(Vec2(400, 300), 1);
    EXPECT_FALSE(sketch->drawing);
    EXPECT_EQ(sketch->completedCount, 0);
    driver.touchEnded(Vec2(400, 300), 1);
    driver.drag(Vec2(380, 300), Vec2(420, 300), 4);
    EXPECT_EQ(sketch->completedCount, 1);
    EXPECT_EQ(sketch->paintSoundId, -1);
    EXPECT_EQ(plays(kPaintSound), 0);
}

// With a target of two of three dots, the second ends the game: play off, the sound
// stopped, the canvas cleared, then the celebration and the report.
TEST_F(SketchLayerTest, TheTargetDotEndsTheGameAndClearsTheWholeCover)
{
    startSketch({Vec2(300, 300), Vec2(500, 300), Vec2(700, 300)}, 2);
    driver.touchBegan(Vec2(300, 300));
    driver.touchMoved(Vec2(400, 300));
    EXPECT_TRUE(sketch->playEnable);
    const unsigned long passes = sketch->canvas->getPassCount();
    driver.touchMoved(Vec2(500, 300));
    EXPECT_EQ(sketch->completedCount, 2);
    EXPECT_FALSE(sketch->playEnable);
    EXPECT_FALSE(sounding(kPaintSound));
    // The clear, then the frame's strokes (drawn into an empty canvas, they change nothing).
    EXPECT_EQ(sketch->canvas->getPassCount(), passes + 2);
    ASSERT_EQ(sketch->dots.size(), 1u);

    // Nothing more is rubbed.
    driver.touchMoved(Vec2(700, 300));
    driver.touchEnded(Vec2(700, 300));
    driver.tap(Vec2(700, 300));
    EXPECT_EQ(sketch->completedCount, 2);

    const double done = now();
    ASSERT_TRUE(driver.advanceUntil([&] { return sketch->bling != nullptr; }, 1.1));
    EXPECT_NEAR(now() - done, 1.0 - 4.0 / 60.0, 2.5 / 60.0);
    ASSERT_TRUE(driver.advanceUntil([&] { return !recorder.ends.empty(); }, 2.1));
    EXPECT_EQ(recorder.ends.front(), sketch);
    EXPECT_TRUE(recorder.steps.empty());
}

} // namespace
