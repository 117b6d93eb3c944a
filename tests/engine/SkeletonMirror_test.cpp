// A skeleton mirrored by its root bone must be the mirror image of the unmirrored
// one at every moment, whatever its constraints do: one skeleton of our own holds
// every kind (IK of one and two bones with their options, transform constraints in
// each of their four modes, path constraints in each rotate mode, physics with wind
// and gravity), animated, and is played side by side with its mirrored twins.
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Passed to both the skeleton and the animation state, so their clocks advance by the same step.
// Every run uses the same fixed step, which lets frames of different runs be compared by index.
constexpr float kFrame = 1.0f / 60.0f;
// Applies to each coordinate on its own, and to late frames as strictly as to early ones, so an
// error that physics carries from frame to frame has to stay below it too.
constexpr float kTolerance = 0.01f; // units

// Every bone carries a picture, so each bone's place, turn, scale and shear shows
// in the corners drawn on it. `rootScale` goes into the root bone.
std::string mirrorJson(const std::string& rootScale)
{
    // The order here sets the order of the slots, and so where each bone's corners land in a
    // frame. The test's list of names repeats it and must change with it. The root is left out
    // because its slot holds the path, not a picture.
    const char* bones[] = {"hip", "thigh", "shin",   "thigh2", "shin2", "arm", "aimer", "f1",
                           "f2",  "f3",    "f4",     "rider",  "k1",    "k2",  "c1",    "c2",
                           "c3",  "tail",  "leader", "footA",  "footB", "aim"};
    std::string slots, attachments;
    for (const char* bone : bones) {
        // The comma goes before each entry except the first, so the joined text has no trailing
        // comma. The rail slot placed ahead of this list brings its own comma.
        slots += std::string(slots.empty() ? "" : ",") + R"({ "name": ")" + bone + R"(", "bone": ")" + bone +
                 R"(", "attachment": "pic" })";
        // The picture sits off the bone's origin and is turned by 10 degrees. Each run gets the
        // same local picture, so corner n of a mirrored run answers to corner n of the plain one
        // and needs no reordering.
        attachments += std::string(attachments.empty() ? "" : ",") + "\"" + bone +
                       R"(": { "pic": { "x": 4, "y": 1, "rotation": 10, "width": 12, "height": 6 } })";
    }
    // `rootScale` is pasted in as raw JSON between a comma and the closing brace, so it must be
    // one or more complete key-value pairs without a trailing comma. The root has no position or
    // rotation, which puts the mirror axes through the origin. Some bones (thigh2, shin2, aimer)
    // have a negative scale themselves, so constraints also meet bones already flipped below the
    // root. The orders run from 0 to 11 without a gap across the four kinds; keep them unique when
    // adding a constraint.
    return R"({ "skeleton": { "spine": "4.2.11" },
        "bones": [
            { "name": "root", )" +
           rootScale + R"( },
            { "name": "hip", "parent": "root", "x": 10, "y": 40, "rotation": 20 },
            { "name": "thigh", "parent": "hip", "rotation": -80, "length": 40 },
            { "name": "shin", "parent": "thigh", "x": 40, "y": 3, "length": 40, "shearX": 6 },
            { "name": "thigh2", "parent": "hip", "x": -6, "rotation": -100, "length": 35, "scaleY": -1 },
            { "name": "shin2", "parent": "thigh2", "x": 35, "length": 35, "scaleX": -1 },
            { "name": "arm", "parent": "hip", "x": 5, "y": 10, "rotation": 60, "length": 30, "scaleX": 1.2 },
            { "name": "aimer", "parent": "hip", "x": -5, "y": 12, "rotation": 120, "length": 20, "scaleX": -1 },
            { "name": "leader", "parent": "root", "x": -20, "y": 30, "rotation": 35, "scaleX": 1.3, "shearY": 10 },
            { "name": "f1", "parent": "hip", "x": 8, "rotation": 5 },
            { "name": "f2", "parent": "hip", "x": -8, "rotation": -15, "scaleY": 0.8 },
            { "name": "f3", "parent": "hip", "y": 8, "rotation": 25 },
            { "name": "f4", "parent": "hip", "y": -8, "rotation": 45 },
            { "name": "rider", "parent": "root" },
            { "name": "k1", "parent": "root", "length": 12 },
            { "name": "k2", "parent": "k1", "x": 12, "length": 12 },
            { "name": "c1", "parent": "root", "length": 15 },
            { "name": "c2", "parent": "c1", "x": 15, "length": 15 },
            { "name": "c3", "parent": "c2", "x": 15, "length": 15 },
            { "name": "tail", "parent": "hip", "x": -10, "rotation": 200, "length": 20 },
            { "name": "footA", "parent": "root", "x": 40, "y": 5 },
            { "name": "footB", "parent": "root", "x": -10, "y": 2 },
            { "name": "aim", "parent": "root", "x": -40, "y": 70 }
        ],
        "slots": [ { "name": "rail", "bone": "root", "attachment": "rail" }, )" +
           slots + R"( ],
        "ik": [
            { "name": "legA", "order": 0, "bones": [ "thigh", "shin" ], "target": "footA", "bendPositive": false,
              "softness": 6, "stretch": true, "uniform": true },
            { "name": "legB", "order": 1, "bones": [ "thigh2", "shin2" ], "target": "footB", "mix": 0.8 },
            { "name": "reach", "order": 2, "bones": [ "arm" ], "target": "aim", "compress": true, "stretch": true,
              "uniform": true },
            { "name": "point", "order": 3, "bones": [ "aimer" ], "target": "footA", "mix": 0.6 }
        ],
        "transform": [
            { "name": "worldAbs", "order": 4, "bones": [ "f1" ], "target": "leader", "rotation": 15, "x": 5,
              "y": 3, "shearY": 5, "scaleX": 0.1, "mixRotate": 0.7, "mixX": 0.5, "mixScaleX": 0.5, "mixShearY": 0.6 },
            { "name": "worldRel", "order": 5, "bones": [ "f2" ], "target": "leader", "relative": true,
              "rotation": 12, "x": 2, "shearY": 4, "mixRotate": 0.5, "mixX": 0.3, "mixScaleX": 0.4, "mixShearY": 0.5 },
            { "name": "localAbs", "order": 6, "bones": [ "f3" ], "target": "leader", "local": true, "rotation": 8,
              "x": 1, "mixRotate": 0.6, "mixX": 0.4, "mixScaleX": 0.5, "mixShearY": 0.5 },
            { "name": "localRel", "order": 7, "bones": [ "f4" ], "target": "leader", "local": true,
              "relative": true, "rotation": -8, "mixRotate": 0.5, "mixX": 0.2, "mixScaleX": 0.3, "mixShearY": 0.4 }
        ],
        "path": [
            { "name": "ride", "order": 8, "bones": [ "rider" ], "target": "rail", "positionMode": "fixed",
              "position": 20, "rotation": 30 },
            { "name": "snake", "order": 9, "bones": [ "k1", "k2" ], "target": "rail", "rotateMode": "chain",
              "position": 0.2, "spacing": 3 },
            { "name": "grow", "order": 10, "bones": [ "c1", "c2", "c3" ], "target": "rail",
              "rotateMode": "chainScale", "spacingMode": "percent", "position": 0.4, "spacing": 0.15,
              "rotation": 5, "mixX": 0.9 }
        ],
        "physics": [
            { "name": "swing", "order": 11, "bone": "tail", "x": 1, "y": 1, "rotate": 1, "scaleX": 0.5,
              "inertia": 0.7, "strength": 60, "damping": 0.6, "wind": 2, "gravity": 3 }
        ],
        "skins": [ { "name": "default", "attachments": {
            "rail": { "rail": { "type": "path", "vertexCount": 9, "lengths": [ 90, 170 ],
                "vertices": [ -70, 10, -60, 20, -30, 60, 0, 70, 30, 80, 60, 40, 70, 20, 80, 0, 90, -10 ] } },
            )" +
           attachments + R"( } } ],
        "animations": { "move": {
            "bones": {
                "hip": { "translate": [ { "x": 0, "y": 0 }, { "time": 0.4, "x": 25, "y": 8 }, { "time": 1, "x": 0 } ],
                         "rotate": [ { "value": 0 }, { "time": 0.5, "value": 30 }, { "time": 1, "value": 0 } ] },
                "footA": { "translate": [ { "x": 0 }, { "time": 0.5, "x": -30, "y": 25 }, { "time": 1, "x": 0 } ] },
                "footB": { "translate": [ { "x": 0 }, { "time": 0.5, "x": 15, "y": -30 }, { "time": 1, "x": 0 } ] },
                "aim": { "translate": [ { "x": 0 }, { "time": 0.5, "x": 30, "y": -40 }, { "time": 1, "x": 0 } ] },
                "leader": { "rotate": [ { "value": 0 }, { "time": 0.5, "value": -70 }, { "time": 1, "value": 0 } ],
                            "scale": [ { "x": 1 }, { "time": 0.5, "x": 1.5, "y": 0.7 }, { "time": 1, "x": 1 } ] }
            },
            "path": {
                "grow": { "position": [ { "value": 0.4 }, { "time": 1, "value": 0.1 } ] },
                "snake": { "position": [ { "value": 0.2 }, { "time": 1, "value": 0.7 } ] }
            }
        } } })";
}

