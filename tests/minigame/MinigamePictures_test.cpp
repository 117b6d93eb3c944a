// What the mini-games draw, read back offscreen: a stroke clears a capsule of the
// sketch's cover and nothing beyond it, the target clears all of it, and a tray
// piece of the jigsaw shows the part of the picture under its place, cut by its mask.
#include "render/RenderFixture.h"

#include "minigame/Jigsaw_PuzzleLayer.h"
#include "minigame/PointNode.h"
#include "minigame/SketchLayer.h"

#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;
using namespace render_testing;

namespace {

const Vec2 kSketchCentre(547, 324);

class MinigamePicturesTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        setFrame(1024, 614, 1024, 614);
    }

    static Sprite* plain(int width, int height, const Color4B& colour)
    {
        return Sprite::createWithTexture(paintedTexture(width, height, [&](int, int) { return colour; }));
    }

    // The sketch reveal over a black backdrop: a green picture under a blue cover.
    SketchLayer* startSketch(const std::vector<Vec2>& dotPlaces, int target)
    {
        // First, since running it drains the autorelease pool.
        Scene* scene = newScene();
        SketchLayer::PointList dots;
        for (const Vec2& p : dotPlaces) {
            dots.emplace_back(PointNode::create(p));
        }
        // Made in the order they are drawn, as the scene does.
        Sprite* background = plain(1024, 614, kBlack);
        Sprite* picture = plain(820, 470, kGreen);
        Sprite* cover = plain(820, 470, kBlue);
        SketchLayer* sketch = SketchLayer::create(background, picture, cover, kSketchCentre, dots, target);
        EXPECT_NE(sketch, nullptr);
        if (sketch) {
            sketch->setPlayEnable(true, false);
            scene->addChild(sketch);
            driver.step();
        }
        return sketch;
    }
};

TEST_F(MinigamePicturesTest, AStrokeClearsACapsuleOfTheCoverAndNothingBeyondIt)
{
    ASSERT_NE(startSketch({Vec2(150, 100)}, 1), nullptr);
    const Picture before = draw();
    EXPECT_TRUE(colourNear(before.at(450, 300), kBlue));
    EXPECT_TRUE(colourNear(before.at(100, 300), kBlack));

    const Vec2 a(400, 300);
    const Vec2 b(500, 300);
    driver.touchBegan(a);
    driver.touchMoved(b);
    driver.touchEnded(b);
    const Picture after = draw();
    // Pixel middles half a point inside the brush radius of the segment: cleared; half
    // a point outside: still covered.
    for (const Vec2& inside : {Vec2(450, 326.5f), Vec2(450, 273.5f), b + Vec2(26.5f, 0), a - Vec2(26.5f, 0),
                               b + Vec2(18.5f, 18.5f), Vec2(450, 300)}) {
        EXPECT_TRUE(colourNear(after.at(inside), kGreen)) << inside.x << ", " << inside.y;
    }
    // Every pixel across the stroke, its axis included.
    for (float y = 275.5f; y <= 324.5f; y += 1.0f) {
        EXPECT_TRUE(colourNear(after.at(450, y), kGreen)) << "across at " << y;
        EXPECT_TRUE(colourNear(after.at(437, y), kGreen)) << "across at " << y;
    }
    for (const Vec2& outside : {Vec2(450, 327.5f), Vec2(450, 272.5f), b + Vec2(27.5f, 0), a - Vec2(27.5f, 0),
                                b + Vec2(19.5f, 19.5f), Vec2(600, 300)}) {
        EXPECT_TRUE(colourNear(after.at(outside), kBlue)) << outside.x << ", " << outside.y;
    }
}

TEST_F(MinigamePicturesTest, TheTargetDotClearsTheWholeCoverAtOnce)
{
    ASSERT_NE(startSketch({Vec2(200, 150), Vec2(900, 500)}, 1), nullptr);
    driver.tap(Vec2(200, 150));
    const Picture after = draw();
    for (const Vec2& p : {Vec2(150, 100), Vec2(547, 324), Vec2(940, 540), Vec2(900, 500), Vec2(300, 500)}) {
        EXPECT_TRUE(colourNear(after.at(p), kGreen)) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(colourNear(after.at(100, 300), kBlack));
}

// The picture: every point its own colour, red growing to the right and green downwards.
Color4B pictureColour(float x, float yFromTop)
{
    return Color4B(static_cast<uint8_t>(std::lround(x * 255.0f / 545.0f)),
                   static_cast<uint8_t>(std::lround(yFromTop * 255.0f / 545.0f)), 200, 255);
}

TEST_F(MinigamePicturesTest, ATrayPieceShowsThePartOfThePictureUnderItsPlaceCutByItsMask)
{
    Scene* scene = newScene();
    Sprite* background = plain(1024, 614, kBlack);
    Sprite* picture = Sprite::createWithTexture(paintedTexture(546, 546, [](int x, int y) {
        return pictureColour(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    }));
    Jigsaw_PuzzleLayer* jigsaw = Jigsaw_PuzzleLayer::create(background, picture);
    ASSERT_NE(jigsaw, nullptr);
    scene->addChild(jigsaw);
    driver.step();
    const Picture drawn = draw();

    // The pieces in the tray's first two cells, as the shuffle left them.
    for (size_t i = 0; i < 2; ++i) {
        Sprite* piece = jigsaw->trayPieces[i].get();
        SCOPED_TRACE(::testing::Message() << "piece " << piece->getTag() + 1);
        const Size size = piece->getContentSize();
        const Vec2 middle(size.width / 2, size.height / 2);
        const Vec2 place = jigsaw->targetPositions[static_cast<size_t>(piece->getTag())];
        // Inside the mask, clear of the piece's outline and its number.
        for (const Vec2& q :
             {Vec2(size.width * 0.25f, size.height * 0.3f), Vec2(size.width * 0.75f, size.height * 0.7f)}) {
            const Vec2 onScreen = piece->convertToWorldSpace(q);
            const Vec2 inPicture = q - middle + place - Vec2(379, 34);
            EXPECT_TRUE(colourNear(drawn.at(onScreen), pictureColour(inPicture.x, 546 - inPicture.y), 8))
                << "at " << q.x << ", " << q.y;
        }
        // Beyond the mask, where the rest of the picture would be: a rounded corner
        // of the piece and just outside its sides.
        for (const Vec2& q :
             {Vec2(3, 3), Vec2(-8, middle.y), Vec2(size.width + 8, middle.y), Vec2(middle.x, -8)}) {
            const Vec2 onScreen = piece->convertToWorldSpace(q);
            const Vec2 inPicture = q - middle + place - Vec2(379, 34);
            EXPECT_FALSE(colourNear(drawn.at(onScreen), pictureColour(inPicture.x, 546 - inPicture.y), 30))
                << "at " << q.x << ", " << q.y;
        }
    }
}

} // namespace
