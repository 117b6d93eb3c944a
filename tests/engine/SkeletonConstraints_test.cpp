// Small skeletons of our own whose answers can be worked out by hand: IK chains,
// weighted and deformed mesh vertices, a path constraint along a straight path,
// sequence frames, event keys, physics settling, curves solved exactly and the
// animation state's completion rules.
#include "engine/base/Log.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonDrawData.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Without atlas text the reader gets a null atlas, which is enough for skeletons whose tests look
// at bones or vertices rather than pictures.
std::shared_ptr<SkeletonData> load(const std::string& json, const std::string& atlasText = std::string())
{
    auto atlas = atlasText.empty() ? nullptr : Atlas::createFromString(atlasText, "test.atlas");
    return SkeletonJson::readSkeletonData(json, atlas, 1, "test.json");
}

// The angle, in degrees from -180 to 180, of the bone's x axis in the world, whose direction is
// (a, c). Length does not matter, so a stretched bone gives the same angle, but a negative x scale
// turns the answer by 180.
float worldAngle(const Bone& bone)
{
    return std::atan2(bone.c, bone.a) * 180.0f / 3.14159265f;
}

// Two bones of length 100 from the origin, the second at the end of the first, under
// a bone that may mirror them (`mirror` goes into it), and a target bone at
// (100, 100) as that bone mirrors it.
std::string armJson(const std::string& ik, const std::string& mirror = R"("x": 0)", float tx = 100.0f,
                    float ty = 100.0f)
{
    // Both texts are pasted in as raw JSON: `mirror` continues a bone's fields after a comma and
    // so must hold at least one, and `ik` is a whole constraint object. The target hangs from the
    // root and not from the mirror bone, so the caller has to mirror its coordinates itself.
    return R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "mirror", "parent": "root", )" +
           mirror + R"( },
                   { "name": "upper", "parent": "mirror", "length": 100 },
                   { "name": "lower", "parent": "upper", "x": 100, "length": 100 },
                   { "name": "target", "parent": "root", "x": )" +
           std::to_string(tx) + R"(, "y": )" + std::to_string(ty) + R"( } ],
        "ik": [ )" +
           ik + R"( ] })";
}

// The target is 141.4 from the shoulder and both bones are 100 long, which leaves two solutions,
// one elbow on either side of the line to the target. `bendPositive` picks the side as seen inside
// the mirror bone, so under a mirror the elbow is expected at the mirrored place, not at the one
// that turns the same way in the world.
TEST(SkeletonConstraintsTest, TwoBoneIkReachesTheTargetBendingEitherWayAndTheMirroredWayUnderAMirror)
{
    const struct {
        const char* bend;
        float elbowX, elbowY; // unmirrored
    } cases[] = {
        {"true", 100.0f, 0.0f},  // elbow at (100, 0), turning up to the target
        {"false", 0.0f, 100.0f}, // elbow at (0, 100), turning right to the target
    };
    const struct {
        const char* bone;
        // Factors for the target and the expected elbow. In the last row a quarter turn with a
        // flipped y sends (x, y) to (y, x): the target (100, 100) stays where it is, hence 1 and
        // 1, while the elbow (100, 0) lands at (0, 100).
        float x, y;
    } mirrors[] = {{R"("x": 0)", 1, 1},
                   {R"("scaleX": -1)", -1, 1},
                   {R"("scaleY": -1)", 1, -1},
                   {R"("scaleX": -1, "scaleY": -1)", -1, -1},
                   {R"("rotation": 90, "scaleY": -1)", 1, 1}};
    for (const auto& m : mirrors) {
        for (const auto& c : cases) {
            // Mirrored by (x, y); the last one mirrors across the diagonal, which swaps the bend.
            const bool diagonal = std::string(m.bone).find("rotation") != std::string::npos;
            auto data = load(armJson(std::string(R"({ "name": "reach", "bones": [ "upper", "lower" ], )"
                                                 R"("target": "target", "bendPositive": )") +
                                         c.bend + " }",
                                     m.bone, 100.0f * m.x, 100.0f * m.y));
            ASSERT_TRUE(data);
            Skeleton skeleton(data);
            skeleton.updateWorldTransform();
            const Bone& lower = *skeleton.findBone("lower");
            const float elbowX = diagonal ? c.elbowY : c.elbowX * m.x;
            const float elbowY = diagonal ? c.elbowX : c.elbowY * m.y;
            EXPECT_NEAR(lower.worldX, elbowX, 1e-2f) << c.bend << " " << m.bone;
            EXPECT_NEAR(lower.worldY, elbowY, 1e-2f) << c.bend << " " << m.bone;
            // The end of the second bone, 100 along its own x axis. A right elbow alone would not
            // show that the second bone points at the target.
            const Vec2 tip = lower.localToWorld(Vec2(100, 0));
            EXPECT_NEAR(tip.x, 100.0f * m.x, 1e-2f) << c.bend << " " << m.bone;
            EXPECT_NEAR(tip.y, 100.0f * m.y, 1e-2f) << c.bend << " " << m.bone;
        }
    }
}

