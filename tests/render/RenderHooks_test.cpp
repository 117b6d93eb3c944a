// The hooks node types with more than one picture draw through: stencil levels that
// nodes push and pop, scissor boxes, render targets drawn into in the middle of a
// frame, exact blends with separate alpha factors (the erase among them), meshes with
// per-vertex colour under the blend modes, plain-colour segments, premultiplied
// textures, texture pixels freed once on the device, and a surfaceless context.
#include "RenderFixture.h"

#include "engine/render/DeviceTextureCache.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/resources/TextureCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

#include <GLES2/gl2.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

// The test node: shows its children only inside (or outside) the picture of its
// stencil node, as clipping nodes do.
class MaskNode : public Node {
public:
    // The stencil is not added as a child, so ordinary traversal does not reach it and this node
    // has to hold its own reference. It must not be null, because it is retained here and released
    // in the destructor without a check.
    static MaskNode* create(Node* stencil, float threshold, bool inverted)
    {
        auto* node = new MaskNode();
        node->init();
        node->_stencil = stencil;
        stencil->retain();
        node->_threshold = threshold;
        node->_inverted = inverted;
        node->autorelease();
        return node;
    }
    ~MaskNode() override { _stencil->release(); }

    // A subtree drawer returns false for nodes it does not handle and true once it has drawn the
    // node with everything below it. Here `world` is the node's own transform, already including
    // its position.
    static bool drawMasked(Renderer& renderer, Node* node, const AffineTransform& world)
    {
        auto* mask = dynamic_cast<MaskNode*>(node);
        if (!mask) {
            return false;
        }
        // What is drawn between begin and end shapes the mask instead of showing in the frame. The
        // children come after that and before the pop, which gives the level back; a missing pop
        // would leave later nodes clipped.
        renderer.beginStencilMask(mask->_threshold, mask->_inverted);
        // drawTree applies the drawn node's own position on top of the transform it is given, so
        // the stencil is placed relative to the mask node, as a child would be.
        renderer.drawTree(mask->_stencil, world);
        renderer.endStencilMask();
        renderer.drawSubtree(node, world);
        renderer.popStencil();
        return true;
    }

private:
    Node* _stencil = nullptr; // retained
    // At 1 the stencil's whole picture counts, even where it has no alpha; a lower value leaves
    // out parts whose alpha does not reach it.
    float _threshold = 1.0f;
    bool _inverted = false;
};

LayerColor* box(const Color4B& colour, float x, float y, float w, float h)
{
    LayerColor* layer = LayerColor::create(colour, w, h);
    layer->setPosition(x, y);
    return layer;
}

// Rows count from the top and nothing checks the range, so the caller must stay inside the
// picture. In one 50 wide, (25, 10) starts at byte (10 * 50 + 25) * 4 = 2100.
Color4B targetPixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const uint8_t* p =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

// Unlike colourNear this compares alpha as well, which matters for render targets, where erased or
// clear pixels differ in alpha. The channels widen to int before the subtraction, so a negative
// difference does not wrap.
bool sameRgba(const Color4B& a, const Color4B& b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

} // namespace

