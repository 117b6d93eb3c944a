/*
 * Checks how a Scale9Sprite cuts a picture into nine quads, lays them out at a new size and keeps
 * its cap insets inside the picture. The test sheet holds one picture both upright and rotated,
 * with pixels that tell their own column and row, so sampling a quad shows which part of the
 * source it draws. Both frames must meet the same expectations. The second test also covers the
 * null results and the reports for pictures that cannot be found.
 */
#include "engine/scene/Scale9Sprite.h"

#include "engine/base/Log.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture2D.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Rect;
using engine::Scale9Sprite;
using engine::Size;
using engine::SpriteFrame;
using engine::TexQuad;
using engine::Texture2D;
using engine::Vec2;

namespace {

constexpr int kSheet = 64;
constexpr int kPicW = 30;
constexpr int kPicH = 18;

// The 30 x 18 picture, upright at (0, 0) and turned at (32, 0).
Texture2D* makeSheet()
{
    return testing_support::makePictureSheet(kSheet, kPicW, kPicH, 32, 0);
}

TEST(Scale9SpriteTest, CornersKeepTheirSizeEdgesAndCentreStretch)
{
    Texture2D* sheet = makeSheet();
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated frame" : "upright frame");
        // The rectangle gives the upright size, 30 x 18, for the rotated frame too; just its
        // origin differs.
        SpriteFrame* frame = SpriteFrame::createWithTexture(sheet, Rect(rotated ? 32 : 0, 0, kPicW, kPicH),
                                                            rotated, Vec2::ZERO, Size(kPicW, kPicH));
        Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrame(frame);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getOriginalSize(), Size(kPicW, kPicH));
        EXPECT_EQ(panel->getContentSize(), Size(kPicW, kPicH));
        EXPECT_EQ(panel->getCapInsets(), Rect(10, 6, 10, 6)); // the middle third

        panel->setPreferredSize(Size(100, 50));
        EXPECT_EQ(panel->getContentSize(), Size(100, 50));
        // The caps stay 10 wide and 6 high, so the inner edges are at 10 and 100 - 10 across, and
        // at 50 - 6 and 6 up.
        const float xs[] = {0, 10, 90, 100};
        const float ys[] = {50, 44, 6, 0}; // rows run from the top
        const float srcX[] = {0, 10, 20};
        const float srcY[] = {0, 6, 12};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                SCOPED_TRACE("part " + std::to_string(row * 3 + col));
                const TexQuad& part = panel->getParts()[static_cast<size_t>(row * 3 + col)];
                // Parts are stored row by row from the top left: 0 is the top left corner, 4 the
                // centre, 8 the bottom right. As ys falls, a part's lower edge is the next entry.
                EXPECT_EQ(part.bl.position, Vec2(xs[col], ys[row + 1]));
                EXPECT_EQ(part.tr.position, Vec2(xs[col + 1], ys[row]));
                // Inside the part, the picture pixel of the matching cell of the source.
                const int c = static_cast<int>(srcX[col] + 0.45f * 10);
                // 0.45 of a 10 x 6 cell is 4.5 and 2.7, cut to 4 and 2, so the centre part must
                // show pixel (14, 8). The sample below uses 0.55 because it counts from the bottom
                // while picture rows count from the top.
                const int r = static_cast<int>(srcY[row] + 0.45f * 6);
                EXPECT_EQ(testing_support::sampleQuad(sheet, part, 0.45f, 0.55f),
                          (std::vector<int>{c, r, 99}));
            }
        }

        // Smaller than both caps: the caps shrink alike and the middle goes.
        panel->setContentSize(Size(10, 6));
        // The caps need 20 x 12 together but get 10 x 6, so each shrinks by half to 5 x 3.
        EXPECT_EQ(panel->getParts()[0].bl.position, Vec2(0, 3));
        EXPECT_EQ(panel->getParts()[0].tr.position, Vec2(5, 6));
        // Nothing is left for the centre: its two corners fall together.
        EXPECT_EQ(panel->getParts()[4].bl.position, panel->getParts()[4].tr.position);
        EXPECT_EQ(panel->getParts()[8].tr.position, Vec2(10, 3));
    }
}

TEST(Scale9SpriteTest, CapInsetsStayInsideThePicture)
{
    SpriteFrame* frame = SpriteFrame::createWithTexture(makeSheet(), Rect(0, 0, kPicW, kPicH));
    Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrame(frame, Rect(4, 2, 20, 10));
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->getInsetLeft(), 4);
    EXPECT_FLOAT_EQ(panel->getInsetTop(), 2);
    // What remains of the picture beyond the middle: 30 - 4 - 20 = 6 across and 18 - 2 - 10 = 6
    // down.
    EXPECT_FLOAT_EQ(panel->getInsetRight(), 6);
    EXPECT_FLOAT_EQ(panel->getInsetBottom(), 6);
    panel->setCapInsets(Rect(25, -3, 20, 40));
    // The width is cut to 30 - 25 = 5, the top is raised from -3 to 0, and the height is cut to
    // the picture's 18.
    EXPECT_EQ(panel->getCapInsets(), Rect(25, 0, 5, 18));

    std::vector<std::string> missing;
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    EXPECT_EQ(Scale9Sprite::create("no/panel.png"), nullptr);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_panel.png"), nullptr);
    // A null frame gives null without a report, which is why the list below has two entries for
    // three failures.
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrame(nullptr), nullptr);
    // The handler refers to the local list, so it is taken off before that list goes away.
    engine::setMissingAssetHandler(nullptr);
    EXPECT_EQ(missing, (std::vector<std::string>{"file:no/panel.png", "sprite frame:no_panel.png"}));
}

} // namespace
