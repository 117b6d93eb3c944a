// Render textures read back from offscreen frames: what is cleared and drawn into one
// shows where its sprite stands, it keeps what was drawn (through a lost context too),
// its premultiplied pixels blend over what is under them, drawing into one in the
// middle of a frame leaves the frame as it was, and passes nest.
#include "RenderFixture.h"

#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"

#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

LayerColor* box(const Color4B& colour, float x, float y, float w, float h)
{
    LayerColor* layer = LayerColor::create(colour, w, h);
    layer->setPosition(x, y);
    return layer;
}

// A node that draws into a render texture while the frame is being drawn.
class Stamp : public Node {
public:
    static Stamp* create(RenderTexture* target, Node* what)
    {
        auto* stamp = new Stamp();
        stamp->init();
        stamp->_target = RefPtr<RenderTexture>(target);
        stamp->_what = RefPtr<Node>(what);
        stamp->autorelease();
        return stamp;
    }
    void stampNow()
    {
        _target->begin();
        _what->visit();
        _target->end();
        ++stamps;
    }
    int stamps = 0;

private:
    RefPtr<RenderTexture> _target;
    RefPtr<Node> _what;
};

} // namespace

TEST_F(RenderTest, ARenderTextureClearedAndDrawnIntoShowsWhereItsSpriteStandsAndKeepsWhatWasDrawn)
{
    Scene* scene = newScene();
    RenderTexture* canvas = RenderTexture::create(100, 80);
    ASSERT_NE(canvas, nullptr);
    canvas->setPosition(100, 75); // covers (50, 35)..(150, 115)
    scene->addChild(canvas);

    canvas->clear(0, 0, 1, 1);
    canvas->begin();
    box(kRed, 10, 10, 20, 20)->visit(); // its own place, in the texture
    canvas->end();
    Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(70, 55), kRed));
    EXPECT_TRUE(colourNear(picture.at(120, 100), kBlue));
    EXPECT_TRUE(colourNear(picture.at(40, 75), kBlack));
    EXPECT_TRUE(colourNear(picture.at(160, 75), kBlack));

    // A later pass draws over what is there.
    canvas->begin();
    box(kGreen, 70, 50, 20, 20)->visit();
    canvas->end();
    picture = draw();
    EXPECT_TRUE(colourNear(picture.at(70, 55), kRed));
    EXPECT_TRUE(colourNear(picture.at(130, 95), kGreen));
    EXPECT_TRUE(colourNear(picture.at(100, 75), kBlue));
    EXPECT_EQ(canvas->getPassCount(), 3u);
    EXPECT_EQ(canvas->getVisitCount(), 2u);
}

TEST_F(RenderTest, ARenderTexturesPixelsBlendOverWhatIsUnderThem)
{
    Scene* scene = newScene();
    scene->addChild(box(kGreen, 0, 0, 200, 150));
    RenderTexture* canvas = RenderTexture::create(200, 150);
    canvas->setPosition(100, 75);
    scene->addChild(canvas);
    // Half-transparent red, and a half-transparent sprite drawn into a transparent texture.
    canvas->clear(1, 0, 0, 0.5f);
    canvas->begin();
    LayerColor* eraser = box(kWhite, 100, 0, 100, 150);
    eraser->setBlendFunc(BlendFunc{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA});
    eraser->visit();
    LayerColor* blue = box(kBlue, 150, 0, 50, 150);
    blue->setOpacity(128);
    blue->visit();
    canvas->end();

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(50, 75), Color4B(128, 127, 0, 255)));  // red half over green
    EXPECT_TRUE(colourNear(picture.at(120, 75), kGreen));                    // nothing left there
    EXPECT_TRUE(colourNear(picture.at(180, 75), Color4B(0, 127, 128, 255))); // blue half over green
}