// The corners of every picture, frame by frame, over 1.5 s of the looping animation.
std::vector<std::vector<float>> play(const std::string& rootScale)
{
    auto data = SkeletonJson::readSkeletonData(mirrorJson(rootScale), nullptr, 1, "mirror.json");
    // An ASSERT macro can't be used in a function that returns a value, so the failure is recorded
    // here and the check below returns early. The empty result then stops the caller at its own
    // size check.
    EXPECT_TRUE(data);
    if (!data) {
        return {};
    }
    // If the reader dropped a constraint, the plain and mirrored runs would both lack it and still
    // agree. These counts keep the comparison from passing for that reason.
    EXPECT_EQ(data->ikConstraints.size(), 4u);
    EXPECT_EQ(data->transformConstraints.size(), 4u);
    EXPECT_EQ(data->pathConstraints.size(), 3u);
    EXPECT_EQ(data->physicsConstraints.size(), 1u);
    // Each call builds a new skeleton and state, so no physics motion or animation time carries
    // over from one run to the next.
    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "move", true);
    std::vector<std::vector<float>> frames;
    // Time advances before the pose is taken, so frame f shows (f + 1) / 60 s. Frame 59 lands on
    // the last keys at 1 s, and the remaining 30 frames run into the second loop.
    for (int frame = 0; frame < 90; ++frame) {
        // The order matters: both clocks advance, then the animation writes the pose, then the
        // world transforms are worked out from it. Reading the corners any earlier would give the
        // pose of the frame before.
        skeleton.update(kFrame);
        state.update(kFrame);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
        std::vector<float> corners;
        // Slot 0 is the rail, a path with no picture corners. Starting at 1 makes slot n belong to
        // entry n - 1 of the bone list.
        for (size_t slot = 1; slot < skeleton.getSlots().size(); ++slot) {
            float out[8];
            EXPECT_TRUE(skeleton.computeRegionVertices(static_cast<int>(slot), out));
            // Each slot adds four x, y pairs, so 22 bones give 176 floats a frame, and a float's
            // index divided by 8 gives its bone.
            corners.insert(corners.end(), out, out + 8);
        }
        frames.push_back(std::move(corners));
    }
    return frames;
}