TEST_F(RenderTest, AMaskNodeShowsItsChildrenOnlyInsideItsStencilOrOutsideItWhenInverted)
{
    renderer->addSubtreeDrawer(&MaskNode::drawMasked);
    // A left half of no alpha and a right half of full alpha: a threshold leaves the
    // left half out of the mask, no threshold keeps the whole picture.
    const auto halfClear = [] {
        return Sprite::createWithTexture(
            paintedTexture(40, 40, [](int x, int) { return x < 20 ? Color4B(255, 255, 255, 0) : kWhite; }));
    };
    // The 40 x 40 stencil is centred on (100, 75), so it covers x 80..120 and y 55..95 with its
    // clear half at x 80..100. The probes are (90, 70) left, (110, 70) right, (20, 20) outside and
    // (110, 85) upper right. In the nested case the right probe is black because y 70 lies below
    // the second mask's edge at 75, while the last probe is inside both.
    const struct {
        const char* name;
        float threshold;
        bool inverted;
        bool nested; // a second mask inside, a box over the upper half
        Color4B left, right, outside, upperRight;
    } cases[] = {
        {"whole picture", 1.0f, false, false, kGreen, kGreen, kBlack, kGreen},
        {"see-through half left out", 0.05f, false, false, kBlack, kGreen, kBlack, kGreen},
        {"inverted", 0.05f, true, false, kGreen, kBlack, kGreen, kBlack},
        {"nested in a second mask", 0.05f, false, true, kBlack, kBlack, kBlack, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = newScene();
        Sprite* stencil = halfClear();
        stencil->setPosition(100, 75);
        MaskNode* mask = MaskNode::create(stencil, c.threshold, c.inverted);
        scene->addChild(mask);
        // The content covers the whole design area, so whatever is missing from it was cut by a
        // mask.
        Node* content = box(kGreen, 0, 0, 200, 150);
        if (c.nested) {
            MaskNode* inner = MaskNode::create(box(kWhite, 0, 75, 200, 75), 1.0f, false);
            inner->addChild(content);
            mask->addChild(inner);
        } else {
            mask->addChild(content);
        }
        const Picture picture = draw();
        EXPECT_TRUE(colourNear(picture.at(90, 70), c.left));
        EXPECT_TRUE(colourNear(picture.at(110, 70), c.right));
        EXPECT_TRUE(colourNear(picture.at(20, 20), c.outside));
        EXPECT_TRUE(colourNear(picture.at(110, 85), c.upperRight));
    }
    // Levels are given back: a later draw is not clipped.
    Scene* scene = newScene();
    // This mask has no children. If its level stayed in force, the red box would show just in the
    // 10 x 10 corner and the probe at (100, 75) would be black.
    scene->addChild(MaskNode::create(box(kWhite, 0, 0, 10, 10), 1.0f, false));
    scene->addChild(box(kRed, 0, 0, 200, 150));
    EXPECT_TRUE(colourNear(draw().at(100, 75), kRed));
}

TEST_F(RenderTest, ScissorBoxesNestAndEachCutsTheOnesInsideIt)
{
    // The struct just gives the drawer function a home; the nodes it clips are plain ones marked
    // with tag 7.
    struct Clip : Node {
        static bool drawClipped(Renderer& renderer, Node* node, const AffineTransform& world)
        {
            if (node->getTag() != 7) {
                return false;
            }
            // The rectangle is in the node's own units and `world` places it in the scene. The pop
            // must follow the subtree, or later siblings would be cut too.
            renderer.pushScissor(Rect(0, 0, node->getContentSize().width, node->getContentSize().height),
                                 world);
            renderer.drawSubtree(node, world);
            renderer.popScissor();
            return true;
        }
    };
    renderer->addSubtreeDrawer(&Clip::drawClipped);
    Scene* scene = newScene();
    Node* outer = Node::create();
    outer->setTag(7);
    outer->setContentSize(Size(100, 100));
    outer->setPosition(20, 20); // clips to x 20..120, y 20..120
    scene->addChild(outer);
    Node* inner = Node::create();
    inner->setTag(7);
    inner->setContentSize(Size(100, 50));
    inner->setPosition(60, 30); // x 80..180, y 50..100 in the scene: cut to x 80..120
    outer->addChild(inner);
    // In the scene this spans x -20..380 and y -50..350, more than the whole frame, so the red
    // that shows has exactly the shape of the two boxes combined.
    inner->addChild(box(kRed, -100, -100, 400, 400));
    outer->addChild(box(kBlue, -100, 60, 400, 10), -1); // y 80..90 in the scene, x 20..120
    scene->addChild(box(kGreen, 150, 0, 50, 10));       // after the pops: unclipped

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(100, 60), kRed));
    EXPECT_TRUE(colourNear(picture.at(130, 60), kBlack)) << "cut by the outer box";
    EXPECT_TRUE(colourNear(picture.at(70, 60), kBlack)) << "cut by the inner box";
    EXPECT_TRUE(colourNear(picture.at(40, 85), kBlue));
    // The blue strip itself runs from x -80 to 320, so black at x 10 is the outer box's doing.
    EXPECT_TRUE(colourNear(picture.at(10, 85), kBlack));
    EXPECT_TRUE(colourNear(picture.at(190, 5), kGreen));
}

