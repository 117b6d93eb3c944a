// The renderer's frame statistics and what it leaves out, read back from offscreen
// frames of 200 x 150 pixels over a design of the same size: the figures of a known
// frame, nodes outside the frame, a scroll view's box or a clipping node's mask that
// are never drawn, and stencil levels cleared only where their masks were.
#include "RenderFixture.h"

#include "engine/render/FrameStatistics.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"

#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

// 40 x 20, opaque white.
Texture2D* whiteTexture()
{
    return paintedTexture(40, 20, [](int, int) { return kWhite; });
}

Sprite* whiteSprite(const Vec2& at, float rotation = 0.0f)
{
    Sprite* sprite = Sprite::createWithTexture(whiteTexture());
    sprite->setPosition(at);
    sprite->setRotation(rotation);
    return sprite;
}

// A clipping node at `at` whose mask is a 20 x 20 picture and whose content fills the
// frame; `leftHalf`: only the picture's left half is opaque, the rest lets nothing through.
ClippingNode* clippedFill(const Vec2& at, const Color4B& colour, bool leftHalf = false)
{
    Sprite* mask = Sprite::createWithTexture(paintedTexture(
        20, 20, [&](int x, int) { return !leftHalf || x < 10 ? kWhite : Color4B(0, 0, 0, 0); }));
    mask->setPosition(10, 10);
    ClippingNode* clip = ClippingNode::create(mask);
    clip->setAlphaThreshold(0.5f);
    clip->setPosition(at);
    LayerColor* fill = LayerColor::create(colour, 200, 150);
    fill->setPosition(-at.x, -at.y);
    clip->addChild(fill);
    return clip;
}

} // namespace

TEST_F(RenderTest, PixelsDrawnAreTheSpritesAreasInsideTheFrame)
{
    const struct {
        const char* name;
        Vec2 at;
        float rotation;
        double pixels;
        uint32_t drawCalls;
        uint32_t culled;
    } cases[] = {
        {"inside", Vec2(100, 75), 0, 800, 1, 0},
        {"turned inside", Vec2(100, 75), 45, 800, 1, 0},
        {"half over the left edge", Vec2(0, 75), 0, 400, 1, 0},
        {"a corner over the top right", Vec2(200, 150), 0, 200, 1, 0},
        {"wholly off the right", Vec2(221, 75), 0, 0, 0, 1},
        {"wholly below, turned", Vec2(100, -25), 30, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = newScene();
        scene->addChild(whiteSprite(c.at, c.rotation));
        draw();
        const FrameStatistics& stats = renderer->getFrameStatistics();
        EXPECT_NEAR(stats.pixelsDrawn, c.pixels, 0.5);
        EXPECT_EQ(stats.drawCalls, c.drawCalls);
        EXPECT_EQ(stats.nodesCulled, c.culled);
        EXPECT_EQ(stats.offscreenDraws, 0u);
        EXPECT_EQ(stats.nodesDrawn, c.drawCalls);
    }
}

TEST_F(RenderTest, AFrameCountsItsBindsStateChangesPassesAndClears)
{
    Scene* scene = newScene();
    // Two textures, one of them twice with plain colour between: the second bind is
    // saved; the half-transparent layer needs blending where the opaque sprites replace.
    scene->addChild(whiteSprite(Vec2(30, 30)));
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 128), 20, 20));
    Sprite* other = Sprite::createWithTexture(paintedTexture(10, 10, [](int, int) { return kRed; }));
    // Peeking out from under the last sprite: wholly under it, it would be left out.
    other->setPosition(52, 30);
    scene->addChild(other);
    scene->addChild(whiteSprite(Vec2(30, 31)));
    // A brush stroke into a target between frames counts in the next frame.
    std::unique_ptr<RenderTarget> target = RenderTarget::create(*renderer, 50, 50);
    ASSERT_TRUE(target);
    const Color4B clear(0, 0, 0, 0);
    renderer->beginTarget(target.get(), Rect(0, 0, 50, 50), &clear);
    const TexVertex corners[4] = {{Vec2(0, 0), Vec2(0, 1)},
                                  {Vec2(50, 0), Vec2(1, 1)},
                                  {Vec2(0, 50), Vec2(0, 0)},
                                  {Vec2(50, 50), Vec2(1, 0)}};
    renderer->drawQuad(nullptr, BlendFunc::ALPHA_PREMULTIPLIED, AffineTransform::IDENTITY, corners, kRed);
    renderer->endTarget();
    draw();
    const FrameStatistics& stats = renderer->getFrameStatistics();
    EXPECT_EQ(stats.targetPasses, 1u);
    // The target's first clear and the frame's own.
    EXPECT_EQ(stats.stencilClears, target->hasStencil() ? 2u : 1u);
    EXPECT_EQ(stats.drawCalls, 5u);
    EXPECT_EQ(stats.textureBinds, 3u);
    EXPECT_NEAR(stats.pixelsDrawn, 2500 + 800 + 400 + 100 + 800, 1.0);
    EXPECT_GE(stats.blendChanges, 2u);
    EXPECT_GE(stats.programChanges, 2u);

    // The next frame has no pass of its own, and the figures are the frame's, not a sum.
    draw();
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 0u);
    EXPECT_EQ(renderer->getFrameStatistics().drawCalls, 4u);
}

