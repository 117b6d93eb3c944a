/*
 * Poses skeletons and compares the results with numbers worked out by hand. Data comes from the
 * hero38 fixture or from JSON written inside a test; load turns it into a shared SkeletonData, and
 * each test builds its own Skeleton on that, so poses do not leak between tests. The tests edit
 * local bone and slot fields directly, then call what derives or restores state, such as
 * updateWorldTransform, the setup pose calls or setSkin, and read the outcome.
 */
#include "engine/skeleton/Skeleton.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

const std::string kFixtures = std::string(STORY_SOURCE_DIR) + "/tests/engine/fixtures/spine/";

// An empty atlas text becomes a null atlas, so tests about bones or skins need no picture page;
// attachment sizes then come from the JSON, as the skin test relies on.
std::shared_ptr<SkeletonData> load(const std::string& json, const std::string& atlasText = std::string())
{
    auto atlas = atlasText.empty() ? nullptr : Atlas::createFromString(atlasText, "test.atlas");
    return SkeletonJson::readSkeletonData(json, atlas, 1, "test.json");
}

std::shared_ptr<SkeletonData> loadHero38()
{
    FileUtils* files = FileUtils::getInstance();
    return load(files->getStringFromFile(kFixtures + "hero38.json"),
                files->getStringFromFile(kFixtures + "hero38.atlas"));
}

// Takes the matrix by columns, a and c before b and d, so the numbers read as two directions: 0,
// 1, -1, 0 means the x axis points up and the y axis left.
void expectAxes(const Bone& bone, float a, float c, float b, float d, const std::string& what)
{
    EXPECT_NEAR(bone.a, a, 1e-5f) << what;
    EXPECT_NEAR(bone.c, c, 1e-5f) << what;
    EXPECT_NEAR(bone.b, b, 1e-5f) << what;
    EXPECT_NEAR(bone.d, d, 1e-5f) << what;
}

TEST(SkeletonTest, WorldTransformsFollowTheParentChain)
{
    auto data = loadHero38();
    ASSERT_TRUE(data);
    // The checks below read world values with no update call first, so the constructor has to
    // leave them computed.
    Skeleton skeleton(data);
    const Bone* head = skeleton.findBone("head");
    ASSERT_TRUE(head);
    // The body stands at (0, 50) turned a quarter; the head sits 60 along it.
    EXPECT_NEAR(head->worldX, 0.0f, 1e-4f);
    EXPECT_NEAR(head->worldY, 110.0f, 1e-4f);
    expectAxes(*head, 0, 1, -1, 0, "head");

    // The changes add up along the chain: the root moves right by 5, and the 60 to the head is
    // halved to 30 and turned to the left, giving 5 - 30 = -25.
    skeleton.findBone("root")->x = 5;
    skeleton.findBone("body")->rotation = 180;
    skeleton.findBone("body")->scaleX = 0.5f;
    skeleton.updateWorldTransform();
    EXPECT_NEAR(head->worldX, 5.0f - 30.0f, 1e-4f);
    EXPECT_NEAR(head->worldY, 50.0f, 1e-4f);
    // The head takes the body's direction but not its scale.
    expectAxes(*head, -1, 0, 0, -1, "head under a squashed body");
    // The head's x axis is now (-1, 0) at full length, so 30 along it goes from -25 to -55.
    EXPECT_NEAR(head->localToWorld(Vec2(30, 0)).x, -55.0f, 1e-4f);
}