TEST(SkeletonConstraintsTest, OneBoneIkTurnsByItsMixAndAnIkTimelineChangesTheMix)
{
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "pointer", "parent": "root", "length": 50 },
                   { "name": "target", "parent": "root", "y": 80 } ],
        "ik": [ { "name": "look", "bones": [ "pointer" ], "target": "target", "mix": 0.5 } ],
        "animations": { "full": { "ik": { "look": [ { "mix": 1 } ] } } } })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    // The target is straight above, at 90 degrees, and the bone rests at 0; a mix of 0.5 goes half
    // the way.
    EXPECT_NEAR(worldAngle(*skeleton.findBone("pointer")), 45.0f, 1e-2f);
    AnimationState state(data);
    state.setAnimation(0, "full", false);
    // The order matters: update moves the track's time, apply writes the key's mix into the
    // skeleton, and updateWorldTransform solves the constraint with it. The angle would still be
    // 45 without the last call.
    state.update(kFrame);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(worldAngle(*skeleton.findBone("pointer")), 90.0f, 1e-2f);
    // A stretching chain reaches a target beyond its length.
    auto stretchy = load(R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "pointer", "parent": "root", "length": 50 },
                   { "name": "target", "parent": "root", "y": 80 } ],
        "ik": [ { "name": "look", "bones": [ "pointer" ], "target": "target", "stretch": true } ] })");
    Skeleton stretched(stretchy);
    stretched.updateWorldTransform();
    // The bone is 50 long and the target 80 away, so it has to be stretched 1.6 times; its local
    // end (50, 0) then lies on the target.
    const Vec2 tip = stretched.findBone("pointer")->localToWorld(Vec2(50, 0));
    EXPECT_NEAR(tip.x, 0.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 80.0f, 1e-3f);
}

TEST(SkeletonConstraintsTest, ATransformConstraintCopiesItsTargetByItsMixesInWorldOrLocalTerms)
{
    // The follower starts at the origin, turned by 10; the leader is at (50, 20), turned by 30.
    // Row one takes over place and angle, with the mixY it leaves out following mixX. Row two goes
    // half the way from 10 to 30, which is 20. Row three is relative and adds the leader's 30 to
    // the follower's own 10; the mixRotate it leaves out counts as 1.
    const struct {
        const char* constraint;
        float x, y, angle;
    } cases[] = {
        {R"("mixRotate": 1, "mixX": 1, "mixScaleX": 0, "mixShearY": 0)", 50.0f, 20.0f, 30.0f},
        {R"("mixRotate": 0.5, "mixX": 0, "mixY": 0, "mixScaleX": 0, "mixShearY": 0)", 0.0f, 0.0f, 20.0f},
        {R"("local": true, "relative": true, "mixX": 0, "mixY": 0, "mixScaleX": 0, "mixShearY": 0)", 0.0f,
         0.0f, 40.0f},
    };
    for (const auto& c : cases) {
        auto data = load(std::string(R"({ "skeleton": { "spine": "4.1.20" },
            "bones": [ { "name": "root" }, { "name": "follower", "parent": "root", "rotation": 10 },
                       { "name": "leader", "parent": "root", "x": 50, "y": 20, "rotation": 30 } ],
            "transform": [ { "name": "copy", "bones": [ "follower" ], "target": "leader", )") +
                         c.constraint + " } ] }");
        ASSERT_TRUE(data) << c.constraint;
        Skeleton skeleton(data);
        skeleton.updateWorldTransform();
        const Bone& follower = *skeleton.findBone("follower");
        EXPECT_NEAR(follower.worldX, c.x, 1e-3f) << c.constraint;
        EXPECT_NEAR(follower.worldY, c.y, 1e-3f) << c.constraint;
        EXPECT_NEAR(worldAngle(follower), c.angle, 1e-3f) << c.constraint;
    }
}

// The constraint is marked with "skin": true and listed by the skin "armed". Before that skin is
// set the pointer keeps its rest angle of 0; afterwards it turns to the target straight above.
TEST(SkeletonConstraintsTest, AConstraintASkinListsWorksOnlyWhileThatSkinIsShown)
{
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" }, { "name": "pointer", "parent": "root", "length": 50 },
                   { "name": "target", "parent": "root", "y": 80 } ],
        "ik": [ { "name": "look", "bones": [ "pointer" ], "target": "target", "skin": true } ],
        "skins": [ { "name": "default" }, { "name": "armed", "ik": [ "look" ] } ] })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(worldAngle(*skeleton.findBone("pointer")), 0.0f, 1e-3f);
    ASSERT_TRUE(skeleton.setSkin("armed"));
    // Setting the skin does not by itself move the bones in this test: the constraint shows its
    // effect once the world transforms are worked out again.
    skeleton.updateWorldTransform();
    EXPECT_NEAR(worldAngle(*skeleton.findBone("pointer")), 90.0f, 1e-3f);
}

