// Drawing read back from offscreen frames: where nodes land, what is left out, how
// colours combine, and how sheet frames, nine-slice sprites, progress bars and
// skeletons come out.
#include "RenderFixture.h"

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <string>
#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

// 40 x 20: the left half red, the right half green, a 4 x 4 blue mark in the top-left
// corner, so a drawn copy shows where it is, how big, and which way it is turned.
Texture2D* markedTexture()
{
    // The painter's y counts down from the top row, so the mark at small x and y is the top-left
    // corner. It lies inside the red half, so its test has to come before the choice between red
    // and green.
    return paintedTexture(40, 20, [](int x, int y) {
        if (x < 4 && y < 4) {
            return kBlue;
        }
        return x < 20 ? kRed : kGreen;
    });
}

// A place to look at and the colour expected there. The place is in design units with y going up,
// the form `picture.at` takes, not a pixel of the frame.
struct Sample {
    Vec2 at;
    Color4B colour;
};

} // namespace

// Each case puts the same 40 x 20 marked picture somewhere and probes both halves, the corner mark
// and two spots just outside. Upright at (100, 75) it covers (80, 65)..(120, 85), with the mark in
// x 80..84 and y 81..85. A quarter turn clockwise makes that (90, 55)..(110, 95): the red half
// goes to the top and the mark to the top-right corner, hence the probe at (108.5, 93.5).
TEST_F(RenderTest, ASpriteCoversThePixelsOfItsPlaceTurnAndParents)
{
    const struct {
        const char* name;
        // Width of the frame in pixels, while the design stays 200 wide. At 400 a design unit is
        // two pixels across and one down, yet the samples keep their design positions.
        float frameWidth;
        float rotation;
        Vec2 parentPosition;
        // In the last case the sprite's centre comes out at 50 + 0.5 * 100 = 100 across and 0.5 *
        // 150 = 75 up. It is drawn 20 x 10, covering (90, 70)..(110, 80), and its mark shrinks to
        // 2 x 2 around (91, 79).
        float parentScale;
        Vec2 position;
        std::vector<Sample> samples;
    } cases[] = {
        {"upright",
         200,
         0,
         Vec2(0, 0),
         1,
         Vec2(100, 75),
         {{{85, 80}, kRed},
          {{115, 70}, kGreen},
          {{81.5f, 83.5f}, kBlue},
          {{75, 75}, kBlack},
          {{100, 90}, kBlack}}},
        {"turned a quarter clockwise",
         200,
         90,
         Vec2(0, 0),
         1,
         Vec2(100, 75),
         {{{100, 90}, kRed},
          {{100, 60}, kGreen},
          {{108.5f, 93.5f}, kBlue},
          {{85, 75}, kBlack},
          {{115, 75}, kBlack}}},
        {"stretched over a frame twice as wide",
         400,
         0,
         Vec2(0, 0),
         1,
         Vec2(100, 75),
         {{{85, 80}, kRed},
          {{115, 70}, kGreen},
          {{81.5f, 83.5f}, kBlue},
          {{75, 75}, kBlack},
          {{125, 75}, kBlack}}},
        {"in a moved parent of half the size",
         200,
         0,
         Vec2(50, 0),
         0.5f,
         Vec2(100, 150),
         {{{93, 75}, kRed}, {{107, 75}, kGreen}, {{91, 79}, kBlue}, {{87, 75}, kBlack}, {{100, 82}, kBlack}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFrame(200, 150, c.frameWidth, 150);
        Scene* scene = newScene();
        Node* parent = Node::create();
        parent->setPosition(c.parentPosition);
        parent->setScale(c.parentScale);
        scene->addChild(parent);
        Sprite* sprite = Sprite::createWithTexture(markedTexture());
        sprite->setPosition(c.position);
        sprite->setRotation(c.rotation);
        parent->addChild(sprite);

        const Picture picture = draw();
        // The picture is as wide as the frame, not the design, so this fails if the 400-pixel case
        // was drawn at the design's own size.
        EXPECT_EQ(picture.width, static_cast<int>(c.frameWidth));
        for (const Sample& sample : c.samples) {
            EXPECT_TRUE(colourNear(picture.at(sample.at), sample.colour))
                << "at (" << sample.at.x << ", " << sample.at.y << ")";
        }
    }
}

// Three squares share the centre (100, 75) and differ in size, so each leaves a ring that shows
// the order. Green covers x 70..130, red 80..120 and blue 95..105: x 100 sees the topmost, x 88
// the parent and x 75 what sticks out from under it.
TEST_F(RenderTest, ChildrenDrawInSceneGraphOrderAroundTheirParent)
{
    Scene* scene = newScene();
    Sprite* parent = Sprite::createWithTexture(paintedTexture(40, 40, [](int, int) { return kRed; }));
    parent->setPosition(100, 75);
    scene->addChild(parent);
    Sprite* under = Sprite::createWithTexture(paintedTexture(60, 60, [](int, int) { return kGreen; }));
    under->setPosition(20, 20); // the parent's centre, in its own space
    // A negative order draws the child before its parent. Drawn after it, the 60 x 60 green square
    // would hide the red one completely.
    parent->addChild(under, -1);
    Sprite* over = Sprite::createWithTexture(paintedTexture(10, 10, [](int, int) { return kBlue; }));
    over->setPosition(20, 20);
    parent->addChild(over, 1);

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(100, 75), kBlue));
    EXPECT_TRUE(colourNear(picture.at(88, 75), kRed));
    EXPECT_TRUE(colourNear(picture.at(75, 75), kGreen));
}

