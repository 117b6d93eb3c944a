// Labels drawn through their cached pictures: Korean text inside the box the label
// measured, effects inside it too, and a picture rendered again only when the text
// or its shape changes, never for a colour.
#include "RenderFixture.h"

#include "engine/render/LabelTextureCache.h"
#include "engine/scene/Label.h"

using namespace engine;
using namespace render_testing;

namespace {

constexpr const char* kFont = "common/font/wesoka.ttf";

// The label's box in design space, a pixel wider on every side for antialiasing.
Rect measuredBox(const Label* label)
{
    // The label sits directly in the scene, so its bounding box is already in the design units
    // that inkBox() reports. This is a copy, so widening it leaves the label alone. The origin
    // moves back by 1 and the size grows by 2 to gain one unit per side: a box from 10 to 40
    // becomes 9 to 41.
    Rect box = label->getBoundingBox();
    box.origin -= Vec2(1, 1);
    box.size.width += 2;
    box.size.height += 2;
    return box;
}

// Touching edges count as inside, so ink that ends exactly on the box passes.
bool contains(const Rect& outer, const Rect& inner)
{
    return inner.getMinX() >= outer.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
           inner.getMinY() >= outer.getMinY() && inner.getMaxY() <= outer.getMaxY();
}

} // namespace

TEST_F(RenderTest, AKoreanLabelDrawsInsideItsMeasuredBox)
{
    // Design and frame sizes are equal, so one design unit is one pixel and the pixel counts below
    // can be read as areas.
    setFrame(400, 150, 400, 150);
    Scene* scene = newScene();
    Label* label = Label::createWithTTF("안녕하세요 친구들", kFont, 32);
    ASSERT_TRUE(label);
    label->setPosition(200, 75);
    scene->addChild(label);

    const Picture picture = draw();
    const Rect ink = picture.inkBox();
    const Rect box = measuredBox(label);
    EXPECT_TRUE(contains(box, ink)) << "ink " << ink.getMinX() << ".." << ink.getMaxX() << " x "
                                    << ink.getMinY() << ".." << ink.getMaxY() << " outside the box "
                                    << box.getMinX() << ".." << box.getMaxX() << " x " << box.getMinY()
                                    << ".." << box.getMaxY();
    // The glyphs fill the measured width and most of a line.
    EXPECT_GT(ink.size.width, 0.9f * label->getContentSize().width);
    EXPECT_GT(ink.size.height, 0.6f * 32);
    EXPECT_GT(picture.inkCount(), 1000) << "strokes of eight Hangul glyphs, not a few boxes";
}

TEST_F(RenderTest, OutlineAndShadowStayInTheBoxAndTakeTheirColours)
{
    setFrame(400, 150, 400, 150);
    Scene* scene = newScene();
    Label* label = Label::createWithTTF("동화 나라", kFont, 40);
    ASSERT_TRUE(label);
    label->setTextColor(Color4B(255, 255, 255, 255));
    label->enableOutline(Color4B(0, 0, 255, 255), 3);
    label->setPosition(200, 75);
    scene->addChild(label);

    const Picture picture = draw();
    EXPECT_TRUE(contains(measuredBox(label), picture.inkBox()));
    // The loop samples pixel centres, hence the 0.5. A tolerance of 20 counts nearly pure white or
    // blue and passes over the antialiased mix between glyph and outline.
    int white = 0;
    int blue = 0;
    const Rect box = label->getBoundingBox();
    for (float y = box.getMinY() + 0.5f; y < box.getMaxY(); y += 1.0f) {
        for (float x = box.getMinX() + 0.5f; x < box.getMaxX(); x += 1.0f) {
            const Color4B c = picture.at(x, y);
            white += colourNear(c, kWhite, 20) ? 1 : 0;
            blue += colourNear(c, kBlue, 20) ? 1 : 0;
        }
    }
    EXPECT_GT(white, 200) << "the glyphs";
    EXPECT_GT(blue, 200) << "the outline around them";

    // A shadow is the same picture again, moved by its offset, under the text.
    label->disableEffect();
    // The outlined ink reached 3 past the glyphs and the shadow reaches 6. With glyphs ending at x
    // 300, that is 303 before and 306 now, so the right edge should move by 3, give or take 2.
    label->enableShadow(Color4B(255, 0, 0, 255), Size(6, -6), 0);
    const Picture shadowed = draw();
    const Rect ink = shadowed.inkBox();
    EXPECT_NEAR(ink.getMaxX() - picture.inkBox().getMaxX(), 6 - 3, 2) << "moved right by the offset";
}