TEST(SkeletonConstraintsTest, LinkedMeshesShareTheirParentsVerticesAndTakeItsDeformKeysWhenTheySayTheyDo)
{
    // 3.8: skins as a list, deform keys under "deform" by skin, slot and attachment.
    auto data = load(R"({ "skeleton": { "spine": "3.8.99" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "base" } ],
        "skins": [ { "name": "default", "attachments": { "s": {
            "base": { "type": "mesh", "uvs": [ 0, 0, 1, 0, 0, 1 ], "triangles": [ 0, 1, 2 ], "hull": 3,
                      "vertices": [ 0, 0, 10, 0, 0, 10 ] },
            "follows": { "type": "linkedmesh", "parent": "base" },
            "own": { "type": "linkedmesh", "parent": "base", "deform": false } } } } ],
        "animations": { "bend": { "deform": { "default": { "s": { "base": [
            { "vertices": [ 4, 0 ] } ] } } } } } })");
    ASSERT_TRUE(data);
    const Skin& skin = data->skins[0];
    const Attachment* follows = skin.find(0, "follows");
    const Attachment* own = skin.find(0, "own");
    ASSERT_TRUE(follows);
    ASSERT_TRUE(own);
    // Both meshes borrow the vertices of "base", but they differ in whose deform keys they obey:
    // deformSource gives the parent for "follows" and the mesh itself for "own", which says
    // "deform": false.
    EXPECT_EQ(follows->parentMesh, skin.find(0, "base"));
    EXPECT_EQ(follows->deformSource(), skin.find(0, "base"));
    EXPECT_EQ(own->deformSource(), own);
    // A new skeleton and state per name, so that no deform of the first round is left in the
    // second.
    for (const char* name : {"follows", "own"}) {
        Skeleton skeleton(data);
        ASSERT_TRUE(skeleton.setAttachment("s", name));
        AnimationState state(data);
        state.setAnimation(0, "bend", false);
        state.update(kFrame);
        state.apply(skeleton);
        float v[6];
        ASSERT_TRUE(skeleton.computeWorldVertices(0, *skeleton.findSlot("s")->attachment, 0, 6, v));
        // The key belongs to "base" and moves the x of its first vertex by 4. "follows" takes that
        // over; "own" has no keys and stays at 0.
        EXPECT_FLOAT_EQ(v[0], std::string(name) == "follows" ? 4.0f : 0.0f) << name;
        EXPECT_FLOAT_EQ(v[2], 10.0f) << name; // the parent's vertex
    }
}

// A mesh of one triangle; its first vertex weighted half to each of two bones.
const char* kWeightedMesh = R"({ "skeleton": { "spine": "4.1.20" },
    "bones": [ { "name": "root" }, { "name": "a", "parent": "root" }, { "name": "b", "parent": "root" } ],
    "slots": [ { "name": "skin", "bone": "root", "attachment": "m" } ],
    "skins": [ { "name": "default", "attachments": { "skin": { "m": { "type": "mesh",
        "uvs": [ 0, 0, 1, 0, 0, 1 ], "triangles": [ 0, 1, 2 ], "hull": 3,
        "vertices": [ 2, 1, 10, 0, 0.5, 2, 10, 0, 0.5,
                      1, 1, 40, 0, 1,
                      1, 2, 0, 40, 1 ] } } } } ],
    "animations": { "wobble": { "attachments": { "default": { "skin": { "m": { "deform": [
        { "time": 0 }, { "time": 1, "offset": 2, "vertices": [ 0, 8 ] } ] } } } } } } })";

// In the mesh above, a vertex is a count of influences followed by bone index, x, y and weight for
// each one. Vertex 0 has two, at (10, 0) in bone 1 (a) and in bone 2 (b), with weight 0.5; vertex
// 1 hangs on a alone and vertex 2 on b alone.
TEST(SkeletonConstraintsTest, AVertexWeightedHalfToEachOfTwoBonesMovesByHalfAndDeformKeysOffsetIt)
{
    auto data = load(kWeightedMesh);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const Slot& slot = *skeleton.findSlot("skin");
    ASSERT_TRUE(slot.attachment);
    float v[6];
    ASSERT_TRUE(skeleton.computeWorldVertices(0, *slot.attachment, 0, 6, v));
    EXPECT_NEAR(v[0], 10.0f, 1e-4f);
    EXPECT_NEAR(v[1], 0.0f, 1e-4f);
    // With b at x 20, vertex 0 is 0.5 * 10 + 0.5 * 30 = 20. The world transforms have to be
    // renewed before the vertices are computed, as these are built from the bones' world places.
    skeleton.findBone("b")->x = 20.0f;
    skeleton.updateWorldTransform();
    ASSERT_TRUE(skeleton.computeWorldVertices(0, *slot.attachment, 0, 6, v));
    EXPECT_NEAR(v[0], 20.0f, 1e-4f); // half of 20
    EXPECT_NEAR(v[2], 40.0f, 1e-4f); // all on a, which stayed
    EXPECT_NEAR(v[4], 20.0f, 1e-4f); // all on b
    // The deform key moves the second influence of vertex 0 (bone b's) 8 up by 1 s:
    // at 0.5 s, 4 up on b, half of it on the vertex.
    AnimationState state(data);
    state.setAnimation(0, "wobble", false);
    // Deform offsets of a weighted mesh run over its influences, two numbers for each. The key's
    // "offset": 2 skips the pair of a, so [0, 8] falls on the pair of b.
    state.update(0.5f);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    ASSERT_TRUE(skeleton.computeWorldVertices(0, *slot.attachment, 0, 6, v));
    EXPECT_NEAR(v[1], 2.0f, 1e-4f);
}