TEST_F(RenderTest, DrawsOfOneTextureShareACallUnlessSomethingBetweenOverlapsThem)
{
    Scene* scene = newScene();
    Texture2D* red = paintedTexture(20, 20, [](int, int) { return kRed; });
    Texture2D* blue = paintedTexture(20, 20, [](int, int) { return kBlue; });
    // Queued red, blue, red, blue, red along a row: the first three apart, the last
    // three each overlapping the one before.
    const struct {
        Texture2D* texture;
        // The centre of a 20-wide sprite, which reaches 10 to either side. The last three cover x
        // 90..110, 100..120 and 110..130, so each shares a strip 10 wide with its neighbour.
        float x;
    } sprites[] = {{red, 20}, {blue, 60}, {red, 100}, {blue, 110}, {red, 120}};
    for (const auto& s : sprites) {
        Sprite* sprite = Sprite::createWithTexture(s.texture);
        sprite->setPosition(s.x, 30);
        scene->addChild(sprite);
    }

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(20, 30), kRed));
    EXPECT_TRUE(colourNear(picture.at(60, 30), kBlue));
    // x 95 lies in the third sprite alone, 105 where the third and fourth overlap, and 115 where
    // the fourth and fifth do. Sharing calls may reorder the draws, but the later sprite still has
    // to win in these strips.
    EXPECT_TRUE(colourNear(picture.at(95, 30), kRed));
    EXPECT_TRUE(colourNear(picture.at(105, 30), kBlue)) << "the fourth covers the third";
    EXPECT_TRUE(colourNear(picture.at(115, 30), kRed)) << "the fifth covers the fourth";
    // The third joins the first; the fourth joins the second, which comes after the
    // third; the fifth overlaps the fourth and cannot go back past it.
    EXPECT_EQ(renderer->getStats().drawCalls, 3u);
}