TEST(SkeletonTest, TransformModesTakeOnlyWhatTheySayFromTheParent)
{
    // Bone p maps local x to (0, 2) and local y to (-2, 0), and its children differ only in mode.
    // One mode comes under the key inherit instead of transform; were that key ignored, the bone
    // would read 0, 2, -2, 0 like normal. In sheared, the x axis turns to 90 degrees and the y
    // axis from 90 to 0.
    auto data = load(R"({
        "bones": [
            { "name": "root" },
            { "name": "p", "parent": "root", "rotation": 90, "scaleX": 2, "scaleY": 2 },
            { "name": "normal", "parent": "p", "x": 10 },
            { "name": "only", "parent": "p", "x": 10, "transform": "onlyTranslation" },
            { "name": "noRot", "parent": "p", "x": 10, "transform": "noRotationOrReflection" },
            { "name": "noScale", "parent": "p", "x": 10, "transform": "noScale" },
            { "name": "noScaleRefl", "parent": "p", "x": 10, "inherit": "noScaleOrReflection" },
            { "name": "m", "parent": "root", "scaleY": -1 },
            { "name": "mirrored", "parent": "m", "transform": "noScale" },
            { "name": "unmirrored", "parent": "m", "transform": "noScaleOrReflection" },
            { "name": "sheared", "parent": "root", "shearX": 90, "shearY": -90 }
        ]
    })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const struct {
        const char* bone;
        float a, c, b, d;
    } cases[] = {
        {"normal", 0, 2, -2, 0},    {"only", 1, 0, 0, 1},         {"noRot", 2, 0, 0, 2},
        {"noScale", 0, 1, -1, 0},   {"noScaleRefl", 0, 1, -1, 0}, {"mirrored", 1, 0, 0, -1},
        {"unmirrored", 1, 0, 0, 1}, {"sheared", 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const Bone* bone = skeleton.findBone(c.bone);
        ASSERT_TRUE(bone) << c.bone;
        expectAxes(*bone, c.a, c.c, c.b, c.d, c.bone);
    }
    // Position goes through the parent's full matrix in these five modes: 10 along p's doubled x
    // axis ends 20 straight up.
    for (const char* name : {"normal", "only", "noRot", "noScale", "noScaleRefl"}) {
        EXPECT_NEAR(skeleton.findBone(name)->worldX, 0.0f, 1e-4f) << name;
        EXPECT_NEAR(skeleton.findBone(name)->worldY, 20.0f, 1e-4f) << name;
    }
}