// The chain's own rotations of 30 and -50 and its y of 40 are there to be overruled: the
// constraint has to put both bones on the path and turn them along it.
TEST(SkeletonConstraintsTest, APathConstraintLaysAChainAlongAStraightPath)
{
    // One curve from (0, 0) to (300, 0), handles on the line: every point is at its
    // distance along x, facing right.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" },
        "bones": [ { "name": "root" },
                   { "name": "b1", "parent": "root", "length": 100, "rotation": 30, "y": 40 },
                   { "name": "b2", "parent": "b1", "x": 100, "length": 100, "rotation": -50 } ],
        "slots": [ { "name": "track", "bone": "root", "attachment": "line" } ],
        "skins": [ { "name": "default", "attachments": { "track": { "line": { "type": "path",
            "lengths": [ 300 ], "vertexCount": 6,
            "vertices": [ -100, 0, 0, 0, 100, 0, 200, 0, 300, 0, 400, 0 ] } } } } ],
        "path": [ { "name": "follow", "bones": [ "b1", "b2" ], "target": "track", "position": 0.5 } ] })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    const Bone& b1 = *skeleton.findBone("b1");
    const Bone& b2 = *skeleton.findBone("b2");
    // The position 0.5 is a share of the path's length: half of 300.
    EXPECT_NEAR(b1.worldX, 150.0f, 1e-2f);
    EXPECT_NEAR(b1.worldY, 0.0f, 1e-2f);
    EXPECT_NEAR(worldAngle(b1), 0.0f, 1e-2f);
    EXPECT_NEAR(b2.worldX, 250.0f, 1e-2f); // one bone length further
    EXPECT_NEAR(b2.worldY, 0.0f, 1e-2f);
    EXPECT_NEAR(worldAngle(b2), 0.0f, 1e-2f);
}

TEST(SkeletonConstraintsTest, ASequenceShowsTheFrameItsKeyGivesAtATime)
{
    const std::string atlas =
        "p.png\nsize: 64, 64\nframe01\nbounds: 0, 0, 8, 8\nframe02\nbounds: 8, 0, 8, 8\n"
        "frame03\nbounds: 16, 0, 8, 8\n";
    // The region name is the attachment's name plus the frame number, which starts at 1 and is
    // padded to two digits: frame01 to frame03. The rotate key at 1 s gives the animation its
    // length; the sequence key sits at time 0 and would leave it with none.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "wing", "bone": "root", "attachment": "frame" } ],
        "skins": [ { "name": "default", "attachments": { "wing": { "frame": { "width": 8, "height": 8,
            "sequence": { "count": 3, "start": 1, "digits": 2 } } } } } ],
        "animations": { "flap": { "bones": { "root": { "rotate": [ { "time": 1 } ] } },
            "attachments": { "default": { "wing": { "frame": { "sequence": [
            { "mode": "loop", "delay": 0.1 } ] } } } } } } })",
                     atlas);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const Slot& slot = *skeleton.findSlot("wing");
    const float* uvs = nullptr;
    // This check comes first because the next line reads through the returned pointer.
    ASSERT_TRUE(skeleton.currentRegion(slot, *slot.attachment, &uvs));
    EXPECT_EQ(skeleton.currentRegion(slot, *slot.attachment, &uvs)->name, "frame01");
    // A frame lasts 0.1 s, so the index is the number of whole tenths passed, wrapped at 3: 0.35 s
    // is index 3 and shows frame01 again. The times lie in the middle of a frame, where rounding
    // cannot tip them into the next.
    const struct {
        float time;
        const char* frame;
    } cases[] = {{0.05f, "frame01"}, {0.15f, "frame02"}, {0.25f, "frame03"}, {0.35f, "frame01"}};
    for (const auto& c : cases) {
        // A new state for each case, so that the single update is the time since the start and not
        // added to the previous case's.
        AnimationState state(data);
        state.setAnimation(0, "flap", true);
        state.update(c.time);
        state.apply(skeleton);
        const AtlasRegion* region = skeleton.currentRegion(slot, *slot.attachment, &uvs);
        ASSERT_TRUE(region);
        EXPECT_EQ(region->name, c.frame) << c.time;
        EXPECT_FLOAT_EQ(uvs[0], region->u) << c.time; // bottom-left corner on that frame's place
    }
    // A frame trimmed to 4 x 8 at 4 from the left of its 8 x 8 picture lies there.
    auto trimmed = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "wing", "bone": "root", "attachment": "frame" } ],
        "skins": [ { "name": "default", "attachments": { "wing": { "frame": { "width": 8, "height": 8,
            "sequence": { "count": 2, "setup": 1 } } } } } ] })",
                        "p.png\nsize: 64, 64\nframe1\nbounds: 0, 0, 8, 8\nframe2\nbounds: 8, 0, 4, 8\n"
                        "offsets: 4, 0, 8, 8\n");
    ASSERT_TRUE(trimmed);
    Skeleton shown(trimmed);
    float corners[8];
    // "setup": 1 shows the second frame without an animation. The corners come as x, y pairs from
    // the bottom left by way of the top left, so index 4 is the top right's x. The whole picture
    // spans -4 to 4, and the trimmed part covers its right half.
    ASSERT_TRUE(shown.computeWorldVertices(0, *shown.findSlot("wing")->attachment, 0, 8, corners));
    EXPECT_FLOAT_EQ(corners[0], 0.0f); // bottom-left x: -4 + 4
    EXPECT_FLOAT_EQ(corners[4], 4.0f); // top-right x
}

