// A quad cut to a box: the polygon left, its texture coordinates and colours.
#include "engine/render/ClippedQuad.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace engine;

namespace {

// Twice the area of the fan's triangles, as the device would draw them.
float fanArea(const ClippedQuad& cut)
{
    float twice = 0.0f;
    for (int t = 0; t < cut.fanIndexCount(); t += 3) {
        const Vec2& a = cut.corners[ClippedQuad::kFanIndices[t]].position;
        const Vec2& b = cut.corners[ClippedQuad::kFanIndices[t + 1]].position;
        const Vec2& c = cut.corners[ClippedQuad::kFanIndices[t + 2]].position;
        twice += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    return twice / 2.0f;
}

// A square of `side` about `centre`, turned by `degrees`; its texture runs 0..1 across
// it and its red from 0 on the left to 200 on the right.
struct TurnedSquare {
    Vec2 centre;
    float side;
    float degrees;

    Vec2 place(const Vec2& uv) const
    {
        const float r = degrees * 3.14159265f / 180.0f;
        const Vec2 local((uv.x - 0.5f) * side, (0.5f - uv.y) * side);
        return centre + Vec2(local.x * std::cos(r) - local.y * std::sin(r),
                             local.x * std::sin(r) + local.y * std::cos(r));
    }
    // The texture coordinate at a place: the map backwards.
    Vec2 texCoordAt(const Vec2& p) const
    {
        const float r = degrees * 3.14159265f / 180.0f;
        const Vec2 d = p - centre;
        const Vec2 local(d.x * std::cos(r) + d.y * std::sin(r), -d.x * std::sin(r) + d.y * std::cos(r));
        return Vec2(local.x / side + 0.5f, 0.5f - local.y / side);
    }
    void corners(DrawVertex (&quad)[4]) const
    {
        const Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(0, 0), Vec2(1, 0)}; // bl, br, tl, tr
        for (int i = 0; i < 4; ++i) {
            const auto red = static_cast<uint8_t>(200.0f * uvs[i].x);
            quad[i] = DrawVertex{place(uvs[i]), uvs[i], Color4B(red, 40, 90, 255)};
        }
    }
};

} // namespace

TEST(ClippedQuad, ATurnedQuadCutToABoxKeepsItsTexturePlacesAndColoursWhereTheyWere)
{
    // A square turned 45 degrees about the box's centre reaches past all four of its
    // sides and leaves its four corners off: an octagon of the box less four triangles.
    const TurnedSquare square{Vec2(105, 55), 10.0f, 45.0f};
    DrawVertex quad[4];
    square.corners(quad);
    const Rect box(100, 50, 10, 10);
    const ClippedQuad cut = clipQuadToBox(quad, box);
    ASSERT_EQ(cut.count, 8);

    const float leg = 10.0f - 5.0f * std::sqrt(2.0f);
    EXPECT_NEAR(fanArea(cut), 100.0f - 2.0f * leg * leg, 1e-3f);
    for (int i = 0; i < cut.count; ++i) {
        SCOPED_TRACE(i);
        const DrawVertex& v = cut.corners[i];
        // On the box's edges exactly: rounding takes no corner past them.
        const bool onSide = v.position.x == 100.0f || v.position.x == 110.0f || v.position.y == 50.0f ||
                            v.position.y == 60.0f;
        EXPECT_TRUE(onSide) << v.position.x << ", " << v.position.y;
        EXPECT_TRUE(v.position.x >= 100.0f && v.position.x <= 110.0f && v.position.y >= 50.0f &&
                    v.position.y <= 60.0f);
        const Vec2 uv = square.texCoordAt(v.position);
        EXPECT_NEAR(v.texCoord.x, uv.x, 1e-5f);
        EXPECT_NEAR(v.texCoord.y, uv.y, 1e-5f);
        EXPECT_NEAR(v.color.r, 200.0f * uv.x, 1.0f);
        EXPECT_EQ(v.color.g, 40);
        EXPECT_EQ(v.color.a, 255);
    }
}

