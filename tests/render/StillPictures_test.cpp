// Still pictures: large quads drawn unchanged frame after frame are drawn once into a
// picture of their own and shown from there texel for texel, against the same scene
// drawn with still pictures off. A design of 160 x 120 over a frame of 400 x 300, so
// every picture is filtered as a backdrop is on a phone.
#include "RenderFixture.h"

#include "engine/render/FrameStatistics.h"
#include "engine/scene/Sprite.h"

#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

Texture2D* gradient(int width, int height, uint8_t alpha)
{
    return paintedTexture(width, height, [=](int x, int y) {
        return Color4B(static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                       static_cast<uint8_t>((x * 7 + y * 13) % 256), alpha);
    });
}

// An opaque backdrop over all of the frame, and over it a half-transparent picture,
// tinted, turned and scaled by a fraction.
struct Stage {
    Sprite* backdrop = nullptr;
    Sprite* picture = nullptr;
};

Stage makeStage(Scene* scene)
{
    Stage stage;
    stage.backdrop = Sprite::createWithTexture(gradient(64, 48, 255));
    stage.backdrop->setAnchorPoint(Vec2::ZERO);
    stage.backdrop->setScale(2.5f);
    scene->addChild(stage.backdrop);
    stage.picture = Sprite::createWithTexture(paintedTexture(50, 40, [](int x, int y) {
        const bool hole = (x - 25) * (x - 25) + (y - 20) * (y - 20) < 60;
        return hole ? Color4B(0, 0, 0, 0)
                    : Color4B(static_cast<uint8_t>(200 - x * 3), 90, static_cast<uint8_t>(y * 6),
                              static_cast<uint8_t>(120 + x));
    }));
    stage.picture->setPosition(83.37f, 61.81f);
    stage.picture->setRotation(17.0f);
    stage.picture->setScale(2.13f);
    stage.picture->setColor(Color3B(255, 200, 160));
    stage.picture->setOpacity(230);
    scene->addChild(stage.picture);
    return stage;
}

class StillPicturesTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        setFrame(160, 120, 400, 300);
    }

    // The frames of the stage, one for each call of `step` (with the frame's number).
    std::vector<Picture> frames(bool stills, int count, const std::function<void(Stage&, int)>& step)
    {
        renderer->setStillPicturesEnabled(stills);
        Stage stage = makeStage(newScene());
        std::vector<Picture> drawn;
        passes.clear();
        for (int i = 0; i < count; ++i) {
            step(stage, i);
            drawn.push_back(draw());
            passes.push_back(renderer->getFrameStatistics().targetPasses);
        }
        return drawn;
    }

    std::vector<uint32_t> passes; // render-target passes of each frame
};

} // namespace

TEST_F(StillPicturesTest, QuadsDrawnTheSameComeFromTheirPicturesFromTheThirdFrameAndShowWhatFilteringShowed)
{
    const std::vector<Picture> filtered = frames(false, 5, [](Stage&, int) {});
    EXPECT_EQ(passes, std::vector<uint32_t>(5, 0u));
    const std::vector<Picture> stills = frames(true, 5, [](Stage&, int) {});
    // The quads are drawn into their pictures from the third frame, one a frame, and
    // no more after.
    EXPECT_EQ(passes, (std::vector<uint32_t>{0, 0, 1, 1, 0}));
    for (int i = 0; i < 5; ++i) {
        const Difference d = differenceOf(filtered[i], stills[i], 0);
        // The device may round a texture coordinate differently in a picture's pass:
        // a level apart on a pixel here and there, never more.
        EXPECT_LE(d.largest, 1) << "frame " << i;
        EXPECT_LT(d.beyondSlack, 300) << "frame " << i;
    }
    EXPECT_EQ(differenceOf(filtered[0], stills[0], 0).beyondSlack, 0)
        << "the first frames are drawn as they come";
}

TEST_F(StillPicturesTest, WhatMovesOrChangesIsDrawnAsItComesAndShowsItsNewPixelsAtOnce)
{
    Texture2D* other = gradient(32, 32, 255);
    other->retain();
    // The picture moves every frame; the backdrop takes another texture on frame 5.
    const auto step = [other](Stage& stage, int frame) {
        stage.picture->setPositionX(60.0f + 3.3f * static_cast<float>(frame));
        if (frame == 5) {
            stage.backdrop->setTexture(other);
        }
    };
    const std::vector<Picture> filtered = frames(false, 7, step);
    const std::vector<Picture> stills = frames(true, 7, step);
    // Only the backdrop becomes a still, on the third frame; the new one is not yet one.
    EXPECT_EQ(passes, (std::vector<uint32_t>{0, 0, 1, 0, 0, 0, 0}));
    for (int i = 0; i < 7; ++i) {
        EXPECT_LE(differenceOf(filtered[i], stills[i], 0).largest, 1) << "frame " << i;
    }
    other->release();
}
