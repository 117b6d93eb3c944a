// Path constraints against paths whose answers are known exactly: a closed circle
// and an open half circle, each drawn as Bezier curves of an eighth of a turn
// (closer to the true circle than a thousandth of a unit at these radii), with
// chains spaced by length, by a fixed distance and by percent, turned by the
// tangent, as a chain and as a scaled chain. Every bone must stand where the
// circle puts it, to a hundredth of a unit and a hundredth of a degree.
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kUnits = 0.01f;
constexpr float kDegrees = 0.01f;

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A circle of radius `r` about the origin, counter-clockwise from (r, 0), as path
// vertices (in handle, knot, out handle) at every eighth of a turn over `eighths`.
struct Circle {
    double r;
    bool closed;
    int eighths; // 8 for the closed circle, 4 for the half circle

    double length() const { return r * kPi / 4.0 * eighths; }
    std::string vertices() const
    {
        const double k = 4.0 / 3.0 * std::tan(kPi / 16.0) * r; // handle length of an eighth
        const int knots = closed ? eighths : eighths + 1;
        std::string out;
        for (int i = 0; i < knots; ++i) {
            const double a = kPi / 4.0 * i;
            const double px = r * std::cos(a), py = r * std::sin(a), tx = -std::sin(a), ty = std::cos(a);
            const double xs[] = {px - k * tx, px, px + k * tx}, ys[] = {py - k * ty, py, py + k * ty};
            for (int j = 0; j < 3; ++j) {
                out += (out.empty() ? "" : ", ") + number(xs[j]) + ", " + number(ys[j]);
            }
        }
        return out;
    }
    std::string lengths() const
    {
        std::string out;
        for (int i = 1; i <= eighths; ++i) {
            out += (i > 1 ? ", " : "") + number(r * kPi / 4.0 * i);
        }
        return out;
    }
    // The point at distance `s` along the path and its direction (radians); an open
    // path goes on straight past its ends.
    void at(double s, double& x, double& y, double& angle) const
    {
        const double total = length();
        double beyond = 0.0;
        if (closed) {
            s = std::fmod(s, total);
            s += s < 0.0 ? total : 0.0;
        } else if (s < 0.0 || s > total) {
            beyond = s < 0.0 ? s : s - total;
            s = s < 0.0 ? 0.0 : total;
        }
        const double a = s / r;
        angle = a + kPi / 2.0;
        x = r * std::cos(a) + std::cos(angle) * beyond;
        y = r * std::sin(a) + std::sin(angle) * beyond;
    }
};

struct Chain {
    const char* spacingMode;
    const char* rotateMode;
    const char* positionMode;
    double position;
    double spacing;
    std::vector<double> lengths; // of the bones, in chain order
};