// The key gives its own int, 7 instead of 3, and leaves the other values to the event's
// definition. The rotate key makes the animation 1 s long, so that the event at 0.5 s lies in its
// middle.
const char* kEvents = R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
    "events": { "step": { "int": 3, "float": 0.5, "string": "left", "audio": "foot.ogg", "volume": 0.8, "balance": -0.5 } },
    "animations": { "walk": { "bones": { "root": { "rotate": [ { "time": 1, "value": 0 } ] } },
        "events": [ { "time": 0.5, "name": "step", "int": 7 } ] } } })";

// In running time the key falls at 0.5 and, when looping, again at 1.5 and 2.5. The looping cases
// stop at 2.1 s, which is past two of these whatever the step size; the others pass the single
// 0.5.
TEST(SkeletonConstraintsTest, AnEventFiresOnceEachTimeTheAnimationPassesItsKeyEvenWhenAFrameStepsOverIt)
{
    auto data = load(kEvents);
    ASSERT_TRUE(data);
    const struct {
        float step;
        bool loop;
        float seconds;
        int fired;
    } cases[] = {
        {kFrame, false, 2.0f, 1}, // frames of 1/60 s step over 0.5 (0.4833 then 0.5 or 0.5167)
        {0.3f, false, 1.2f, 1},   // 0.3, then 0.6: stepped over
        {0.3f, true, 2.1f, 2},    // two loops
        {0.7f, true, 2.1f, 2},    // 0.7, 1.4 (wrapped past 0.5 again), 2.1 (0.1: not yet)
    };
    for (const auto& c : cases) {
        Skeleton skeleton(data);
        AnimationState state(data);
        int fired = 0;
        const SkeletonEvent* last = nullptr;
        state.setEventListener([&](TrackEntry*, const SkeletonEvent& e) {
            ++fired;
            last = &e;
        });
        state.setAnimation(0, "walk", c.loop);
        // The small margin keeps rounding from adding a step: seven times 0.3 may sum to slightly
        // less than 2.1, and an eighth step would then run.
        for (float t = 0.0f; t < c.seconds - 1e-4f; t += c.step) {
            state.update(c.step);
            state.apply(skeleton);
        }
        EXPECT_EQ(fired, c.fired) << c.step << (c.loop ? " looping" : "");
        ASSERT_TRUE(last);
        EXPECT_EQ(last->data->name, "step");
        EXPECT_EQ(last->intValue, 7); // the key's own
        EXPECT_FLOAT_EQ(last->floatValue, 0.5f);
        EXPECT_EQ(last->stringValue, "left");
        EXPECT_EQ(last->data->audioPath, "foot.ogg");
        EXPECT_FLOAT_EQ(last->volume, 0.8f);
        EXPECT_FLOAT_EQ(last->balance, -0.5f);
    }
}

