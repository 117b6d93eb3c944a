#include "desktop/Letterbox.h"

#include <gtest/gtest.h>

using desktop::Letterbox;
using engine::SurfaceBox;

TEST(LetterboxTest, TheFrameKeepsItsShapeInTheLargestCentredBoxThatFits)
{
    const struct {
        int drawableWidth, drawableHeight;
        SurfaceBox expected;
    } cases[] = {
        {1280, 720, {0, 0, 1280, 720}},    // as opened: no bars
        {1280, 1000, {0, 140, 1280, 720}}, // taller: bars above and below
        {2000, 720, {360, 0, 1280, 720}},  // wider: bars left and right
        {640, 640, {0, 140, 640, 360}},    // smaller too
        {1921, 1080, {0, 0, 1920, 1080}},  // a pixel to spare stays on the right
        {0, 720, {0, 0, 0, 0}},            // minimised
    };
    for (const auto& c : cases) {
        const SurfaceBox box = Letterbox::fit(c.drawableWidth, c.drawableHeight, 1280, 720);
        EXPECT_EQ(box.x, c.expected.x) << c.drawableWidth << " x " << c.drawableHeight;
        EXPECT_EQ(box.y, c.expected.y) << c.drawableWidth << " x " << c.drawableHeight;
        EXPECT_EQ(box.width, c.expected.width) << c.drawableWidth << " x " << c.drawableHeight;
        EXPECT_EQ(box.height, c.expected.height) << c.drawableWidth << " x " << c.drawableHeight;
    }
}

TEST(LetterboxTest, PointsGoThroughTheBoxAndABarTouchesNothingUnlessClamped)
{
    // A 1280 x 720 frame shown at half size in a 640 x 560 drawable: bars of 100 above
    // and below.
    const SurfaceBox box = Letterbox::fit(640, 560, 1280, 720);
    float x = -1;
    float y = -1;
    ASSERT_TRUE(Letterbox::toFrame(box, 560, 1280, 720, 0, 100, false, &x, &y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    ASSERT_TRUE(Letterbox::toFrame(box, 560, 1280, 720, 320, 280, false, &x, &y));
    EXPECT_FLOAT_EQ(x, 640);
    EXPECT_FLOAT_EQ(y, 360);

    EXPECT_FALSE(Letterbox::toFrame(box, 560, 1280, 720, 320, 99, false, &x, &y)) << "the top bar";
    EXPECT_FALSE(Letterbox::toFrame(box, 560, 1280, 720, 320, 460, false, &x, &y)) << "the bottom bar";
    ASSERT_TRUE(Letterbox::toFrame(box, 560, 1280, 720, 320, 530, true, &x, &y));
    EXPECT_FLOAT_EQ(x, 640);
    EXPECT_FLOAT_EQ(y, 720) << "a drag onto the bottom bar stays on the frame's bottom edge";
}
