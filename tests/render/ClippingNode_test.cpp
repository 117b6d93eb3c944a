// Clipping nodes read back from offscreen frames: a star-shaped stencil picture with
// a soft edge lets its content through only where its alpha is above the threshold
// (or everywhere else, inverted), and clipping nodes inside clipping nodes intersect.
#include "RenderFixture.h"

#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

#include <cmath>
#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

constexpr float kPi = 3.14159265f;
// The star picture: 80 x 80, its points 36 pixels from the centre, the inner corners
// 15; a soft edge of alpha 100 runs 4 pixels wide outside the star's outline.
constexpr int kStarSide = 80;
constexpr float kOuterRadius = 36.0f;
constexpr float kInnerRadius = 15.0f;
constexpr float kSoftEdge = 4.0f;
constexpr uint8_t kSoftAlpha = 100;

std::vector<Vec2> starOutline()
{
    std::vector<Vec2> outline;
    for (int i = 0; i < 10; ++i) {
        const float radius = i % 2 == 0 ? kOuterRadius : kInnerRadius;
        const float angle = kPi / 2.0f + static_cast<float>(i) * kPi / 5.0f;
        outline.emplace_back(40.0f + radius * std::cos(angle), 40.0f + radius * std::sin(angle));
    }
    return outline;
}

bool insidePolygon(const std::vector<Vec2>& polygon, const Vec2& p)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

float distanceToOutline(const std::vector<Vec2>& polygon, const Vec2& p)
{
    float best = 1e9f;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vec2 ab = polygon[i] - polygon[j];
        const float t = std::fmax(0.0f, std::fmin(1.0f, (p - polygon[j]).dot(ab) / ab.dot(ab)));
        best = std::fmin(best, p.distance(polygon[j] + ab * t));
    }
    return best;
}

// White where the star is, alpha 100 in its soft edge, transparent elsewhere. Rows
// are painted top first, the star's coordinates run upwards.
Texture2D* starPicture()
{
    const std::vector<Vec2> star = starOutline();
    return paintedTexture(kStarSide, kStarSide, [&](int x, int y) {
        const Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(kStarSide - y) - 0.5f);
        if (insidePolygon(star, p)) {
            return Color4B(255, 255, 255, 255);
        }
        if (distanceToOutline(star, p) < kSoftEdge) {
            return Color4B(255, 255, 255, kSoftAlpha);
        }
        return Color4B(0, 0, 0, 0);
    });
}

class ClippingNodeTest : public RenderTest {
protected:
    // A green square of 80 x 80 at (60, 35)..(140, 115), clipped by the star centred on it.
    ClippingNode* clippedSquare(float threshold, bool inverted)
    {
        Sprite* stencil = Sprite::createWithTexture(starPicture());
        stencil->setPosition(40, 40);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(threshold);
        clip->setInverted(inverted);
        clip->setPosition(60, 35);
        clip->addChild(LayerColor::create(kGreen, 80, 80));
        return clip;
    }

    // A point of the star picture (its own pixels' centres, y up) in design units.
    static Vec2 onScreen(float x, float y) { return Vec2(60.0f + x, 35.0f + y); }
};

} // namespace

TEST_F(ClippingNodeTest, AStarStencilShowsTheContentOnlyWhereItsAlphaIsAboveTheThreshold)
{
    const Vec2 centre = onScreen(40.5f, 40.5f);
    // Pixel centres of the star picture: inside its top point, 2.5 pixels above its
    // tip (in the soft edge), between two points, and the picture's corner.
    const Vec2 nearPoint = onScreen(40.5f, 68.5f);
    const Vec2 softEdge = onScreen(40.5f, 78.5f);
    const Vec2 between = onScreen(60.5f, 60.5f);
    const Vec2 corner = onScreen(2.5f, 2.5f);
    const struct {
        const char* what;
        float threshold;
        bool inverted;
        bool centre, nearPoint, softEdge, between, corner; // green there
    } cases[] = {
        {"half", 0.5f, false, true, true, false, false, false},
        {"zero: every pixel not fully transparent", 0.0f, false, true, true, true, false, false},
        {"half, inverted", 0.5f, true, false, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* scene = newScene();
        scene->addChild(clippedSquare(c.threshold, c.inverted));
        const Picture picture = draw();
        const std::pair<Vec2, bool> probes[] = {{centre, c.centre},
                                                {nearPoint, c.nearPoint},
                                                {softEdge, c.softEdge},
                                                {between, c.between},
                                                {corner, c.corner}};
        for (const auto& [at, green] : probes) {
            EXPECT_TRUE(colourNear(picture.at(at), green ? kGreen : kBlack))
                << "at (" << at.x << ", " << at.y << ")";
        }
        // Nothing leaks out of the square, whatever the mask.
        EXPECT_TRUE(colourNear(picture.at(30, 75), kBlack));
        EXPECT_TRUE(colourNear(picture.at(170, 75), kBlack));
    }
}

TEST_F(ClippingNodeTest, AtThresholdOneTheStencilsWholePictureCounts)
{
    Scene* scene = newScene();
    scene->addChild(clippedSquare(1.0f, false));
    const Picture picture = draw();
    // Even the transparent corner of the stencil picture lets the content through.
    EXPECT_TRUE(colourNear(picture.at(onScreen(2.5f, 2.5f)), kGreen));
    EXPECT_TRUE(colourNear(picture.at(onScreen(40.5f, 40.5f)), kGreen));
    EXPECT_TRUE(colourNear(picture.at(30, 75), kBlack));
}

TEST_F(ClippingNodeTest, NestedClippingNodesShowOnlyWhereBothLetThrough)
{
    Scene* scene = newScene();
    // The outer mask keeps the left half of the frame, the inner one the top half.
    DrawNode* left = DrawNode::create();
    left->drawSolidRect(Vec2(0, 0), Vec2(100, 150), Color4F::WHITE);
    DrawNode* top = DrawNode::create();
    top->drawSolidRect(Vec2(0, 75), Vec2(200, 150), Color4F::WHITE);
    ClippingNode* outer = ClippingNode::create(left);
    ClippingNode* inner = ClippingNode::create(top);
    inner->addChild(LayerColor::create(kRed, 200, 150));
    outer->addChild(inner);
    // A sibling after the nested masks is not clipped by them.
    scene->addChild(outer);
    LayerColor* after = LayerColor::create(kBlue, 20, 20);
    after->setPosition(170, 10);
    scene->addChild(after);

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(50, 110), kRed));
    EXPECT_TRUE(colourNear(picture.at(150, 110), kBlack));
    EXPECT_TRUE(colourNear(picture.at(50, 40), kBlack));
    EXPECT_TRUE(colourNear(picture.at(150, 40), kBlack));
    EXPECT_TRUE(colourNear(picture.at(180, 20), kBlue));
}

TEST_F(ClippingNodeTest, TheStencilRunsWithTheClippingNodeAndIsNeverDrawnItself)
{
    Scene* scene = newScene();
    DrawNode* stencil = DrawNode::create();
    stencil->drawSolidRect(Vec2(0, 0), Vec2(50, 50), Color4F::WHITE);
    RefPtr<DrawNode> kept(stencil);
    ClippingNode* clip = ClippingNode::create(stencil);
    scene->addChild(clip);
    EXPECT_TRUE(stencil->isRunning());
    // An empty clipping node shows nothing, not even its white stencil.
    EXPECT_EQ(draw().inkCount(), 0);
    clip->removeFromParentAndCleanup(false);
    EXPECT_FALSE(stencil->isRunning());
}