// The scene is a red sprite, a cover over the whole frame and a blue sprite on top. The pixels
// show that the result is right; the count of draw calls shows whether the hidden work was
// skipped, which the pixels alone could not tell.
TEST_F(RenderTest, WhatAnOpaqueDrawOverTheWholeFrameHidesIsLeftOut)
{
    const struct {
        const char* name;
        bool textured; // the cover: a stretched opaque picture, or a colour layer
        uint8_t opacity;
        Color4B underSprite; // what shows where the first sprite is
        // One call means the blue sprite alone, with the cover turned into the clear colour. Two
        // are the cover picture and the blue sprite. Three are the red sprite, the see-through
        // layer and the blue sprite, since nothing may be dropped there.
        uint32_t drawCalls;
    } cases[] = {
        {"an opaque colour layer becomes the colour the frame starts from", false, 255, kGreen, 1},
        {"an opaque picture is drawn, what is under it is not", true, 255, kGreen, 2},
        {"a see-through layer hides nothing", false, 128, Color4B(128, 127, 0, 255), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = newScene();
        Sprite* under = Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return kRed; }));
        under->setPosition(50, 50);
        scene->addChild(under, 0);
        Node* cover = nullptr;
        if (c.textured) {
            Sprite* picture =
                Sprite::createWithTexture(paintedTexture(10, 10, [](int, int) { return kGreen; }));
            // Scaling works about the anchor. Left at its centre, the picture would reach no
            // further than (100, 75) into the design area and would not cover the frame.
            picture->setAnchorPoint(Vec2(0, 0));
            picture->setScale(20.0f, 15.0f); // 200 x 150: the whole design area
            cover = picture;
        } else {
            cover = LayerColor::create(kGreen);
        }
        cover->setOpacity(c.opacity);
        scene->addChild(cover, 1);
        Sprite* over = Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return kBlue; }));
        over->setPosition(150, 50);
        scene->addChild(over, 2);

        const Picture picture = draw();
        EXPECT_TRUE(colourNear(picture.at(50, 50), c.underSprite, 2));
        EXPECT_TRUE(colourNear(picture.at(150, 50), kBlue));
        // At (100, 120) the cover has nothing but the black background under it: green at opacity
        // 128 gives 128 there, and an opaque cover gives full green.
        EXPECT_TRUE(colourNear(picture.at(100, 120), c.opacity == 255 ? kGreen : Color4B(0, 128, 0, 255), 2));
        EXPECT_EQ(renderer->getStats().drawCalls, c.drawCalls);
    }
}

// Both policies keep the design's shape and differ in which scale they take. A 200 x 100 design on
// a 200 x 200 frame shown whole has scale 1 and leaves 50 pixels of bar above and below. On a 100
// x 100 frame without a border the scale is again 1, so design x 50..150 is visible and 50 units
// are lost on each side.
TEST_F(RenderTest, ShowAllLeavesBlackBarsAndNoBorderCutsOffTheSides)
{
    // A 200 x 100 design on a square frame of 200: shown whole in the middle band.
    setFrame(200, 100, 200, 200, ResolutionPolicy::SHOW_ALL);
    Scene* scene = newScene();
    scene->addChild(LayerColor::create(kRed));
    Sprite* outside = Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return kGreen; }));
    outside->setPosition(100, 120); // above the design area: in the top bar, if it were drawn
    scene->addChild(outside);
    Picture picture = draw();
    // `pixel` takes frame pixels with rows counted from the top, unlike `at`. The design fills
    // rows 50 to 149, so row 52 is just inside it. The sprite at design y 120 would be centred 30
    // rows from the top, in the upper bar.
    EXPECT_TRUE(colourNear(picture.pixel(100, 100), kRed));
    EXPECT_TRUE(colourNear(picture.pixel(10, 52), kRed));
    EXPECT_TRUE(colourNear(picture.pixel(100, 30), kBlack)) << "nothing is drawn in the bars";
    EXPECT_TRUE(colourNear(picture.pixel(100, 175), kBlack));

    // The same design on a square frame of 100, no border: its middle fills the frame.
    setFrame(200, 100, 100, 100, ResolutionPolicy::NO_BORDER);
    scene = newScene();
    scene->addChild(LayerColor::create(kBlue));
    Sprite* centre = Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return kRed; }));
    centre->setPosition(100, 50);
    scene->addChild(centre);
    picture = draw();
    EXPECT_EQ(picture.width, 100);
    EXPECT_TRUE(colourNear(picture.pixel(50, 50), kRed));
    EXPECT_TRUE(colourNear(picture.pixel(38, 50), kBlue)) << "design x 88 is 12 pixels left of the centre";
    EXPECT_TRUE(colourNear(picture.pixel(1, 1), kBlue));
}