TEST(ClippedQuad, AQuadTurnedByAnyAngleCoversWhatLiesOfItInsideTheBox)
{
    // A turned quad larger than the box, off its centre: the part inside, by sampling.
    for (const float degrees : {0.0f, 10.0f, -20.0f, 33.3f, 90.0f, 135.0f}) {
        SCOPED_TRACE(degrees);
        const TurnedSquare square{Vec2(7.3f, 4.1f), 12.0f, degrees};
        DrawVertex quad[4];
        square.corners(quad);
        const Rect box(0, 0, 10, 8);
        const ClippedQuad cut = clipQuadToBox(quad, box);
        int inside = 0;
        constexpr int kSteps = 400;
        for (int y = 0; y < kSteps; ++y) {
            for (int x = 0; x < kSteps; ++x) {
                const Vec2 p((static_cast<float>(x) + 0.5f) * 10.0f / kSteps,
                             (static_cast<float>(y) + 0.5f) * 8.0f / kSteps);
                const Vec2 uv = square.texCoordAt(p);
                inside += uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f ? 1 : 0;
            }
        }
        const float sampled = 80.0f * static_cast<float>(inside) / (kSteps * kSteps);
        EXPECT_NEAR(fanArea(cut), sampled, 0.1f);
    }
}

TEST(ClippedQuad, QuadsInsideOutsideOrAcrossThemselvesAreKeptWholeOrLeaveNothing)
{
    const auto quadOf = [](Vec2 bl, Vec2 br, Vec2 tl, Vec2 tr) {
        return std::array<DrawVertex, 4>{
            DrawVertex{bl, Vec2(0, 1), Color4B()}, DrawVertex{br, Vec2(1, 1), Color4B()},
            DrawVertex{tl, Vec2(0, 0), Color4B()}, DrawVertex{tr, Vec2(1, 0), Color4B()}};
    };
    const Rect box(0, 0, 10, 10);
    struct Case {
        const char* what;
        std::array<DrawVertex, 4> quad;
        int corners;
        float area;
    };
    const Case cases[] = {
        {"inside", quadOf(Vec2(1, 1), Vec2(4, 1), Vec2(1, 3), Vec2(4, 3)), 4, 6.0f},
        {"on the box exactly", quadOf(Vec2(0, 0), Vec2(10, 0), Vec2(0, 10), Vec2(10, 10)), 4, 100.0f},
        {"over one corner", quadOf(Vec2(-5, -5), Vec2(2, -5), Vec2(-5, 3), Vec2(2, 3)), 4, 6.0f},
        {"outside", quadOf(Vec2(11, 1), Vec2(14, 1), Vec2(11, 3), Vec2(14, 3)), 0, 0.0f},
        {"touching a side", quadOf(Vec2(10, 1), Vec2(14, 1), Vec2(10, 3), Vec2(14, 3)), 0, 0.0f},
        {"across itself", quadOf(Vec2(1, 1), Vec2(4, 1), Vec2(4, 3), Vec2(1, 3)), 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawVertex quad[4] = {c.quad[0], c.quad[1], c.quad[2], c.quad[3]};
        const ClippedQuad cut = clipQuadToBox(quad, box);
        EXPECT_EQ(cut.count, c.corners);
        EXPECT_FLOAT_EQ(fanArea(cut), c.area);
    }
    // Wholly inside, the very corners come back, around the quad: bl, br, tr, tl.
    DrawVertex quad[4] = {{Vec2(1.3f, 1.1f), Vec2(0, 1), Color4B()},
                          {Vec2(4.7f, 1.9f), Vec2(1, 1), Color4B()},
                          {Vec2(0.5f, 3.2f), Vec2(0, 0), Color4B()},
                          {Vec2(3.9f, 4.0f), Vec2(1, 0), Color4B()}};
    const ClippedQuad cut = clipQuadToBox(quad, box);
    ASSERT_EQ(cut.count, 4);
    for (int i = 0; i < 4; ++i) {
        const DrawVertex& want = quad[i < 2 ? i : 5 - i];
        EXPECT_EQ(cut.corners[i].position, want.position);
        EXPECT_EQ(cut.corners[i].texCoord, want.texCoord);
    }
}