TEST_F(RenderTest, WhatAScissorBoxHoldsWhollyBatchesWithWhatIsDrawnAfterIt)
{
    renderer->addSubtreeDrawer([](Renderer& r, Node* node, const AffineTransform& world) {
        if (node->getTag() != 7) {
            return false;
        }
        r.pushScissor(Rect(0, 0, node->getContentSize().width, node->getContentSize().height), world);
        r.drawSubtree(node, world);
        r.popScissor();
        return true;
    });
    for (const bool crossing : {false, true}) {
        SCOPED_TRACE(crossing);
        Scene* scene = newScene();
        Node* clip = Node::create();
        clip->setTag(7);
        clip->setContentSize(Size(100, 100));
        clip->setPosition(20, 20); // x 20..120, y 20..120
        scene->addChild(clip);
        // Inside the box, or reaching past its right edge to x 140.
        clip->addChild(box(kRed, 30, 30, crossing ? 90 : 40, 40));
        scene->addChild(box(kGreen, 150, 0, 50, 10));

        const Picture picture = draw();
        EXPECT_TRUE(colourNear(picture.at(60, 70), kRed));
        EXPECT_TRUE(colourNear(picture.at(130, 70), kBlack)) << "cut by the box";
        EXPECT_TRUE(colourNear(picture.at(190, 5), kGreen));
        // Both boxes in one call, unless the box in force had to cut the first.
        EXPECT_EQ(renderer->getFrameStatistics().drawCalls, crossing ? 2u : 1u);
    }
}

TEST_F(RenderTest, ARenderTargetDrawnMidFrameShowsWhatWentIntoItAndTheFrameGoesOn)
{
    std::unique_ptr<RenderTarget> target = RenderTarget::create(*renderer, 50, 50);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->hasStencil());
    // Tag 9: draws its children into the target, then the target's picture as itself.
    RefPtr<Sprite> shown(Sprite::createWithTexture(target->getTexture()));
    renderer->addSubtreeDrawer([&](Renderer& r, Node* node, const AffineTransform& world) {
        if (node->getTag() != 9) {
            return false;
        }
        const Color4B clear(0, 0, 0, 0);
        // The rectangle is the area mapped onto the target, one unit to a pixel here. Clearing to
        // no alpha lets the frame show through where nothing is drawn.
        r.beginTarget(target.get(), Rect(0, 0, 50, 50), &clear);
        for (Node* child : node->getChildren()) {
            // The identity transform draws the children in the target's own space; the holder's
            // position is applied once, when the finished picture is drawn.
            r.drawTree(child, AffineTransform::IDENTITY);
        }
        r.endTarget();
        // The sprite is anchored at its middle, so the picture covers x 75..125 and y 50..100
        // around the holder, with its halves meeting at y 75.
        r.drawTree(shown.get(), world);
        return true;
    });
    Scene* scene = newScene();
    scene->addChild(box(kBlue, 0, 0, 200, 150));
    Node* holder = Node::create();
    holder->setTag(9);
    holder->setPosition(100, 75);
    scene->addChild(holder);
    holder->addChild(box(kRed, 0, 25, 50, 25)); // the target's upper half
    scene->addChild(box(kGreen, 0, 0, 20, 20)); // drawn after the target is done

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(100, 85), kRed)) << "the upper half of the target";
    EXPECT_TRUE(colourNear(picture.at(100, 65), kBlue)) << "the clear lower half shows the frame";
    EXPECT_TRUE(colourNear(picture.at(10, 10), kGreen));
    EXPECT_TRUE(colourNear(picture.at(180, 140), kBlue));

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(renderer->readPixels(target.get(), &rgba));
    // Row 10 from the top is about y 40 in the target, inside the red box that starts at y 25; row
    // 40 is about y 10, below it.
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 50, 25, 10), kRed)) << "top row first";
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 50, 25, 40), Color4B(0, 0, 0, 0)));
}