// Four ways of not showing are put side by side: under a hidden parent, with no opacity of its
// own, with opacity cascaded from a parent, and as a hidden layer. Everything is white on black,
// so a stray pixel from one of them would raise the ink count.
TEST_F(RenderTest, HiddenSubtreesAndNodesOfNoOpacityDrawNothing)
{
    const auto solid = [](int w, int h) { return paintedTexture(w, h, [](int, int) { return kWhite; }); };
    Scene* scene = newScene();

    Node* hidden = Node::create();
    hidden->setVisible(false);
    scene->addChild(hidden);
    Sprite* underHidden = Sprite::createWithTexture(solid(20, 20));
    underHidden->setPosition(30, 30);
    hidden->addChild(underHidden);

    // Opacity does not cascade unless asked: the child of a clear sprite still shows.
    Sprite* clear = Sprite::createWithTexture(solid(20, 20));
    clear->setPosition(100, 30);
    clear->setOpacity(0);
    scene->addChild(clear);
    Sprite* shownChild = Sprite::createWithTexture(solid(10, 10));
    // A child's position counts from its parent's bottom-left corner. The clear sprite is 20 x 20
    // around (100, 30), so that corner is (90, 20), and adding (10, 60) gives (100, 80).
    shownChild->setPosition(10, 60); // (100, 80) in the scene
    clear->addChild(shownChild);

    Node* cascading = Node::create();
    cascading->setCascadeOpacityEnabled(true);
    scene->addChild(cascading);
    Sprite* faded = Sprite::createWithTexture(solid(20, 20));
    faded->setPosition(160, 30);
    cascading->addChild(faded);
    // The opacity is set on the parent after the child is in place, and the child's own opacity is
    // left alone. Only the cascade can make it vanish.
    cascading->setOpacity(0);

    LayerColor* hiddenLayer = LayerColor::create(Color4B(255, 255, 255, 255));
    hiddenLayer->setVisible(false);
    scene->addChild(hiddenLayer);

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(100, 80), kWhite));
    EXPECT_EQ(picture.inkCount(), 10 * 10) << "only the child of the clear sprite shows";
    // The clear sprite is not counted itself, though its child is. Skipping a node for its opacity
    // must therefore not skip its subtree.
    EXPECT_EQ(renderer->getStats().nodesDrawn, 1u);
}

// An opaque red layer is the ground for three blends. Layers are placed by their bottom-left
// corner and sprites by their centre, so the probes at (50, 40), (150, 40) and (100, 110) are the
// middles of the three shapes.
TEST_F(RenderTest, ColourLayersAndTintsBlendByTheirColourAndOpacity)
{
    Scene* scene = newScene();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    LayerColor* halfBlue = LayerColor::create(Color4B(0, 0, 255, 128), 60, 40);
    halfBlue->setPosition(20, 20);
    scene->addChild(halfBlue);
    // The node's opacity and colour stand in for the colour's own alpha.
    LayerColor* quarterGreen = LayerColor::create(Color4B(255, 255, 255, 255), 60, 40);
    quarterGreen->setColor(Color3B(0, 255, 0));
    quarterGreen->setOpacity(64);
    quarterGreen->setPosition(120, 20);
    scene->addChild(quarterGreen);
    Sprite* tinted = Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return kWhite; }));
    tinted->setColor(Color3B(255, 128, 0));
    tinted->setPosition(100, 110);
    scene->addChild(tinted);

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(10, 140), kRed));
    // Blue at 128 of 255 leaves 255 - 128 = 127 of the red. The green layer at 64 leaves 191 in
    // the same way. The tolerance of 3 takes up rounding.
    EXPECT_TRUE(colourNear(picture.at(50, 40), Color4B(127, 0, 128, 255), 3));
    EXPECT_TRUE(colourNear(picture.at(150, 40), Color4B(191, 64, 0, 255), 3));
    // The tint multiplies the texture channel by channel, so white comes out as the tint itself.
    // The sprite is opaque, so none of the red layer mixes in.
    EXPECT_TRUE(colourNear(picture.at(100, 110), Color4B(255, 128, 0, 255), 3));
}