TEST_F(RenderTest, ALabelIsRenderedAgainOnlyWhenItsTextOrShapeChanges)
{
    setFrame(400, 150, 400, 150);
    Scene* scene = newScene();
    Label* label = Label::createWithTTF("하나 둘 셋", kFont, 30);
    ASSERT_TRUE(label);
    label->setPosition(200, 75);
    scene->addChild(label);
    // SetUp makes a new renderer for each test, so the count starts from nothing and the exact
    // totals below hold.
    const auto renders = [this] { return renderer->getLabelTextures().getRenderCount(); };

    const Picture first = draw();
    EXPECT_EQ(renders(), 1u);
    draw();
    EXPECT_EQ(renders(), 1u) << "an unchanged label keeps its picture";

    // Colours are tints of the picture.
    label->setTextColor(Color4B(255, 0, 0, 255));
    // Tints multiply: red text (255, 0, 0) under a yellow node stays (255, 0, 0), and opacity 200
    // over the black background leaves (200, 0, 0), the colour counted below.
    label->setColor(Color3B(255, 255, 0));
    label->setOpacity(200);
    const Picture recoloured = draw();
    EXPECT_EQ(renders(), 1u);
    const Rect ink = recoloured.inkBox();
    int red = 0;
    for (float y = ink.getMinY() + 0.5f; y < ink.getMaxY(); y += 1.0f) {
        for (float x = ink.getMinX() + 0.5f; x < ink.getMaxX(); x += 1.0f) {
            red += colourNear(recoloured.at(x, y), Color4B(200, 0, 0, 255), 12) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100);

    // New text must show, never the old picture.
    label->setString("하나");
    const Picture shorter = draw();
    EXPECT_EQ(renders(), 2u);
    EXPECT_LT(shorter.inkBox().size.width, 0.5f * first.inkBox().size.width);
    label->setString("하나");
    label->setPosition(100, 75);
    draw();
    EXPECT_EQ(renders(), 2u) << "the same text moved is the same picture";
    // Black on a black background adds nothing visible, so only the render count can show that the
    // outline made a new picture.
    label->enableOutline(Color4B::BLACK, 2);
    draw();
    EXPECT_EQ(renders(), 3u);
    // Wider spacing changes the layout as well as the picture, so the box is measured again for
    // the last check.
    label->setAdditionalKerning(4);
    const Picture spaced = draw();
    EXPECT_EQ(renders(), 4u);
    EXPECT_TRUE(contains(measuredBox(label), spaced.inkBox()));
}

TEST_F(RenderTest, PicturesOfLabelsNoLongerDrawnAreDropped)
{
    Scene* scene = newScene();
    Label* label = Label::createWithTTF("안녕", kFont, 20);
    ASSERT_TRUE(label);
    label->setPosition(100, 75);
    scene->addChild(label);
    draw();
    EXPECT_EQ(renderer->getLabelTextures().size(), 1u);
    label->setVisible(false);
    // The label stays in the scene, merely hidden, so its picture goes for want of use and not
    // because the label died. The loop draws kKeepFrames + 1 times, one frame more than the limit:
    // a limit of 3 would give four draws.
    for (uint64_t i = 0; i <= LabelTextureCache::kKeepFrames; ++i) {
        draw();
    }
    EXPECT_EQ(renderer->getLabelTextures().size(), 0u);
}