TEST(SkeletonTest, SetupPoseRestoresBonesAndSlotsSeparately)
{
    auto data = loadHero38();
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    Bone& body = *skeleton.findBone("body");
    Slot& head = *skeleton.findSlot("head");
    const Attachment* headPicture = head.attachment;
    ASSERT_TRUE(headPicture);

    // Moves bone, slot and draw order together, so each restore below shows both what it resets
    // and what it leaves alone. ASSERT_TRUE returns from the lambda alone; the test itself goes
    // on.
    auto disturb = [&] {
        body.rotation = 12;
        body.x = 3;
        body.scaleY = 4;
        body.shearX = 5;
        head.color.g = 0.25f;
        ASSERT_TRUE(skeleton.setAttachment("head", "head-blink"));
        skeleton.getDrawOrder() = {1, 0};
    };
    disturb();
    skeleton.setBonesToSetupPose();
    EXPECT_FLOAT_EQ(body.rotation, 90.0f);
    EXPECT_FLOAT_EQ(body.x, 0.0f);
    EXPECT_FLOAT_EQ(body.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(body.shearX, 0.0f);
    EXPECT_NE(head.attachment, headPicture);

    disturb();
    skeleton.setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(body.rotation, 12.0f);
    EXPECT_EQ(head.attachment, headPicture);
    EXPECT_FLOAT_EQ(head.color.g, 1.0f);
    EXPECT_EQ(skeleton.getDrawOrder(), (std::vector<int>{0, 1}));

    disturb();
    skeleton.setToSetupPose();
    EXPECT_FLOAT_EQ(body.rotation, 90.0f);
    EXPECT_EQ(head.attachment, headPicture);

    EXPECT_TRUE(skeleton.setAttachment("head", ""));
    EXPECT_EQ(head.attachment, nullptr);
    EXPECT_FALSE(skeleton.setAttachment("head", "nothing"));
    EXPECT_FALSE(skeleton.setAttachment("nobody", "head"));
}

TEST(SkeletonTest, RegionVerticesPlaceThePackedPictureInTheSkeletonSpace)
{
    auto data = loadHero38();
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    float v[8];
    // The body picture (40 x 60, its middle 20 x 30 packed) sits upright around (0, 70).
    ASSERT_TRUE(skeleton.computeRegionVertices(data->findSlot("body"), v));
    // Corners run lower left, upper left, upper right, lower right, as x, y pairs. A packed part
    // of 20 x 30 around (0, 70) spans -10 to 10 and 55 to 85.
    const float body[8] = {-10, 55, -10, 85, 10, 85, 10, 55};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(v[i], body[i], 1e-4f) << i;
    }
    ASSERT_TRUE(skeleton.computeRegionVertices(data->findSlot("head"), v));
    const float head[8] = {-15, 110, -15, 140, 15, 140, 15, 110};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(v[i], head[i], 1e-4f) << i;
    }

    // Texture corners: straight for the body; a quarter turn on the page for the head.
    const Attachment* bodyPicture = skeleton.findSlot("body")->attachment;
    const float bodyUv[8] = {2 / 64.f,  32 / 64.f, 2 / 64.f,  2 / 64.f,
                             22 / 64.f, 2 / 64.f,  22 / 64.f, 32 / 64.f};
    const Attachment* headPicture = skeleton.findSlot("head")->attachment;
    // The same corner order, but the lower left starts at (54, 32), the lower right of the packed
    // area on the page, because the picture lies on its side there.
    const float headUv[8] = {54 / 64.f, 32 / 64.f, 24 / 64.f, 32 / 64.f,
                             24 / 64.f, 2 / 64.f,  54 / 64.f, 2 / 64.f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(bodyPicture->uvs[i], bodyUv[i]) << i;
        EXPECT_FLOAT_EQ(headPicture->uvs[i], headUv[i]) << i;
    }

    const Rect bounds = skeleton.computeBounds();
    EXPECT_NEAR(bounds.getMinX(), -15.0f, 1e-4f);
    EXPECT_NEAR(bounds.getMinY(), 55.0f, 1e-4f);
    EXPECT_NEAR(bounds.getMaxX(), 15.0f, 1e-4f);
    EXPECT_NEAR(bounds.getMaxY(), 140.0f, 1e-4f);

    skeleton.setAttachment("body", "");
    EXPECT_FALSE(skeleton.computeRegionVertices(data->findSlot("body"), v));
    // Index 99 lies beyond the fixture's two slots and has to be refused.
    EXPECT_FALSE(skeleton.computeRegionVertices(99, v));
}

TEST(SkeletonTest, SkinsReplaceAttachmentsAndFallBackToTheDefault)
{
    auto data = load(R"({
        "skeleton": { "spine": "3.8.99" },
        "bones": [ { "name": "root" } ],
        "slots": [ { "name": "hat", "bone": "root", "attachment": "hat" }, { "name": "coat", "bone": "root", "attachment": "coat" } ],
        "skins": [
            { "name": "default", "attachments": { "hat": { "hat": { "width": 10, "height": 10 } },
                                                  "coat": { "coat": { "width": 4, "height": 4 } } } },
            { "name": "red", "attachments": { "hat": { "hat": { "width": 20, "height": 20 } } } }
        ]
    })");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    EXPECT_FLOAT_EQ(skeleton.getSlots()[0].attachment->width, 10.0f);
    EXPECT_FALSE(skeleton.setSkin("blue"));
    ASSERT_TRUE(skeleton.setSkin("red"));
    EXPECT_FLOAT_EQ(skeleton.getSlots()[0].attachment->width, 20.0f);
    EXPECT_FLOAT_EQ(skeleton.getSlots()[1].attachment->width, 4.0f); // from the default skin
    // The setup attachment is looked up by name through the current skin, so the hat stays at the
    // red 20 and does not return to the default 10.
    skeleton.setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(skeleton.getSlots()[0].attachment->width, 20.0f);
}

} // namespace