// A frame here is a pair of calls: update moves the simulation's time on, and updateWorldTransform
// works out the bones with it. Both damping cases must end at the same place and differ in whether
// they overshoot it.
TEST(SkeletonConstraintsTest, APhysicsBoneLagsBehindAMoveAndSettlesBackToRest)
{
    const struct {
        const char* damping;                                  // in the constraint's JSON
        bool swingsPast;                                      // beyond its rest place on the way back
    } cases[] = {{R"(, "damping": 0.2)", true}, {"", false}}; // left out: 1, critical
    for (const auto& c : cases) {
        auto data = load(std::string(R"({ "skeleton": { "spine": "4.2.0" },
            "bones": [ { "name": "root" }, { "name": "tail", "parent": "root", "x": 30, "length": 20 } ],
            "physics": [ { "name": "sway", "bone": "tail", "x": 1, "y": 1, "strength": 100)") +
                         c.damping + " } ] }");
        ASSERT_TRUE(data);
        ASSERT_EQ(data->physicsConstraints.size(), 1u);
        Skeleton skeleton(data);
        const Bone& tail = *skeleton.findBone("tail");
        for (int i = 0; i < 10; ++i) {
            skeleton.update(kFrame);
            skeleton.updateWorldTransform();
        }
        EXPECT_NEAR(tail.worldX, 30.0f, 1e-4f); // at rest nothing moves it
        // The tail rests 30 to the right of the root, so this moves its place of rest from 30 to
        // 80. One frame later it must still be more than 5 short of that.
        skeleton.findBone("root")->x = 50.0f;
        skeleton.update(kFrame);
        skeleton.updateWorldTransform();
        EXPECT_LT(tail.worldX, 75.0f) << c.damping; // left behind
        float furthest = 0.0f;
        // 600 frames are 10 s, time enough to settle. The largest x on the way is kept because the
        // final place alone cannot tell a swing past from a straight approach.
        for (int i = 0; i < 600; ++i) {
            skeleton.update(kFrame);
            skeleton.updateWorldTransform();
            furthest = std::max(furthest, tail.worldX);
        }
        EXPECT_NEAR(tail.worldX, 80.0f, 0.5f) << c.damping;
        EXPECT_NEAR(tail.worldY, 0.0f, 0.5f) << c.damping;
        // The 0.5 above the rest place equals the tolerance for having settled, so being that near
        // does not count as swinging past.
        EXPECT_EQ(furthest > 80.5f, c.swingsPast) << c.damping << " went to " << furthest;
        // Back to the setup pose: the simulation starts again from where the bone is.
        skeleton.setToSetupPose();
        skeleton.updateWorldTransform();
        EXPECT_NEAR(tail.worldX, 30.0f, 1e-4f);
        // One more frame shows that no speed or offset from the earlier swing is left over: with
        // either, the tail would move off 30 again.
        skeleton.update(kFrame);
        skeleton.updateWorldTransform();
        EXPECT_NEAR(tail.worldX, 30.0f, 1e-4f);
    }
}

TEST(SkeletonConstraintsTest, ACurveWhoseHandlesReachOutsideItsSpanIsSolvedExactly)
{
    // 4.x rotate keys 0 -> 100 over 1 s, handles at times -0.4 and 1.6.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "animations": { "swing": { "bones": { "root": { "rotate": [
            { "value": 0, "curve": [ -0.4, 60, 1.6, 40 ] }, { "time": 1, "value": 100 } ] } } } } })");
    ASSERT_TRUE(data);
    // evaluate belongs to the curve timelines, hence the cast from the general type; the rotate
    // timeline is the single one this animation has.
    const auto* timeline = dynamic_cast<const CurveTimeline*>(data->animations[0].getTimelines()[0].get());
    ASSERT_TRUE(timeline);
    // The Bernstein form of a cubic Bezier curve, used once for time and once for value with the
    // same s. The two handles are points of time and value, (-0.4, 60) and (1.6, 40), not offsets
    // from the keys.
    auto cubic = [](float p0, float p1, float p2, float p3, double s) {
        const double u = 1.0 - s;
        return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
    };
    // In time the curve first runs back below 0, then rises past 1 and returns to it: about -0.05
    // at s 0.1 and 1.11 at s 0.9. Between 0 and 1 a time is met just once, on the rise, so the
    // search below finds the point that counts.
    for (float t = 0.05f; t < 1.0f; t += 0.1f) {
        // The first point of the curve that reaches time t.
        double s = 0.0;
        for (int i = 0; i <= 200000; ++i) {
            s = i / 200000.0;
            if (cubic(0, -0.4f, 1.6f, 1, s) >= t) {
                break;
            }
        }
        EXPECT_NEAR(timeline->evaluate(0, t), cubic(0, 60, 40, 100, s), 1.0f) << t; // 0.01 of the span
    }
}

// "short" lasts 0.1 s. Five frames reach 0.083 s and the sixth would reach its end, so it is
// replaced one frame before it could complete.
TEST(SkeletonConstraintsTest, AnEntryReplacedWithoutAMixDoesNotCompleteAndAZeroLengthLoopCompletesOnce)
{
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "animations": { "short": { "bones": { "root": { "rotate": [ { "time": 0.1, "value": 5 } ] } } },
                        "other": { "bones": { "root": { "rotate": [ { "time": 1, "value": 5 } ] } } },
                        "still": { } } })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    AnimationState state(data);
    std::vector<std::string> completed;
    state.setCompleteListener([&](TrackEntry* e) { completed.push_back(e->getAnimationName()); });
    state.setAnimation(0, "short", false);
    for (int i = 0; i < 5; ++i) { // 0.083 s
        state.update(kFrame);
        state.apply(skeleton);
    }
    state.setAnimation(0, "other", false); // no mix: "short" ends in the next apply
    state.update(kFrame);                  // ... and would have completed now
    state.apply(skeleton);
    EXPECT_TRUE(completed.empty());
    // An animation without timelines has length 0, so a loop has no length to count rounds by. It
    // completes once and not on each of the 30 frames. "other" had run for one frame of its 1 s
    // and adds nothing to the list either.
    state.setAnimation(0, "still", true);
    for (int i = 0; i < 30; ++i) {
        state.update(kFrame);
        state.apply(skeleton);
    }
    EXPECT_EQ(completed, (std::vector<std::string>{"still"}));
}

