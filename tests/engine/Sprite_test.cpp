/*
 * Checks that sprites show the right pixels at the right place, by reading a known picture back
 * through the sprite's quad. The picture is stored twice on one sheet, upright and turned, so the
 * same check serves plain and rotated frames and their flips. Further tests switch texture, rect
 * and frame on a live sprite and confirm that size and frame follow, and that missing assets give
 * null or leave the sprite as it was.
 */
#include "engine/scene/Sprite.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::SpriteFrame;
using engine::Texture2D;
using engine::Vec2;

namespace {

constexpr int kSheet = 64;
constexpr int kPicW = 6;
constexpr int kPicH = 4;

// The 6 x 4 picture, upright at (0, 0) and turned at (40, 8).
Texture2D* makeSheet()
{
    return testing_support::makePictureSheet(kSheet, kPicW, kPicH, 40, 8);
}

// Every picture pixel, read through the sprite's quad, is where it belongs.
void expectPictureUpright(const Sprite* sprite, bool flippedX, bool flippedY)
{
    for (int r = 0; r < kPicH; ++r) {
        for (int c = 0; c < kPicW; ++c) {
            // Samples at pixel centres, so rounding cannot pick a neighbour: column 0 reads u =
            // 0.5 / 6. Rows count from the top while v counts from the bottom, so row 0 of 4 reads
            // v = 0.875.
            const float u = (static_cast<float>(c) + 0.5f) / kPicW;
            const float v = 1.0f - (static_cast<float>(r) + 0.5f) / kPicH;
            // A flip mirrors which source pixel is expected; flipped in x, column 0 must show
            // column 5.
            const int wantC = flippedX ? kPicW - 1 - c : c;
            const int wantR = flippedY ? kPicH - 1 - r : r;
            EXPECT_EQ(testing_support::sampleQuad(sprite->getTexture(), sprite->getQuad(), u, v),
                      (std::vector<int>{wantC, wantR, 99}))
                << "at column " << c << " row " << r;
        }
    }
}

TEST(SpriteTest, RotatedTrimmedFrameShowsUprightInItsUntrimmedBox)
{
    Texture2D* sheet = makeSheet();
    const struct {
        const char* name;
        Rect rect;
        bool rotated;
    } frames[] = {{"plain", Rect(0, 0, kPicW, kPicH), false}, {"rotated", Rect(40, 8, kPicW, kPicH), true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(sheet, f.rect, f.rotated, Vec2(2, -3), Size(10, 12));
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), Size(10, 12));
        EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(sprite->getTextureRect(), f.rect);
        EXPECT_EQ(sprite->isTextureRectRotated(), f.rotated);
        EXPECT_TRUE(sprite->isFrameDisplayed(frame));
        // The 6 x 4 region, centred in 10 x 12 and moved by the offset (2, -3).
        EXPECT_EQ(sprite->getOffsetPosition(), Vec2(4, 1));
        EXPECT_EQ(sprite->getQuad().bl.position, Vec2(4, 1));
        // The lower left is (10 - 6) / 2 + 2 = 4 and (12 - 4) / 2 - 3 = 1; adding the upright 6 x
        // 4 gives (10, 5), for the rotated frame as well.
        EXPECT_EQ(sprite->getQuad().tr.position, Vec2(10, 5));
        expectPictureUpright(sprite, false, false);

        sprite->setFlippedX(true);
        // The offset of 2 counts as -2 here, so x is (10 - 6) / 2 - 2 = 0.
        EXPECT_EQ(sprite->getQuad().bl.position, Vec2(0, 1)); // the offset mirrors too
        expectPictureUpright(sprite, true, false);
        sprite->setFlippedY(true);
        expectPictureUpright(sprite, true, true);
        sprite->setFlippedX(false);
        expectPictureUpright(sprite, false, true);
    }
}

TEST(SpriteTest, PicturesChangeSizeAndFrameTogether)
{
    Texture2D* sheet = makeSheet();
    Sprite* sprite = Sprite::createWithTexture(sheet);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(kSheet, kSheet));
    // A sprite made from a bare texture still gives a frame, one that covers the whole sheet.
    SpriteFrame* whole = sprite->getSpriteFrame();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getRect(), Rect(0, 0, kSheet, kSheet));
    EXPECT_TRUE(sprite->isFrameDisplayed(whole));

    sprite->setTextureRect(Rect(0, 0, kPicW, kPicH));
    EXPECT_EQ(sprite->getContentSize(), Size(kPicW, kPicH));
    // Same texture but another rect, so the earlier frame no longer counts as displayed.
    EXPECT_FALSE(sprite->isFrameDisplayed(whole));
    expectPictureUpright(sprite, false, false);

    SpriteFrame* rotated = SpriteFrame::createWithTexture(sheet, Rect(40, 8, kPicW, kPicH), true, Vec2::ZERO,
                                                          Size(kPicW, kPicH));
    sprite->setSpriteFrame(rotated);
    EXPECT_EQ(sprite->getSpriteFrame(), rotated);
    expectPictureUpright(sprite, false, false);

    Sprite* empty = Sprite::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    EXPECT_EQ(empty->getSpriteFrame(), nullptr);
    // A sprite without a picture takes the full size of the first texture it is given.
    empty->setTexture(sheet);
    EXPECT_EQ(empty->getContentSize(), Size(kSheet, kSheet));
    EXPECT_EQ(empty->getBlendFunc(), engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST(SpriteTest, MissingFilesAndFramesGiveNoSprite)
{
    std::vector<std::string> missing;
    // The handler writes into a local vector by reference, so it has to be cleared before the test
    // returns.
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    EXPECT_EQ(Sprite::create("no/such/picture.png"), nullptr);
    EXPECT_EQ(Sprite::create("no/such/picture.png", Rect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);

    // A sprite asked for a missing picture keeps the one it shows.
    Sprite* sprite = Sprite::createWithTexture(makeSheet(), Rect(0, 0, 3, 3));
    sprite->setSpriteFrame("no_such_frame.png");
    sprite->setTexture("no/such/picture.png");
    EXPECT_EQ(sprite->getContentSize(), Size(3, 3));
    engine::setMissingAssetHandler(nullptr);
    // Five reports in call order: three from the failed creations and two from the setters. The
    // null frame and null texture add none, since no name was asked for.
    EXPECT_EQ(missing,
              (std::vector<std::string>{"file:no/such/picture.png", "file:no/such/picture.png",
                                        "sprite frame:no_such_frame.png", "sprite frame:no_such_frame.png",
                                        "file:no/such/picture.png"}));
}

} // namespace