std::string pathJson(const Circle& circle, const Chain& chain)
{
    std::string bones = R"({ "name": "root" })", names;
    for (size_t i = 0; i < chain.lengths.size(); ++i) {
        const std::string name = "b" + std::to_string(i);
        // Each bone hangs from the one before, as in a tail.
        bones += R"(, { "name": ")" + name + R"(", "parent": ")" +
                 (i ? "b" + std::to_string(i - 1) : "root") + R"(", "x": )" +
                 (i ? number(chain.lengths[i - 1]) : "0") + R"(, "length": )" + number(chain.lengths[i]) +
                 " }";
        names += (i ? ", \"" : "\"") + name + "\"";
    }
    const int vertexCount = (circle.closed ? circle.eighths : circle.eighths + 1) * 3;
    return R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ )" + bones + R"( ],
        "slots": [ { "name": "track", "bone": "root", "attachment": "curve" } ],
        "skins": [ { "name": "default", "attachments": { "track": { "curve": { "type": "path",
            "closed": )" +
           (circle.closed ? "true" : "false") + R"(, "vertexCount": )" + std::to_string(vertexCount) +
           R"(, "lengths": [ )" + circle.lengths() + R"( ], "vertices": [ )" + circle.vertices() +
           R"( ] } } } } ],
        "path": [ { "name": "lay", "bones": [ )" +
           names + R"( ], "target": "track", "spacingMode": ")" + chain.spacingMode +
           R"(", "rotateMode": ")" + chain.rotateMode + R"(", "positionMode": ")" + chain.positionMode +
           R"(", "position": )" + number(chain.position) + R"(, "spacing": )" + number(chain.spacing) +
           " } ] }";
}

double angleOff(double degrees, double expected)
{
    return std::fabs(std::remainder(degrees - expected, 360.0));
}

TEST(SkeletonPathTest, BonesAlongACircleAndAHalfCircleStandExactlyWhereTheCirclePutsThem)
{
    const Circle ring{100.0, true, 8}, arch{200.0, false, 4};
    const struct {
        const Circle* circle;
        Chain chain;
    } cases[] = {
        // Around the ring, past its start again.
        {&ring, {"length", "tangent", "fixed", 30.0, 10.0, {40, 40, 40, 40, 40}}},
        {&ring, {"length", "chain", "fixed", 560.0, 5.0, {40, 60, 30, 50}}},
        {&ring, {"length", "chainScale", "percent", 0.9, 5.0, {40, 60, 30, 50}}},
        {&ring, {"percent", "chainScale", "percent", 0.25, 0.15, {20, 20, 20, 20, 20, 20}}},
        {&ring, {"fixed", "chain", "fixed", -50.0, 70.0, {30, 30, 30}}},
        // Along the arch, the last bone past its end.
        {&arch, {"length", "chainScale", "fixed", 120.0, 0.0, {100, 100, 100, 100, 100}}},
        {&arch, {"percent", "tangent", "percent", 0.05, 0.3, {25, 25, 25, 25}}},
        {&arch, {"percent", "chain", "percent", 0.0, 0.25, {50, 50, 50, 50}}},
        {&arch, {"length", "tangent", "fixed", -20.0, 2.0, {100, 150, 200, 250}}},
    };
    for (const auto& c : cases) {
        const Circle& circle = *c.circle;
        const Chain& chain = c.chain;
        const std::string label = std::string(circle.closed ? "ring " : "arch ") + chain.spacingMode + " " +
                                  chain.rotateMode + " " + chain.positionMode + " " + number(chain.position);
        auto data = SkeletonJson::readSkeletonData(pathJson(circle, chain), nullptr, 1, "path.json");
        ASSERT_TRUE(data) << label;
        Skeleton skeleton(data);
        skeleton.updateWorldTransform();
        // Where each bone starts along the path, and one more place past the last
        // bone that chains point their last bone at.
        const double total = circle.length();
        std::vector<double> along{chain.position *
                                  (std::string(chain.positionMode) == "percent" ? total : 1.0)};
        for (const double length : chain.lengths) {
            const std::string spacing = chain.spacingMode;
            along.push_back(along.back() + (spacing == "length"    ? length + chain.spacing
                                            : spacing == "percent" ? chain.spacing * total
                                                                   : chain.spacing));
        }
        for (size_t i = 0; i < chain.lengths.size(); ++i) {
            const Bone& bone = *skeleton.findBone("b" + std::to_string(i));
            double x, y, tangent, nx, ny, unused;
            circle.at(along[i], x, y, tangent);
            circle.at(along[i + 1], nx, ny, unused);
            const std::string rotate = chain.rotateMode;
            const double angle = rotate == "tangent" ? tangent : std::atan2(ny - y, nx - x);
            EXPECT_NEAR(bone.worldX, x, kUnits) << label << ", bone " << i;
            EXPECT_NEAR(bone.worldY, y, kUnits) << label << ", bone " << i;
            EXPECT_LT(angleOff(std::atan2(bone.c, bone.a) * 180.0 / kPi, angle * 180.0 / kPi), kDegrees)
                << label << ", bone " << i;
            // A scaled chain stretches each bone to reach the next place.
            const double scale = rotate == "chainScale" ? std::hypot(nx - x, ny - y) / chain.lengths[i] : 1.0;
            EXPECT_NEAR(std::hypot(bone.a, bone.c) * chain.lengths[i], scale * chain.lengths[i], kUnits)
                << label << ", bone " << i;
        }
    }
}

} // namespace

namespace {

TEST(SkeletonPathTest, PastTheEndsOfAnOpenPathBonesGoOnWhereTheCurveHeadsEvenWithHandlesOnTheKnots)
{
    // One curve from (0, 0) to (100, 0) whose outer handles sit on the knots: it
    // leaves the start toward (50, 50) and reaches the end from there.
    const double p[8] = {0, 0, 0, 0, 50, 50, 100, 0};
    double total = 0.0, lx = 0.0, ly = 0.0;
    for (int i = 1; i <= 200000; ++i) {
        const double t = i / 200000.0, u = 1.0 - t;
        const double x = 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
        const double y = 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
        total += std::hypot(x - lx, y - ly);
        lx = x;
        ly = y;
    }
    const std::string json = R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "before", "parent": "root", "length": 5 },
                   { "name": "after", "parent": "root", "length": 5 } ],
        "slots": [ { "name": "track", "bone": "root", "attachment": "curve" } ],
        "skins": [ { "name": "default", "attachments": { "track": { "curve": { "type": "path", "vertexCount": 6,
            "lengths": [ 1, 1 ], "vertices": [ -1, -1, 0, 0, 0, 0, 50, 50, 100, 0, 101, 1 ] } } } } ],
        "path": [ { "name": "lay", "bones": [ "before", "after" ], "target": "track", "positionMode": "fixed",
                    "position": -10, "spacingMode": "fixed", "spacing": )" +
                             number(total + 30.0) + " } ] }";
    auto data = SkeletonJson::readSkeletonData(json, nullptr, 1, "ends.json");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    const double r = std::sqrt(0.5);
    const struct {
        const char* bone;
        double x, y, degrees;
    } bones[] = {{"before", -10 * r, -10 * r, 45.0}, {"after", 100 + 20 * r, -20 * r, -45.0}};
    for (const auto& b : bones) {
        const Bone& bone = *skeleton.findBone(b.bone);
        EXPECT_NEAR(bone.worldX, b.x, kUnits) << b.bone;
        EXPECT_NEAR(bone.worldY, b.y, kUnits) << b.bone;
        EXPECT_LT(angleOff(std::atan2(bone.c, bone.a) * 180.0 / kPi, b.degrees), kDegrees) << b.bone;
    }
}

} // namespace