TEST(SkeletonConstraintsTest, AClippingTriangleCutsARegionInHalfInTheDrawData)
{
    // A 60 x 60 region at the origin and a triangle over its lower-left half.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "clip", "bone": "root", "attachment": "c" }, { "name": "picture", "bone": "root", "attachment": "p" } ],
        "skins": [ { "name": "default", "attachments": {
            "clip": { "c": { "type": "clipping", "end": "picture", "vertexCount": 3, "vertices": [ -30, -30, 30, -30, -30, 30 ] } },
            "picture": { "p": { "width": 60, "height": 60 } } } } ] })",
                     "p.png\nsize: 64, 64\np\nbounds: 0, 0, 60, 60\n");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    SkeletonDrawData draw;
    draw.build(skeleton);
    // The clipping slot cuts the slots up to "picture" but draws nothing itself, which leaves one
    // batch.
    ASSERT_EQ(draw.getBatchCount(), 1);
    double area = 0.0;
    for (int i = 0; i + 2 < draw.getIndexCount(); i += 3) {
        const SkeletonDrawVertex* v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = &draw.getVertices()[draw.getIndices()[static_cast<size_t>(i + k)]];
        }
        // Half the cross product of two edges, taken without its sign, so the winding of the
        // triangles does not matter. The sum is independent of how the clipper splits the shape,
        // but overlapping triangles would count twice and show.
        area += 0.5 * std::fabs((v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) -
                                (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x));
    }
    EXPECT_NEAR(area, 1800.0, 1e-2); // half of 60 x 60
    // The cut shape still touches all four sides of the region, so the bounds stay the full 60 x
    // 60.
    EXPECT_EQ(draw.getBounds(), Rect(-30, -30, 60, 60));
}

TEST(SkeletonConstraintsTest, TwoColourSlotsCarryTheirDarkColourIntoTheDrawDataAsTheirTimelinesSetIt)
{
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "p", "color": "ff8080ff", "dark": "204060" },
                   { "name": "plain", "bone": "root", "attachment": "p" } ],
        "skins": [ { "name": "default", "attachments": { "s": { "p": { "width": 8, "height": 8 } },
                                                         "plain": { "p": { "width": 8, "height": 8 } } } } ],
        "animations": { "glow": { "slots": { "s": { "rgba2": [
            { "light": "ffffff80", "dark": "ff0000" } ] } } } } })",
                     "p.png\nsize: 16, 16\np\nbounds: 0, 0, 8, 8\n");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    SkeletonDrawData draw;
    draw.build(skeleton);
    // Both slots show the same region size from the same page; they stay apart because one has a
    // dark colour and the other does not.
    ASSERT_EQ(draw.getBatchCount(), 2);
    EXPECT_TRUE(draw.getBatches()[0].darkColor);
    EXPECT_FALSE(draw.getBatches()[1].darkColor);
    const SkeletonDrawVertex& v = draw.getVertices()[0];
    // The colours are hex bytes over 255: the slot's green is 80, which is 128, and the dark
    // 204060 has red 32 and blue 96.
    EXPECT_NEAR(v.light.g, 128.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(v.dark.r, 32.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(v.dark.b, 96.0f / 255.0f, 1e-4f);
    AnimationState state(data);
    state.setAnimation(0, "glow", false);
    state.update(kFrame);
    state.apply(skeleton);
    // The draw data is a picture of the skeleton when it was built, so the key's colours arrive
    // with a new build. The world transforms need no renewal here, as the animation changes no
    // bone.
    draw.build(skeleton);
    EXPECT_NEAR(draw.getVertices()[0].light.a, 128.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(draw.getVertices()[0].dark.r, 1.0f, 1e-4f);
    EXPECT_NEAR(draw.getVertices()[0].dark.g, 0.0f, 1e-4f);
}

TEST(SkeletonConstraintsTest, MeshTextureCoordinatesCoverTheWholePictureOfATrimmedRegion)
{
    // A 16 x 16 picture packed as 8 x 8 at (32, 0), 4 from its left and 2 from its bottom.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "m" } ],
        "skins": [ { "name": "default", "attachments": { "s": { "m": { "type": "mesh",
            "uvs": [ 0, 0, 1, 0, 1, 1 ], "triangles": [ 0, 1, 2 ], "hull": 3, "vertices": [ 0, 0, 16, 0, 16, 16 ] } } } } ] })",
                     "p.png\nsize: 64, 64\nm\nbounds: 32, 0, 8, 8\noffsets: 4, 2, 16, 16\n");
    ASSERT_TRUE(data);
    const Attachment* mesh = data->skins[0].find(0, "m");
    ASSERT_TRUE(mesh);
    // The whole picture's top-left lies at (28, -6) on the page, its size 16 x 16.
    EXPECT_FLOAT_EQ(mesh->meshUVs[0], 28.0f / 64.0f);
    // Of the picture's 16 rows, 2 are trimmed below and 8 are packed, so 6 are missing above: its
    // top is 6 above the region's top at 0. A coordinate may therefore lie outside the page.
    EXPECT_FLOAT_EQ(mesh->meshUVs[1], -6.0f / 64.0f);
    // The third vertex, at (1, 1), is the picture's bottom right: 28 + 16 = 44 and -6 + 16 = 10.
    EXPECT_FLOAT_EQ(mesh->meshUVs[4], 44.0f / 64.0f);
    EXPECT_FLOAT_EQ(mesh->meshUVs[5], 10.0f / 64.0f);
}