TEST_F(RenderTest, WithoutStatisticsThePixelsAreNotWorkedOutAndTheListenerHearsEveryFrame)
{
    std::vector<FrameStatistics> heard;
    Renderer::setFrameListener([&](const FrameStatistics& frame) { heard.push_back(frame); });
    Scene* scene = newScene();
    scene->addChild(whiteSprite(Vec2(100, 75)));
    draw();
    renderer->setFrameStatisticsEnabled(false);
    draw();
    Renderer::setFrameListener(nullptr);
    draw();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].pixelsDrawn, 800, 0.5);
    EXPECT_EQ(heard[1].pixelsDrawn, 0.0);
    EXPECT_EQ(heard[1].drawCalls, 1u);
}

TEST_F(RenderTest, NodesOutsideAScrollViewOrUnderAMaskOutsideTheFrameAreNeverDrawn)
{
    Scene* scene = newScene();
    // A view of 100 x 50 at (0, 0) holding one sprite inside and two beyond its bottom edge.
    Layer* container = Layer::create();
    ScrollView* view = ScrollView::create(Size(100, 50), container);
    container->addChild(whiteSprite(Vec2(50, 25)));
    container->addChild(whiteSprite(Vec2(50, -30)));
    container->addChild(whiteSprite(Vec2(50, -60)));
    scene->addChild(view);
    // A whole view beyond the frame, and a clipping node whose mask is.
    ScrollView* away = ScrollView::create(Size(50, 50), Layer::create());
    away->setPosition(300, 0);
    away->getContainer()->addChild(whiteSprite(Vec2(25, 25)));
    scene->addChild(away);
    scene->addChild(clippedFill(Vec2(-40, 60), kRed));
    const Picture picture = draw();

    const FrameStatistics& stats = renderer->getFrameStatistics();
    EXPECT_EQ(stats.drawCalls, 1u);
    EXPECT_EQ(stats.nodesDrawn, 1u);
    EXPECT_EQ(stats.nodesCulled, 4u); // two sprites, the far view, the clipping node
    EXPECT_EQ(stats.offscreenDraws, 0u);
    EXPECT_EQ(stats.stencilClears, 1u); // the frame's own
    EXPECT_EQ(picture.at(50, 25), kWhite);
    EXPECT_EQ(picture.at(5, 70), kBlack);
}

TEST_F(RenderTest, AStencilLevelIsClearedWhereItsMaskWasAndHoldsItsContentToTheMasksBox)
{
    Scene* scene = newScene();
    scene->addChild(clippedFill(Vec2(20, 20), kRed));
    // Its see-through half lies over the first mask: had the first level's bits been
    // left set there, green would show over the red.
    scene->addChild(clippedFill(Vec2(10, 20), kGreen, true));
    scene->addChild(clippedFill(Vec2(160, 90), kBlue));
    const Picture picture = draw();

    EXPECT_EQ(picture.at(25, 30), kRed);
    EXPECT_EQ(picture.at(35, 30), kRed);
    EXPECT_EQ(picture.at(15, 30), kGreen);
    EXPECT_EQ(picture.at(170, 100), kBlue);
    EXPECT_EQ(picture.at(60, 60), kBlack);
    EXPECT_EQ(picture.at(150, 40), kBlack);
    const FrameStatistics& stats = renderer->getFrameStatistics();
    EXPECT_EQ(stats.stencilClears, 4u);
    // Each fill of the whole frame is held to its mask's box, widened to whole pixels:
    // three masks and three fills of at most 23 x 23.
    EXPECT_LE(stats.pixelsDrawn, 3 * (400 + 23 * 23) + 1.0);
    EXPECT_GE(stats.pixelsDrawn, 3 * (400 + 400) - 1.0);
}