TEST_F(RenderTest, DrawingIntoARenderTextureInTheMiddleOfAFrameLeavesTheFrameIntact)
{
    Scene* scene = newScene();
    scene->addChild(box(kYellow, 0, 0, 200, 150));
    RenderTexture* canvas = RenderTexture::create(60, 60);
    Stamp* stamp = Stamp::create(canvas, box(kRed, 0, 0, 30, 60));
    scene->addChild(stamp, 1);
    canvas->setPosition(100, 75); // covers (70, 45)..(130, 105)
    scene->addChild(canvas, 2);
    scene->addChild(box(kBlue, 150, 10, 30, 30), 3);
    renderer->addNodeDrawer([stamp](Renderer&, Node* node, const AffineTransform&) {
        if (node != stamp) {
            return false;
        }
        stamp->stampNow();
        return true;
    });

    const Picture picture = draw();
    EXPECT_EQ(stamp->stamps, 1);
    EXPECT_TRUE(colourNear(picture.at(20, 20), kYellow));  // drawn before the stamp
    EXPECT_TRUE(colourNear(picture.at(80, 75), kRed));     // the texture, drawn into just now
    EXPECT_TRUE(colourNear(picture.at(120, 75), kYellow)); // its transparent half
    EXPECT_TRUE(colourNear(picture.at(165, 25), kBlue));   // drawn after it
    EXPECT_TRUE(colourNear(picture.at(190, 140), kYellow));
}

TEST_F(RenderTest, RenderTexturePassesNest)
{
    Scene* scene = newScene();
    RenderTexture* outer = RenderTexture::create(50, 50);
    RenderTexture* inner = RenderTexture::create(50, 50);
    outer->setPosition(50, 75);
    inner->setPosition(150, 75);
    scene->addChild(outer);
    scene->addChild(inner);

    outer->begin();
    box(kRed, 0, 0, 25, 50)->visit();
    inner->begin();
    box(kGreen, 25, 0, 25, 50)->visit();
    inner->end();
    box(kBlue, 25, 0, 25, 50)->visit(); // the outer one is open again
    outer->end();

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(35, 75), kRed));
    EXPECT_TRUE(colourNear(picture.at(65, 75), kBlue));
    EXPECT_TRUE(colourNear(picture.at(135, 75), kBlack));
    EXPECT_TRUE(colourNear(picture.at(165, 75), kGreen));
}

// A phone loses its GL context while the app is away, and the device pictures with
// it. What was kept before comes back on the next renderer, through more than one
// loss, and drawing into the texture goes on over it.
TEST_F(RenderTest, ARenderTextureKeptBeforeALostContextShowsTheSamePixelsAndIsDrawnOnAfterwards)
{
    Scene* scene = newScene();
    RenderTexture* canvas = RenderTexture::create(100, 80);
    ASSERT_NE(canvas, nullptr);
    canvas->setPosition(100, 75); // covers (50, 35)..(150, 115)
    scene->addChild(canvas);
    canvas->beginWithClear(0, 0, 1, 0.5f); // premultiplied, half transparent, over black
    box(kRed, 10, 10, 20, 20)->visit();
    canvas->end();
    const Picture before = draw();
    ASSERT_TRUE(colourNear(before.at(70, 55), kRed));

    const auto loseContext = [this] {
        renderer->keepRenderTextures();
        renderer.reset();
        renderer = Renderer::create(Renderer::Settings{});
        ASSERT_TRUE(renderer);
    };
    for (int loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        loseContext();
        const Picture after = draw();
        EXPECT_TRUE(after.rgba == before.rgba) << "the frame differs from the one before the lost context";
    }

    canvas->begin();
    box(kGreen, 70, 50, 20, 20)->visit();
    canvas->end();
    const Picture drawnOn = draw();
    EXPECT_TRUE(colourNear(drawnOn.at(70, 55), kRed));
    EXPECT_TRUE(colourNear(drawnOn.at(130, 95), kGreen));
    EXPECT_TRUE(colourNear(drawnOn.at(100, 75), before.at(100, 75)));
}