TEST(SkeletonConstraintsTest, DrawOrderAndAlphaKeysReachTheDrawData)
{
    // Slot a's picture at x 0, b's at x 100; at 0.5 s b moves one place forward
    // (drawn first) and a fades to half.
    auto data = load(R"({ "skeleton": { "spine": "4.1.20" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "a", "bone": "root", "attachment": "p" }, { "name": "b", "bone": "root", "attachment": "q" } ],
        "skins": [ { "name": "default", "attachments": { "a": { "p": { "width": 8, "height": 8 } },
                                                         "b": { "q": { "x": 100, "width": 8, "height": 8 } } } } ],
        "animations": { "swap": { "slots": { "a": { "alpha": [ { "value": 1 }, { "time": 0.5, "value": 0.5 } ] } },
            "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "b", "offset": -1 } ] } ] } } })",
                     "p.png\nsize: 16, 16\np\nbounds: 0, 0, 8, 8\nq\nbounds: 8, 0, 8, 8\n");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "swap", false);
    SkeletonDrawData draw;
    // The state is shared by the rows, so the steps add up. At 0.25 s a is first, with its left
    // edge at -4, and half way from 1 to 0.5. At 0.55 s the draw order key has passed: b is first,
    // with its left edge at 100 - 4 = 96, and a has reached 0.5.
    const struct {
        float step;
        float firstX; // where the first batch's picture lies
        float alphaOfA;
    } cases[] = {{0.25f, -4.0f, 0.75f}, {0.3f, 96.0f, 0.5f}};
    for (const auto& c : cases) {
        state.update(c.step);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
        draw.build(skeleton);
        ASSERT_EQ(draw.getBatchCount(), 2);
        EXPECT_FLOAT_EQ(draw.getVertices()[0].x, c.firstX) << c.step;
        // A negative x means that the first batch is a's; otherwise b has moved in front and a's
        // is the second. Its alpha is then read at that batch's first vertex.
        const int aBatch = c.firstX < 0.0f ? 0 : 1;
        const SkeletonDrawBatch& a = draw.getBatches()[static_cast<size_t>(aBatch)];
        EXPECT_NEAR(draw.getVertices()[static_cast<size_t>(a.firstVertex)].light.a, c.alphaOfA, 1e-4f)
            << c.step;
    }
}

TEST(SkeletonConstraintsTest, AnAtlasSkipsPagesWithoutASizeAndRegionsWithUnusablePlaces)
{
    std::vector<std::string> lines;
    // The reader's messages are expected here, so they are kept off stderr and collected by a
    // sink.
    setLogToStderr(false);
    const int sink = addLogSink([&](const std::string& line) { lines.push_back(line); });
    auto atlas =
        Atlas::createFromString("nosize.png\nformat: RGBA8888\nlost\nbounds: 0, 0, 4, 4\n\n"
                                "good.png\nsize: 16, 16\nfilter: Linear, Linear\nok\nbounds: 0, 0, 8, 8\n"
                                "short\nbounds: 0, 0, 8\noutside\nbounds: 10, 10, 8, 8\ncut",
                                "bad.atlas");
    // Both log settings are put back before the first ASSERT, because a failing one leaves the
    // test at once: the sink would go on writing to a vector that is gone, and later tests would
    // log nothing to stderr.
    removeLogSink(sink);
    setLogToStderr(true);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 1u);
    EXPECT_EQ(atlas->getPages()[0].name, "good.png");
    ASSERT_EQ(atlas->getRegions().size(), 1u);
    EXPECT_EQ(atlas->getRegions()[0].name, "ok");
    // The index counts the pages that were kept, so "good.png" is 0 although it comes second in
    // the text.
    EXPECT_EQ(atlas->getRegions()[0].page, 0);
    // One line for the pages and one for the regions, with a count and the first name. The four
    // regions are "lost", whose page was dropped, "short" with three numbers, "outside", which
    // reaches 18 on a page of 16, and "cut", where the text ends before the bounds.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("1 page(s) without a size, first \"nosize.png\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("4 region(s) with unusable places, first \"lost\""), std::string::npos)
        << lines[1];
}

} // namespace