// An opaque picture under a later opaque rectangle is drawn only around it: the
// pixels are the ones drawing it whole gives, and only where it spares a good part
// of the picture (every band around the rectangle is a draw call).
TEST_F(RenderTest, AnOpaquePictureIsNotDrawnUnderALaterOpaqueRectangle)
{
    // Large enough for a cut to be worth its draw calls.
    setFrame(400, 300, 400, 300);
    const struct {
        const char* name;
        Size cover;
        uint8_t opacity;
        uint32_t drawCalls; // the picture's bands and the cover
        double pixels;
    } cases[] = {
        {"a large cover", Size(300, 240), 255, 5, 120000},
        {"a small cover", Size(30, 20), 255, 2, 120000 + 600},
        {"a half-transparent cover", Size(300, 240), 128, 2, 120000 + 72000},
    };
    // A gradient of 100 x 75 stretched over the frame: filtered, as a backdrop is.
    const auto backdrop = [](Scene* scene) {
        Sprite* picture = Sprite::createWithTexture(paintedTexture(100, 75, [](int x, int y) {
            return Color4B(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 60, 255);
        }));
        picture->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        picture->setScale(4.0f);
        scene->addChild(picture);
    };
    backdrop(newScene());
    const Picture alone = draw();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = newScene();
        backdrop(scene);
        Sprite* cover = Sprite::createWithTexture(paintedTexture(static_cast<int>(c.cover.width),
                                                                 static_cast<int>(c.cover.height),
                                                                 [](int, int) { return kRed; }));
        cover->setPosition(200.3f, 149.6f);
        cover->setOpacity(c.opacity);
        scene->addChild(cover);
        const Picture covered = draw();
        const FrameStatistics& stats = renderer->getFrameStatistics();
        EXPECT_EQ(stats.drawCalls, c.drawCalls);
        const Rect box = cover->getBoundingBox();
        EXPECT_NEAR(stats.pixelsDrawn, c.pixels, 4.0);
        int changed = 0;
        for (int py = 0; py < 300; ++py) {
            for (int px = 0; px < 400; ++px) {
                const Vec2 centre(static_cast<float>(px) + 0.5f, 300.0f - static_cast<float>(py) - 0.5f);
                if (box.containsPoint(centre)) {
                    continue;
                }
                changed += covered.pixel(px, py) == alone.pixel(px, py) ? 0 : 1;
            }
        }
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(colourNear(covered.at(200, 150), c.opacity == 255 ? kRed : covered.at(200, 150), 0));
    }
}

// A render texture is drawn only over the part that was drawn into, and not at all
// once it is cleared to transparent.
TEST_F(RenderTest, ARenderTextureIsDrawnOnlyWhereItWasDrawnInto)
{
    Scene* scene = newScene();
    RenderTexture* canvas = RenderTexture::create(200, 150);
    ASSERT_TRUE(canvas);
    canvas->setPosition(100, 75);
    scene->addChild(canvas);
    Sprite* spot = whiteSprite(Vec2(50, 40));
    canvas->begin();
    spot->visit();
    canvas->end();
    const Picture shown = draw();
    const FrameStatistics& stats = renderer->getFrameStatistics();
    // The spot's 40 x 20 into the texture, then the texture over the spot and a few
    // pixels round it for the filter's reach: not the 30,000 of the whole texture.
    EXPECT_GT(stats.pixelsDrawn, 800.0 + 800.0);
    EXPECT_LT(stats.pixelsDrawn, 800.0 + 1400.0);
    EXPECT_TRUE(colourNear(shown.at(50, 40), kWhite, 0));
    EXPECT_EQ(shown.inkCount(), 800);

    canvas->clear(0, 0, 0, 0);
    const Picture cleared = draw();
    EXPECT_EQ(renderer->getFrameStatistics().drawCalls, 0u);
    EXPECT_EQ(renderer->getFrameStatistics().drawsDropped, 1u);
    EXPECT_EQ(cleared.inkCount(), 0);
}
