// Skeletons drawn offscreen through the renderer and read back: a mesh covers the
// pixels its vertices span with its picture mapped as its texture coordinates say,
// and a clipping triangle keeps exactly its half of a region.
#include "support/TestDriver.h"

#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;
using testing_support::TestDriver;

namespace {

const std::string kFixtures = std::string(STORY_SOURCE_DIR) + "/tests/engine/fixtures/spine/";

// halves.png: 64 x 64, its left half red and its right half green.
class SkeletonDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance()->setDesignResolutionSize(200, 150, ResolutionPolicy::EXACT_FIT);
        Director::getInstance()->setFrameSize(200, 150);
        renderer = Renderer::create(Renderer::Settings{});
        ASSERT_TRUE(renderer) << "no offscreen renderer";
        atlas = Atlas::createFromFile("halves.atlas");
        ASSERT_TRUE(atlas);
        scene = Scene::create();
        driver.runScene(scene);
    }

    SkeletonAnimation* show(const std::string& json, const Vec2& at)
    {
        auto data = SkeletonJson::readSkeletonData(json, atlas, 1, "drawn.json");
        if (!data) {
            return nullptr;
        }
        SkeletonAnimation* node = SkeletonAnimation::createWithData(data);
        node->setPosition(at);
        scene->addChild(node);
        return node;
    }

    // The pixel under a design point (the frame is the design area, pixel for pixel).
    Color4B at(float x, float y)
    {
        const int px = static_cast<int>(x);
        const int py = 150 - 1 - static_cast<int>(y);
        const uint8_t* p = &pixels[(static_cast<size_t>(py) * 200 + static_cast<size_t>(px)) * 4];
        return Color4B(p[0], p[1], p[2], p[3]);
    }

    void draw()
    {
        renderer->drawScene(driver.runningScene());
        int width = 0, height = 0;
        ASSERT_TRUE(renderer->readPixels(&pixels, &width, &height));
        ASSERT_EQ(width, 200);
        ASSERT_EQ(height, 150);
    }

    TestDriver driver{TestDriver::Options{kFixtures, true, 1}};
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Atlas> atlas;
    Scene* scene = nullptr;
    std::vector<uint8_t> pixels;
};

bool isRed(const Color4B& c)
{
    return c.r > 200 && c.g < 50 && c.b < 50;
}
bool isGreen(const Color4B& c)
{
    return c.g > 200 && c.r < 50 && c.b < 50;
}
bool isBlack(const Color4B& c)
{
    return c.r < 20 && c.g < 20 && c.b < 20;
}

TEST_F(SkeletonDrawingTest, AMeshDrawsWhereItsVerticesAreWithItsPictureAsItsUVsMapIt)
{
    // A quad from (0, 0) to (80, 40) on a bone at (10, 20), weighted to it, showing
    // the whole picture: red on its left half, green on its right.
    SkeletonAnimation* node = show(R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "body", "parent": "root", "x": 10, "y": 20 } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "halves" } ],
        "skins": [ { "name": "default", "attachments": { "s": { "halves": { "type": "mesh",
            "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ], "triangles": [ 0, 1, 2, 0, 2, 3 ], "hull": 4,
            "vertices": [ 1, 1, 0, 0, 1,  1, 1, 80, 0, 1,  1, 1, 80, 40, 1,  1, 1, 0, 40, 1 ] } } } } ] })",
                                   Vec2(50, 40));
    ASSERT_TRUE(node);
    draw();
    // The mesh spans (60, 60) to (140, 100).
    EXPECT_TRUE(isRed(at(65, 65)));
    EXPECT_TRUE(isRed(at(95, 95)));
    EXPECT_TRUE(isGreen(at(105, 65)));
    EXPECT_TRUE(isGreen(at(135, 95)));
    EXPECT_TRUE(isBlack(at(55, 80)));
    EXPECT_TRUE(isBlack(at(145, 80)));
    EXPECT_TRUE(isBlack(at(100, 105)));
    EXPECT_TRUE(isBlack(at(100, 55)));
    // Moving the bone moves the mesh.
    node->getSkeleton().findBone("body")->x = 40;
    node->updateWorldTransform();
    draw();
    EXPECT_TRUE(isBlack(at(65, 65)));
    EXPECT_TRUE(isRed(at(95, 65)));
    EXPECT_TRUE(isGreen(at(165, 65)));
}