TEST_F(RenderTest, ExactBlendsKeepOrTakeAlphaByTheirOwnFactors)
{
    std::unique_ptr<RenderTarget> target = RenderTarget::create(*renderer, 40, 40);
    ASSERT_TRUE(target);
    const Color4B opaqueRed = kRed;
    // Two triangles over corners given in the order lower left, lower right, upper left, upper
    // right. They share the edge between corners 1 and 2.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    const auto corners = [](float x0, float x1, const Color4B& c) {
        return std::vector<DrawVertex>{{Vec2(x0, 0), Vec2(), c},
                                       {Vec2(x1, 0), Vec2(), c},
                                       {Vec2(x0, 40), Vec2(), c},
                                       {Vec2(x1, 40), Vec2(), c}};
    };
    // The target is filled outside any drawScene call. It starts opaque red, so each strip shows
    // what its blend did to known colour and alpha.
    renderer->beginTarget(target.get(), Rect(0, 0, 40, 40), &opaqueRed);
    // Left quarter erased at full strength, the next at half; the third quarter keeps
    // its alpha while its colour is replaced (alpha factors ZERO, ONE).
    renderer->drawTriangles(nullptr, BlendState::ERASE, AffineTransform::IDENTITY,
                            corners(0, 10, kWhite).data(), 4, quad, 6);
    renderer->drawTriangles(nullptr, BlendState::ERASE, AffineTransform::IDENTITY,
                            corners(10, 20, Color4B(255, 255, 255, 128)).data(), 4, quad, 6);
    // The source colour is multiplied by its alpha before blending, so blue 255 at alpha 64 is
    // written as 64. The separate alpha factors keep the target's 255.
    renderer->drawTriangles(nullptr, BlendState::separate(GL_ONE, GL_ZERO, GL_ZERO, GL_ONE),
                            AffineTransform::IDENTITY, corners(20, 30, Color4B(0, 0, 255, 64)).data(), 4,
                            quad, 6);
    renderer->endTarget();

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(renderer->readPixels(target.get(), &rgba));
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 40, 5, 20), Color4B(0, 0, 0, 0))) << targetPixel(rgba, 40, 5, 20);
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 40, 15, 20), Color4B(127, 0, 0, 127)))
        << targetPixel(rgba, 40, 15, 20);
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 40, 25, 20), Color4B(0, 0, 64, 255)))
        << targetPixel(rgba, 40, 25, 20);
    // The last quarter has no draw over it and shows that the others stayed within their strips.
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 40, 35, 20), kRed));
}