TEST_F(RenderTest, ATurnedSheetFrameIsDrawnUprightAndFlipsMirrorIt)
{
    // The generated sheets mark every frame's top-left corner with 3 x 3 magenta pixels.
    setFrame(300, 300, 300, 300);
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("item_etc.plist"));
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("piece2.png");
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->isRotated()) << "the sheet stores its tall frames turned";

    // The frame is 182 x 257 with its bottom-left corner at (20, 20), so it covers (20, 20)..(202,
    // 277). Each point is the middle of a 3 x 3 square in one corner, 1.5 in from both edges: 277
    // - 1.5 = 275.5 at the top and 202 - 1.5 = 200.5 at the right.
    const Vec2 corners[4] = {{21.5f, 275.5f}, {200.5f, 275.5f}, {21.5f, 21.5f}, {200.5f, 21.5f}};
    const struct {
        bool flipX;
        bool flipY;
        int markedCorner; // index into corners: top left, top right, bottom left, bottom right
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipped x " << c.flipX << ", y " << c.flipY);
        Scene* scene = newScene();
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        // The content size is that of the upright picture, although the sheet holds it turned. The
        // corner points above depend on this size.
        ASSERT_EQ(sprite->getContentSize(), Size(182, 257));
        sprite->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        sprite->setPosition(20, 20);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        scene->addChild(sprite);

        const Picture picture = draw();
        for (int i = 0; i < 4; ++i) {
            const bool magenta = colourNear(picture.at(corners[i]), kMagenta, 10);
            // All four corners are compared, so the mark has to be in the expected one and missing
            // from the other three.
            EXPECT_EQ(magenta, i == c.markedCorner) << "corner " << i << " is " << picture.at(corners[i]);
        }
    }
}

TEST_F(RenderTest, NineSliceCornersKeepTheirSizeWhenStretched)
{
    Scene* scene = newScene();
    // 30 x 30: 10-pixel corners of four colours, grey edges, a white centre.
    Texture2D* texture = paintedTexture(30, 30, [](int x, int y) {
        const int column = x / 10;
        const int row = y / 10;
        if (column != 1 && row != 1) {
            // Corner cells have row and column 0 or 2, and halving turns these into indices 0 and
            // 1. Row 0 is the top: red and green above, blue and yellow below.
            const Color4B corners[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
            return corners[row / 2][column / 2];
        }
        return column == 1 && row == 1 ? kWhite : Color4B(128, 128, 128, 255);
    });
    // The second rectangle is the middle slice, x and y 10..20 of the frame, which leaves 10-pixel
    // corners around it.
    Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 30, 30)), Rect(10, 10, 10, 10));
    ASSERT_TRUE(panel);
    // At 120 x 80 the panel covers (20, 20)..(140, 100), and the middle has to stretch to 100 x 60
    // for the corners to stay 10 x 10. Plain scaling would make the corners 40 wide and about 27
    // high, and the grey probes at (35, 95) and (25, 85) would come out red.
    panel->setContentSize(Size(120, 80));
    panel->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    panel->setPosition(20, 20);
    scene->addChild(panel);

    const Picture picture = draw();
    const Color4B grey(128, 128, 128, 255);
    const Sample samples[] = {
        // Each corner's far pixel is still the corner; five pixels past it is the edge.
        {{20.5f, 99.5f}, kRed},     {{29.5f, 90.5f}, kRed},     {{35, 95}, grey},
        {{25, 85}, grey},           {{139.5f, 99.5f}, kGreen},  {{130.5f, 90.5f}, kGreen},
        {{125, 95}, grey},          {{20.5f, 20.5f}, kBlue},    {{29.5f, 29.5f}, kBlue},
        {{139.5f, 20.5f}, kYellow}, {{130.5f, 29.5f}, kYellow}, {{80, 60}, kWhite},
        {{80, 95}, grey},           {{19, 60}, kBlack},         {{141, 60}, kBlack},
    };
    for (const Sample& sample : samples) {
        EXPECT_TRUE(colourNear(picture.at(sample.at), sample.colour, 8))
            << "at (" << sample.at.x << ", " << sample.at.y << ")";
    }
}

