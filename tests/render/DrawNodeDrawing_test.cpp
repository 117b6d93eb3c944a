// Draw nodes read back from offscreen frames: segments with a radius, dots, polygons
// with borders and lines of the line width land where they are drawn, tinted by the
// node; an erase segment drawn into a render texture leaves a capsule of its radius
// with nothing in it.
#include "RenderFixture.h"

#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"

#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

const BlendFunc kErase{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA};

struct Probe {
    Vec2 at;
    Color4B colour;
};

void expectProbes(const Picture& picture, const std::vector<Probe>& probes)
{
    for (const Probe& probe : probes) {
        EXPECT_TRUE(colourNear(picture.at(probe.at), probe.colour))
            << "at (" << probe.at.x << ", " << probe.at.y << ")";
    }
}

} // namespace

TEST_F(RenderTest, AnEraseSegmentInARenderTextureClearsACapsuleOfItsRadius)
{
    Scene* scene = newScene();
    LayerColor* under = LayerColor::create(kGreen, 200, 150);
    scene->addChild(under);
    RenderTexture* canvas = RenderTexture::create(200, 150);
    canvas->setPosition(100, 75);
    scene->addChild(canvas);
    canvas->clear(1, 1, 1, 1);

    // From (60.5, 75.5) to (140.5, 75.5), radius 20: probes at pixel centres 18 units
    // off the segment (inside) and 21 (outside), beside it and round both ends.
    DrawNode* brush = DrawNode::create();
    brush->drawSegment(Vec2(60.5f, 75.5f), Vec2(140.5f, 75.5f), 20, Color4F::RED);
    brush->setBlendFunc(kErase);
    canvas->begin();
    brush->visit();
    canvas->end();

    const Picture picture = draw();
    expectProbes(picture, {
                              {{100.5f, 75.5f}, kGreen},
                              {{100.5f, 93.5f}, kGreen},
                              {{100.5f, 57.5f}, kGreen},
                              {{100.5f, 96.5f}, kWhite},
                              {{100.5f, 54.5f}, kWhite},
                              {{158.5f, 75.5f}, kGreen},
                              {{161.5f, 75.5f}, kWhite},
                              {{42.5f, 75.5f}, kGreen},
                              {{39.5f, 75.5f}, kWhite},
                              {{153.5f, 88.5f}, kGreen}, // 18.4 from the end, diagonally
                              {{155.5f, 90.5f}, kWhite}, // 21.2
                              {{47.5f, 62.5f}, kGreen},
                              {{45.5f, 60.5f}, kWhite},
                          });
}

TEST_F(RenderTest, DrawNodeShapesLandWhereTheyAreDrawnTintedByTheNode)
{
    Scene* scene = newScene();
    DrawNode* shapes = DrawNode::create();
    shapes->drawDot(Vec2(40, 40), 15, Color4F::RED);
    const Vec2 square[4] = {Vec2(90, 20), Vec2(130, 20), Vec2(130, 60), Vec2(90, 60)};
    shapes->drawPolygon(square, 4, Color4F::BLUE, 3, Color4F(1, 1, 0, 1));
    shapes->setLineWidth(6);
    shapes->drawLine(Vec2(20, 110), Vec2(180, 110), Color4F::GREEN);
    scene->addChild(shapes);

    DrawNode* faded = DrawNode::create();
    faded->drawSolidRect(Vec2(150, 20), Vec2(190, 60), Color4F::WHITE);
    faded->setColor(Color3B(255, 0, 0));
    faded->setOpacity(128);
    scene->addChild(faded);

    expectProbes(draw(), {
                             {{40, 40}, kRed},
                             {{40, 53}, kRed},
                             {{40, 57}, kBlack},
                             {{110, 40}, kBlue},
                             {{110, 21}, kYellow}, // the border straddles the edge
                             {{110, 18}, kYellow},
                             {{110, 15}, kBlack},
                             {{100, 110}, kGreen},
                             {{100, 112.5f}, kGreen},
                             {{100, 114}, kBlack},
                             {{170, 40}, Color4B(128, 0, 0, 255)},
                         });
}