TEST(SkeletonMirrorTest, ARootMirroredOnEitherAxisOrBothPosesTheMirrorImageUnderEveryConstraint)
{
    // A scale of 1 changes nothing but keeps the JSON valid, since an empty string would leave a
    // comma before the brace.
    const std::vector<std::vector<float>> plain = play(R"("scaleX": 1)");
    // Has to be fatal, because frames 0 and 30 are indexed directly below.
    ASSERT_EQ(plain.size(), 90u);
    // The fixture moves: the constraints are not at rest where a mirror is trivial.
    float travelled = 0.0f;
    // Finds the largest change in a single coordinate between frame 0 and frame 30, which is at
    // about 0.52 s, close to the 0.5 s keys where most of the timelines turn back.
    for (size_t i = 0; i < plain[0].size(); ++i) {
        travelled = std::max(travelled, std::fabs(plain[30][i] - plain[0][i]));
    }
    EXPECT_GT(travelled, 10.0f);
    // `x` and `y` are the signs that turn a plain corner into the expected one. For a corner at
    // (30, 40), the three rows expect (-30, 40), (30, -40) and (-30, -40). The last is a half turn
    // and not a reflection, so it keeps the winding of the corners.
    const struct {
        const char* root;
        float x, y;
    } mirrors[] = {{R"("scaleX": -1)", -1.0f, 1.0f},
                   {R"("scaleY": -1)", 1.0f, -1.0f},
                   {R"("scaleX": -1, "scaleY": -1)", -1.0f, -1.0f}};
    // Used just to name the bone in a failure message; if its order drifted from the list in
    // `mirrorJson`, the test would still judge correctly but blame the wrong bone.
    const char* const names[] = {"hip", "thigh", "shin",   "thigh2", "shin2", "arm", "aimer", "f1",
                                 "f2",  "f3",    "f4",     "rider",  "k1",    "k2",  "c1",    "c2",
                                 "c3",  "tail",  "leader", "footA",  "footB", "aim"};
    for (const auto& m : mirrors) {
        const std::vector<std::vector<float>> mirrored = play(m.root);
        // The loop below indexes the mirrored frames by the plain run's count, so a run that
        // failed to load must stop here.
        ASSERT_EQ(mirrored.size(), plain.size()) << m.root;
        for (size_t frame = 0; frame < plain.size(); ++frame) {
            float worst = 0.0f;
            size_t worstAt = 0;
            // Steps over x, y pairs, so `i` is even and points at an x.
            for (size_t i = 0; i + 1 < plain[frame].size(); i += 2) {
                // The error of a corner is the larger of its two axis errors, not the distance
                // between the points.
                const float off = std::max(std::fabs(mirrored[frame][i] - m.x * plain[frame][i]),
                                           std::fabs(mirrored[frame][i + 1] - m.y * plain[frame][i + 1]));
                if (off > worst) {
                    worst = off;
                    worstAt = i;
                }
            }
            // `worstAt` is a float index: 18, for example, gives 18 / 8 = 2, which is the shin.
            EXPECT_LT(worst, kTolerance)
                << m.root << " at frame " << frame << ", bone " << names[worstAt / 8];
            // Leaves just the loop over frames, so the remaining mirrors are still played and
            // checked.
            if (worst >= kTolerance) {
                break; // one report for each mirror is enough to read
            }
        }
    }
}

} // namespace