TEST_F(SkeletonDrawingTest, AClippingTriangleCutsARegionInHalf)
{
    // A 64 x 64 region centred on (100, 75); the triangle keeps its lower-left half
    // (below the diagonal from top-left to bottom-right).
    ASSERT_TRUE(show(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "clip", "bone": "root", "attachment": "c" },
                   { "name": "picture", "bone": "root", "attachment": "halves" } ],
        "skins": [ { "name": "default", "attachments": {
            "clip": { "c": { "type": "clipping", "end": "picture", "vertexCount": 3,
                             "vertices": [ -32, -32, 32, -32, -32, 32 ] } },
            "picture": { "halves": { "width": 64, "height": 64 } } } } ] })",
                     Vec2(100, 75)));
    draw();
    EXPECT_TRUE(isRed(at(80, 60)));    // lower left: kept, left half red
    EXPECT_TRUE(isGreen(at(115, 50))); // lower right, below the diagonal: kept, green
    EXPECT_TRUE(isBlack(at(120, 95))); // upper right: cut away
    EXPECT_TRUE(isBlack(at(95, 100))); // above the diagonal on the left too
    EXPECT_TRUE(isRed(at(75, 95)));    // left edge below the diagonal
    int drawn = 0;
    for (int y = 40; y < 110; ++y) {
        for (int x = 65; x < 135; ++x) {
            drawn += isBlack(at(static_cast<float>(x), static_cast<float>(y))) ? 0 : 1;
        }
    }
    EXPECT_NEAR(drawn, 64 * 64 / 2, 64 * 2); // half the square, give or take its diagonal
}

TEST_F(SkeletonDrawingTest, AnAdditiveSlotAddsItsColourToWhatIsUnderIt)
{
    // Two copies of the picture, the second shifted 32 to the left and drawn
    // additively: where its green half lies over the first's red half, red + green.
    ASSERT_TRUE(show(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "under", "bone": "root", "attachment": "halves" },
                   { "name": "over", "bone": "root", "attachment": "halves", "blend": "additive" } ],
        "skins": [ { "name": "default", "attachments": {
            "under": { "halves": { "width": 64, "height": 64 } },
            "over": { "halves": { "x": -32, "width": 64, "height": 64 } } } } ] })",
                     Vec2(100, 75)));
    draw();
    const Color4B both = at(84, 75);
    EXPECT_TRUE(both.r > 200 && both.g > 200 && both.b < 50) << int(both.r) << "," << int(both.g);
    EXPECT_TRUE(isRed(at(60, 75)));    // the second's red half alone
    EXPECT_TRUE(isGreen(at(120, 75))); // the first's green half alone
}

TEST_F(SkeletonDrawingTest, ASlotsDarkColourTintsTheDarkPartsOfItsPicture)
{
    // Two-colour tint: a texel t becomes dark * (1 - t) + light * t. With a white light
    // and a blue dark colour, red (1, 0, 0) becomes magenta and green becomes cyan;
    // the same picture without a dark colour stays red and green.
    ASSERT_TRUE(show(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "tinted", "bone": "root", "attachment": "halves", "dark": "0000ff" },
                   { "name": "plain", "bone": "root", "attachment": "halves" } ],
        "skins": [ { "name": "default", "attachments": {
            "tinted": { "halves": { "x": -40, "width": 64, "height": 64 } },
            "plain": { "halves": { "x": 40, "width": 64, "height": 64 } } } } ] })",
                     Vec2(100, 75)));
    draw();
    const Color4B magenta = at(44, 75);
    const Color4B cyan = at(76, 75);
    EXPECT_TRUE(magenta.r > 200 && magenta.g < 50 && magenta.b > 200)
        << int(magenta.r) << "," << int(magenta.g) << "," << int(magenta.b);
    EXPECT_TRUE(cyan.r < 50 && cyan.g > 200 && cyan.b > 200)
        << int(cyan.r) << "," << int(cyan.g) << "," << int(cyan.b);
    EXPECT_TRUE(isRed(at(124, 75)));
    EXPECT_TRUE(isGreen(at(156, 75)));
}

TEST_F(SkeletonDrawingTest, APremultipliedPageIsDrawnAsItsPixelsAreNotMultipliedAgain)
{
    // halfred.png holds (128, 0, 0, 128) everywhere, premultiplied as its atlas says:
    // over black it shows red 128 (multiplied again it would be 64).
    auto pma = Atlas::createFromFile("halfred.atlas");
    ASSERT_TRUE(pma);
    auto data = SkeletonJson::readSkeletonData(
        R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "glow" } ],
        "skins": [ { "name": "default", "attachments": { "s": { "glow": { "width": 40, "height": 40 } } } } ] })",
        pma, 1, "glow.json");
    ASSERT_TRUE(data);
    SkeletonAnimation* node = SkeletonAnimation::createWithData(data);
    node->setPosition(100, 75);
    scene->addChild(node);
    draw();
    const Color4B c = at(100, 75);
    EXPECT_NEAR(c.r, 128, 3);
    EXPECT_LT(c.g, 5);
}

} // namespace