TEST_F(RenderTest, MeshesBlendByTheirModesWithPerVertexColour)
{
    const Color4B grey(128, 128, 128, 255);
    // Worked on the grey of 128. Normal: 255 * 128/255 + 128 * 127/255 is about 192 in red, and 64
    // elsewhere. Additive: 100 + 128 = 228. Multiply: 255 * 128/255 = 128 in red and 0 elsewhere.
    // Screen: a + b - a * b/255 gives 255 in red and leaves 128 elsewhere.
    const struct {
        BlendMode mode;
        Color4B colour; // the mesh's, straight
        Color4B expected;
    } cases[] = {
        {BlendMode::Normal, Color4B(255, 0, 0, 128), Color4B(192, 64, 64, 255)},
        {BlendMode::Additive, Color4B(100, 0, 0, 255), Color4B(228, 128, 128, 255)},
        {BlendMode::Multiply, Color4B(255, 0, 0, 255), Color4B(128, 0, 0, 255)},
        {BlendMode::Screen, Color4B(255, 0, 0, 255), Color4B(255, 128, 128, 255)},
    };
    // A white texture, so the colour that shows is the vertices' own.
    RefPtr<Texture2D> white(paintedTexture(8, 8, [](int, int) { return kWhite; }));
    // The drawer is registered once and reads these two variables when it runs, so each case must
    // set them before it draws.
    const Color4B* colour = nullptr;
    BlendMode mode = BlendMode::Normal;
    renderer->addNodeDrawer([&](Renderer& r, Node* node, const AffineTransform& world) {
        if (node->getTag() != 11) {
            return false;
        }
        // Left corners carry the colour, right corners black (sampled where the colour is whole).
        const Color4B black(0, 0, 0, colour->a);
        const DrawVertex mesh[4] = {{Vec2(20, 20), Vec2(0, 1), *colour},
                                    {Vec2(180, 20), Vec2(1, 1), black},
                                    {Vec2(20, 130), Vec2(0, 0), *colour},
                                    {Vec2(180, 130), Vec2(1, 0), black}};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        r.drawTriangles(white.get(), BlendState::of(mode), world, mesh, 4, indices, 6);
        return true;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        colour = &c.colour;
        mode = c.mode;
        newScene()->addChild(LayerColor::create(grey));
        Node* holder = Node::create();
        holder->setTag(11);
        driver.runningScene()->addChild(holder);
        const Picture picture = draw();
        // Just inside the left edge at x 20, where the blend towards black has taken less than one
        // percent of the colour; the tolerance of 4 allows for that.
        EXPECT_TRUE(colourNear(picture.at(21, 75), c.expected, 4)) << picture.at(21, 75);
        // Above the mesh's top edge at y 130, so the grey must be untouched.
        EXPECT_TRUE(colourNear(picture.at(100, 140), grey, 2));
    }
}

TEST_F(RenderTest, APremultipliedTextureDrawsAsItsStraightTwinAndSegmentsHaveRoundEnds)
{
    Scene* scene = newScene();
    scene->addChild(LayerColor::create(kBlue));
    Sprite* straight =
        Sprite::createWithTexture(paintedTexture(20, 20, [](int, int) { return Color4B(255, 0, 0, 128); }));
    straight->setPosition(50, 100);
    scene->addChild(straight);
    // Half-transparent red with its colour already multiplied by alpha: 255 * 128/255 = 128.
    // Multiplied a second time it would drop to 64, and the result would no longer match the
    // straight sprite.
    const unsigned char halfRed[4 * 4 * 4] = {
#define P 128, 0, 0, 128
        P, P, P, P, P, P, P, P, P,
        P, P, P, P, P, P, P
#undef P
    };
    Sprite* premultiplied = Sprite::createWithTexture(Texture2D::createWithRGBA(halfRed, 4, 4, true));
    // Four pixels at scale 5 cover the same 20 units as the straight sprite.
    premultiplied->setScale(5);
    premultiplied->setPosition(150, 100);
    scene->addChild(premultiplied);
    Node* segment = Node::create();
    segment->setTag(12);
    scene->addChild(segment);
    renderer->addNodeDrawer([](Renderer& r, Node* node, const AffineTransform& world) {
        if (node->getTag() != 12) {
            return false;
        }
        // The radius is 10, so the band spans y 30..50 and the round ends reach x 40 and 160.
        r.drawSegment(Vec2(50, 40), Vec2(150, 40), 10, kYellow, BlendState::NORMAL, world);
        return true;
    });

    const Picture picture = draw();
    // Half red over blue: 255 * 128/255 = 128 in red and 255 * 127/255 = 127 in blue.
    const Color4B mixed(128, 0, 127, 255);
    EXPECT_TRUE(colourNear(picture.at(50, 100), mixed, 2)) << picture.at(50, 100);
    EXPECT_TRUE(colourNear(picture.at(150, 100), mixed, 2)) << picture.at(150, 100);
    EXPECT_TRUE(colourNear(picture.at(100, 48), kYellow));
    EXPECT_TRUE(colourNear(picture.at(157, 40), kYellow)) << "the round end";
    // The point is 8 right of and 8 above the segment's end, about 11.3 away and so outside the
    // radius of 10. A square end would have covered it.
    EXPECT_TRUE(colourNear(picture.at(158, 48), kBlue)) << "past the round end's corner";
    EXPECT_TRUE(colourNear(picture.at(100, 52), kBlue));
}

TEST_F(RenderTest, ATexturesPixelsAreFreedOnceOnTheDeviceUnlessKeptAndAFileDecodesAgain)
{
    Texture2D* painted = paintedTexture(8, 8, [](int, int) { return kRed; });
    Texture2D* kept = paintedTexture(8, 8, [](int, int) { return kGreen; });
    kept->setKeepPixels(true);
    Texture2D* file = TextureCache::getInstance()->addImage("habit/game5_5/ed.jpg");
    ASSERT_TRUE(file);
    // The texture is used again after the renderer is replaced and a new scene runs, so the test
    // holds its own reference until the release at the end.
    file->retain();
    for (Texture2D* texture : {painted, kept, file}) {
        ASSERT_TRUE(texture->getPixels());
        // Asking for the device texture uploads it. That is the moment the pixels in memory are
        // given up, unless they are marked to be kept.
        EXPECT_NE(renderer->getDeviceTextures().get(texture), 0u);
    }
    EXPECT_FALSE(painted->getPixels());
    EXPECT_TRUE(kept->getPixels());
    EXPECT_FALSE(file->getPixels());

    // A later renderer (a new context) uploads the file again from a fresh decode.
    renderer.reset();
    renderer = Renderer::create(Renderer::Settings{});
    ASSERT_TRUE(renderer);
    Scene* scene = newScene();
    Sprite* sprite = Sprite::createWithTexture(file);
    sprite->setAnchorPoint(Vec2(0, 0));
    // Scaled to fill the 200 x 150 design area whatever the picture's own size.
    sprite->setScale(200.0f / static_cast<float>(file->getPixelsWide()),
                     150.0f / static_cast<float>(file->getPixelsHigh()));
    scene->addChild(sprite);
    const Picture picture = draw();
    // More than half of the 30000 pixels must be brighter than 10 on some channel, which a blank
    // or black texture would fail.
    EXPECT_GT(picture.inkCount(10), 200 * 150 / 2);
    EXPECT_FALSE(file->getPixels());
    file->release();
}

// A plain test rather than one on the fixture, whose SetUp would already have created an offscreen
// renderer.
TEST(SurfacelessContextTest, ARendererDrawsOnASurfacelessContextWithoutSDLVideo)
{
    testing_support::GameDriver driver;
    // The context has to exist before the renderer, which draws in whatever context is current.
    std::unique_ptr<SurfacelessContext> context = SurfacelessContext::create();
    ASSERT_TRUE(context);
    Director::getInstance()->setDesignResolutionSize(64, 32, ResolutionPolicy::EXACT_FIT);
    Director::getInstance()->setFrameSize(64, 32);
    Renderer::Settings settings;
    settings.mode = Renderer::Mode::CurrentContext;
    // A surfaceless context has no window surface to draw on, so the renderer needs a frame of its
    // own.
    settings.ownFrame = true;
    std::unique_ptr<Renderer> renderer = Renderer::create(settings);
    ASSERT_TRUE(renderer);
    Scene* scene = Scene::create();
    scene->addChild(box(kRed, 0, 0, 32, 32));
    scene->addChild(box(kGreen, 32, 16, 32, 16));
    driver.runScene(scene);
    renderer->drawScene(scene);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(renderer->readPixels(&rgba, &width, &height));
    ASSERT_EQ(width, 64);
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 64, 10, 10), kRed));
    // Row 5 from the top is about y 26 in the design area, inside the green box at y 16..32; row
    // 25 is about y 6, below it, where the background shows.
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 64, 50, 5), kGreen)) << "the upper right, top row first";
    EXPECT_TRUE(sameRgba(targetPixel(rgba, 64, 50, 25), kBlack));
    // The renderer is let go while its context still exists, since it must free its device objects
    // there.
    renderer.reset();
}