// The bar is 60 x 20 around (100, 75), covering (70, 65)..(130, 85). The midpoint is the side the
// filling starts from, and the rate says which axis changes. Half full from the left shows x
// 70..100, and from the bottom y 65..75, so each case probes one point on either side of the cut.
TEST_F(RenderTest, ABarProgressFillsFromItsMidpointAlongItsRate)
{
    const struct {
        const char* name;
        Vec2 midpoint;
        Vec2 rate;
        Vec2 filled;
        Vec2 empty;
    } cases[] = {
        {"from the left", Vec2(0, 0.5f), Vec2(1, 0), Vec2(80, 75), Vec2(120, 75)},
        {"from the right", Vec2(1, 0.5f), Vec2(1, 0), Vec2(120, 75), Vec2(80, 75)},
        {"from the bottom", Vec2(0.5f, 0), Vec2(0, 1), Vec2(100, 70), Vec2(100, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = newScene();
        ProgressTimer* bar = ProgressTimer::create(
            Sprite::createWithTexture(paintedTexture(60, 20, [](int, int) { return kWhite; })));
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(50);
        bar->setPosition(100, 75);
        scene->addChild(bar);

        const Picture picture = draw();
        EXPECT_TRUE(colourNear(picture.at(c.filled), kWhite));
        EXPECT_TRUE(colourNear(picture.at(c.empty), kBlack));
        // Half of the 1200 pixels, give or take 60. That allows one row of 60 at a horizontal cut
        // or three columns of 20 at an upright one.
        EXPECT_NEAR(picture.inkCount(), 60 * 20 / 2, 60);
    }
}

// The expected places are not written down but computed from the skeleton's own pose. The test
// therefore checks that the drawing agrees with the bones, whatever the data file holds.
TEST_F(RenderTest, ASkeletonDrawsItsAttachmentsWhereItsBonesAre)
{
    // The generated atlases mark each region's top-left corner in magenta too.
    setFrame(480, 480, 480, 480);
    Scene* scene = newScene();
    SkeletonAnimation* skeleton = SkeletonAnimation::createWithJsonFile("temo/temo.json", "temo/temo.atlas");
    ASSERT_TRUE(skeleton);
    skeleton->setPosition(240, 240);
    scene->addChild(skeleton);
    // Away from the setup pose, so the picture follows the bones and not the file.
    Bone* hand = skeleton->getSkeleton().findBone("hand");
    ASSERT_TRUE(hand);
    hand->rotation += 90.0f;
    // The new rotation has to be carried through the bones before the corners are read, so that
    // the picture and the vertices below come from the same turned pose.
    skeleton->updateWorldTransform();

    const Picture picture = draw();
    const Skeleton& pose = skeleton->getSkeleton();
    int regions = 0;
    for (const int slot : pose.getDrawOrder()) {
        float v[8];
        // A slot that yields no region vertices is passed over and not counted, so `v` is read
        // only after a successful call.
        if (!pose.computeRegionVertices(slot, v)) {
            continue;
        }
        ++regions;
        SCOPED_TRACE(pose.getSlots()[static_cast<size_t>(slot)].data->name);
        // Corners: bottom left, top left, top right, bottom right, in the node's space.
        const Vec2 centre = Vec2(v[0] + v[4], v[1] + v[5]) * 0.5f + skeleton->getPosition();
        // The vertices are in the node's space. The node stands directly in the scene with no turn
        // or scale set here, so adding its position is enough to reach scene coordinates.
        const Vec2 topLeft = Vec2(v[2], v[3]) + skeleton->getPosition();
        // A unit vector along the diagonal, so the probes keep the same distance from the corner
        // however the attachment is turned. Two units in from the top left should hit the mark;
        // going back the same way from the bottom right should miss it, which tells a right
        // placement from one turned half round.
        const Vec2 inward = (centre - topLeft) / (centre - topLeft).length();
        EXPECT_TRUE(colourNear(picture.at(topLeft + inward * 2.0f), kMagenta, 10));
        EXPECT_FALSE(colourNear(picture.at(centre), kBlack, 10)) << "the attachment's middle is drawn";
        // The opposite corner is the attachment's own picture, not the mark.
        const Vec2 bottomRight = Vec2(v[6], v[7]) + skeleton->getPosition();
        EXPECT_FALSE(colourNear(picture.at(bottomRight - inward * 2.0f), kMagenta, 10));
    }
    // Without this count the test would pass even if the loop found nothing to compare.
    EXPECT_EQ(regions, 3);
}
