/*
 * Tests skeleton nodes from loading to playback: data shared through the cache, load failures,
 * time, bounding boxes, listeners and the setup pose. The fixture points the file search at the
 * fixtures, collects log lines and missing-asset reports, and runs a scene on the shared Director,
 * whose mainLoop is called by frames() with a fixed step. Most tests get a node from hero(), which
 * also passes the frame before its first update, so from then on each frame counts as 1/60 s.
 * TearDown has to undo the changes to shared objects, since these live on into the next test.
 */
#include "engine/skeleton/SkeletonAnimation.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/TextureCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonDataCache.h"
#include "engine/timing/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// STORY_SOURCE_DIR has to be defined by the build as a string literal without a closing slash.
const std::string kFixtures = std::string(STORY_SOURCE_DIR) + "/tests/engine/fixtures/spine/";

class SkeletonAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the paths are replaced, so TearDown can put them back.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        // The writable directory is searched too, so files made by writeFile are found by their
        // bare name.
        FileUtils::getInstance()->setSearchPaths({kFixtures, FileUtils::getInstance()->getWritablePath()});
        setLogToStderr(false);
        // This sink and the handler below hold a pointer to the fixture, so both must be removed
        // before it is destroyed.
        sink = addLogSink([this](const std::string& line) { logLines.push_back(line); });
        setMissingAssetHandler([this](const std::string& kind, const std::string& name) {
            missing.push_back(kind + ":" + name);
        });
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    void TearDown() override
    {
        // The Director goes first, while the sink and the handler are still in place to take
        // whatever the teardown reports. The caches are emptied next so that no test starts with
        // data loaded by another.
        Director::getInstance()->reset();
        SkeletonDataCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAllTextures();
        setMissingAssetHandler(nullptr);
        removeLogSink(sink);
        setLogToStderr(true);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Director::getInstance()->mainLoop(kFrame);
        }
    }
    SkeletonAnimation* hero()
    {
        SkeletonAnimation* node = SkeletonAnimation::createWithJsonFile("hero38.json", "hero38.atlas", 1.0f);
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // recorded here and null is returned to the test.
        EXPECT_TRUE(node);
        if (node) {
            scene->addChild(node);
            frames(1); // scheduled between frames, its first update comes in the frame after this one
        }
        return node;
    }
    // Returns the bare name, which is what the loader is given, and keeps the full path for the
    // destructor to delete.
    std::string writeFile(const std::string& name, const std::string& text)
    {
        const std::string path = FileUtils::getInstance()->getWritablePath() + name;
        EXPECT_TRUE(FileUtils::getInstance()->writeStringToFile(text, path));
        written.push_back(path);
        return name;
    }

    std::vector<std::string> savedPaths;
    std::vector<std::string> written;
    int sink = 0;
    std::vector<std::string> logLines;
    std::vector<std::string> missing;
    Scene* scene = nullptr;

public:
    // Runs after TearDown and deletes the files a test wrote, also when the test has failed.
    ~SkeletonAnimationTest() override
    {
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
    }
};

TEST_F(SkeletonAnimationTest, NodesOfOneFileShareTheDataAndKeepTheirOwnPose)
{
    SkeletonAnimation* a = hero();
    SkeletonAnimation* b = hero();
    ASSERT_TRUE(a && b);
    // Compares addresses: both nodes must refer to one object, not to equal copies.
    EXPECT_EQ(&a->getSkeletonData(), &b->getSkeletonData());
    EXPECT_EQ(SkeletonDataCache::getInstance()->getSkeletonCount(), 1u);
    EXPECT_EQ(SkeletonDataCache::getInstance()->getAtlasCount(), 1u);
    ASSERT_TRUE(a->getSkeletonData().atlas->getPages()[0].texture);
    // Another scale is another skeleton over the same atlas.
    SkeletonAnimation* big = SkeletonAnimation::createWithJsonFile("hero38.json", "hero38.atlas", 2.0f);
    ASSERT_TRUE(big);
    EXPECT_EQ(SkeletonDataCache::getInstance()->getSkeletonCount(), 2u);
    EXPECT_EQ(SkeletonDataCache::getInstance()->getAtlasCount(), 1u);
    // The body is 50 high at scale 1, so 100 at scale 2.
    EXPECT_FLOAT_EQ(big->getSkeleton().findBone("body")->worldY, 100.0f);

    a->setAnimation(0, "1", true);
    frames(31);
    EXPECT_NE(a->getSkeleton().findBone("body")->rotation, 90.0f);
    // Only `a` plays an animation; `b` still has the body at its setup angle of 90 although the
    // data is shared.
    EXPECT_FLOAT_EQ(b->getSkeleton().findBone("body")->rotation, 90.0f);

    // The cache lets go of what no node holds; nodes keep what they hold.
    SkeletonDataCache::getInstance()->removeAll();
    // A frame after the cache was emptied shows that the nodes still update from the data they
    // hold.
    frames(1);
    EXPECT_EQ(a->getSkeletonData().bones.size(), 3u);
    // The result is not kept, so the cache alone holds this data and removeUnused may drop it,
    // skeleton and atlas both.
    SkeletonDataCache::getInstance()->getSkeletonData("hero42.json", "hero42.atlas");
    EXPECT_EQ(SkeletonDataCache::getInstance()->getSkeletonCount(), 1u);
    SkeletonDataCache::getInstance()->removeUnused();
    EXPECT_EQ(SkeletonDataCache::getInstance()->getSkeletonCount(), 0u);
    EXPECT_EQ(SkeletonDataCache::getInstance()->getAtlasCount(), 0u);
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(missing.empty()) << missing.front();
}

TEST_F(SkeletonAnimationTest, MissingOrMalformedFilesGiveNullWithTheReason)
{
    // Three different faults: JSON that breaks off, valid JSON whose top level is a list, and an
    // atlas of blank lines.
    const std::string notJson = writeFile("broken.json", "{ \"bones\": [ { \"name\": ");
    const std::string notSkeleton = writeFile("list.json", "[ 1, 2, 3 ]");
    const std::string noPages = writeFile("empty.atlas", "\n\n");
    const struct {
        std::string json;
        std::string atlas;
        const char* expected; // in the missing-asset report or the log line
        // True where the file is absent and the missing-asset handler is told; false where it
        // exists but cannot be used, which goes to the log.
        bool reported;
    } cases[] = {
        {"absent.json", "hero38.atlas", "file:absent.json", true},
        {"hero38.json", "absent.atlas", "file:absent.atlas", true},
        {notJson, "hero38.atlas", "cannot load 'broken.json': not valid JSON", false},
        {notSkeleton, "hero38.atlas", "cannot load 'list.json': not a skeleton", false},
        {"hero38.json", noPages, "empty.atlas': no page in it", false},
    };
    for (const auto& c : cases) {
        logLines.clear();
        missing.clear();
        EXPECT_EQ(SkeletonAnimation::createWithJsonFile(c.json, c.atlas, 1.0f), nullptr) << c.expected;
        if (c.reported) {
            EXPECT_EQ(missing, (std::vector<std::string>{c.expected}));
        } else {
            EXPECT_TRUE(missing.empty());
            // One line exactly: the reason must be told once, and nothing else with it.
            ASSERT_EQ(logLines.size(), 1u) << c.expected;
            EXPECT_NE(logLines[0].find(c.expected), std::string::npos) << logLines[0];
        }
    }
    // Failed loads leave no entry behind that a later call might be given.
    EXPECT_EQ(SkeletonDataCache::getInstance()->getSkeletonCount(), 0u);
}

TEST_F(SkeletonAnimationTest, TimeAdvancesWithTheSchedulerAndFreezesWhilePaused)
{
    SkeletonAnimation* node = hero();
    TrackEntry* idle = node->setAnimation(0, "1", true);
    ASSERT_TRUE(idle);
    frames(30);
    // hero() has already passed the frame that does not count, so all 30 frames do: 0.5 s.
    EXPECT_NEAR(idle->getTrackTime(), 0.5f, 1e-4f);
    const float pose = node->getSkeleton().findBone("body")->rotation;
    EXPECT_NEAR(pose, 100.0f, 1e-3f);

    // Playback is stopped in three ways in turn: the Director, all scheduler targets, and the node
    // alone. Each time 30 frames pass and the track must still stand at 0.5 s.
    Director::getInstance()->pause();
    frames(30);
    EXPECT_NEAR(idle->getTrackTime(), 0.5f, 1e-4f);
    Director::getInstance()->resume();

    const std::set<void*> paused = Director::getInstance()->getScheduler()->pauseAllTargets();
    frames(30);
    EXPECT_NEAR(idle->getTrackTime(), 0.5f, 1e-4f);
    Director::getInstance()->getScheduler()->resumeTargets(paused);

    node->pause();
    frames(30);
    EXPECT_NEAR(idle->getTrackTime(), 0.5f, 1e-4f);
    node->resume();

    // Hidden, it keeps going; with a time scale, at that pace.
    node->setVisible(false);
    node->setTimeScale(0.5f);
    frames(30);
    // 30 frames at half pace add 0.25 s.
    EXPECT_NEAR(idle->getTrackTime(), 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(node->getTimeScale(), 0.5f);

    // Out of the scene nothing runs; back in, it goes on from the frame after next.
    node->retain();
    node->removeFromParent();
    frames(10);
    scene->addChild(node);
    node->release();
    // The first frame after re-adding does not count, and 30 frames at half pace bring 0.75 to
    // 1.0.
    frames(31);
    EXPECT_NEAR(idle->getTrackTime(), 1.0f, 1e-3f);
}

TEST_F(SkeletonAnimationTest, BoundingBoxFollowsThePoseThroughTheNodeTransformAndTheHeaderBoxStays)
{
    SkeletonAnimation* node = hero();
    const Rect header = node->getSkeletonBounds();
    EXPECT_EQ(header, Rect(-50, -10, 100, 200));
    node->setPosition(100, 50);
    node->setScale(2.0f);
    const Rect before = node->getBoundingBox();
    EXPECT_GT(before.size.width, 0.0f);
    // Moving the root 30 to the right moves everything drawn 60 in the parent.
    node->getSkeleton().findBone("root")->x += 30.0f;
    // The x changed above is the bone's local value; the world transforms derived from it have to
    // be computed anew before the box is read.
    node->updateWorldTransform();
    const Rect after = node->getBoundingBox();
    EXPECT_NEAR(after.getMinX() - before.getMinX(), 60.0f, 1e-3f);
    EXPECT_NEAR(after.getMinY(), before.getMinY(), 1e-3f);
    EXPECT_NEAR(after.size.width, before.size.width, 1e-3f);
    // These bounds come from the file's header, so neither the pose nor the node's own transform
    // alters them.
    EXPECT_EQ(node->getSkeletonBounds(), header);

    // A header without x and y: the box around the attachments (the arm bone's
    // 20 x 10 picture at (10, 0)).
    SkeletonAnimation* arm = SkeletonAnimation::createWithJsonFile("hero42.json", "hero42.atlas");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->getSkeletonBounds(), Rect(0, -5, 20, 10));
    arm->setPosition(-10, 5);
    arm->setRotation(90);
    // Turned clockwise, (x, y) goes to (y, -x), so the box (0, -5, 20, 10) spans -5 to 5 across
    // and -20 to 0 up. Moved by (-10, 5), it starts at (-15, -15) and is 10 x 20.
    const Rect turned = arm->getBoundingBox();
    EXPECT_NEAR(turned.getMinX(), -15.0f, 1e-4f);
    EXPECT_NEAR(turned.getMinY(), -15.0f, 1e-4f);
    EXPECT_NEAR(turned.size.width, 10.0f, 1e-4f);
    EXPECT_NEAR(turned.size.height, 20.0f, 1e-4f);
}

TEST_F(SkeletonAnimationTest, CompletionListenersHearEveryLoopOnTheNodeAndTheEntry)
{
    SkeletonAnimation* node = hero();
    std::vector<int> nodeLoops;
    std::vector<int> entryLoops;
    node->setCompleteListener([&](TrackEntry* e) {
        // Track time keeps growing over the loops, so dividing it by the animation's end and
        // cutting the fraction gives the number of loops done.
        nodeLoops.push_back(static_cast<int>(e->getTrackTime() / e->getAnimationEnd()));
    });
    TrackEntry* idle = node->setAnimation(0, "1", true);
    node->setTrackCompleteListener(idle, [&](TrackEntry* e) {
        entryLoops.push_back(static_cast<int>(e->getTrackTime() / e->getAnimationEnd()));
    });
    frames(150);
    EXPECT_EQ(nodeLoops, (std::vector<int>{1, 2}));
    EXPECT_EQ(entryLoops, (std::vector<int>{1, 2}));

    // The title character's touch reaction: "2" once, then "1" again from its listener.
    int started = 0;
    // Set after the first animation has started, so it counts the reaction and the return to "1":
    // two.
    node->setStartListener([&](TrackEntry*) { ++started; });
    TrackEntry* reaction = node->setAnimation(0, "2", false);
    // Starts a new animation from inside the completion of the one it replaces, so the track must
    // allow being changed during its own callback.
    node->setTrackCompleteListener(reaction, [&](TrackEntry*) { node->setAnimation(0, "1", true); });
    frames(95);
    ASSERT_TRUE(node->getCurrent(0));
    EXPECT_EQ(node->getCurrent(0)->getAnimationName(), "1");
    EXPECT_EQ(started, 2);

    // An unknown animation fails the strict handler and changes nothing.
    TrackEntry* current = node->getCurrent(0);
    EXPECT_EQ(node->setAnimation(0, "7", true), nullptr);
    EXPECT_EQ(missing, (std::vector<std::string>{"animation:7"}));
    // The same entry as before: the refused call has not restarted or replaced it.
    EXPECT_EQ(node->getCurrent(0), current);
    EXPECT_FALSE(node->setMix("1", "7", 0.1f));
    // A null entry, such as a failed setAnimation returns, has to be accepted; the test needs no
    // more than for the call to return.
    node->setTrackCompleteListener(nullptr, [](TrackEntry*) {});
}

TEST_F(SkeletonAnimationTest, ListenerMayRemoveItsNode)
{
    SkeletonAnimation* node = hero();
    int ended = 0;
    node->setEndListener([&](TrackEntry*) { ++ended; });
    node->setAnimation(0, "3", false);
    // Removes the node from its parent while the node's own update is still calling the listener,
    // so the update has to get to its end after this.
    node->setCompleteListener([node](TrackEntry*) { node->removeFromParent(); });
    frames(60);
    EXPECT_TRUE(scene->getChildren().empty());
    // Removal is not an end of the animation: the end listener stays silent.
    EXPECT_EQ(ended, 0);
}

TEST_F(SkeletonAnimationTest, SetupPoseAndSlotChangesShowAtOnce)
{
    SkeletonAnimation* node = hero();
    node->setAnimation(0, "3", false);
    // The second track plays over the first, so one moves the head while the other changes its
    // picture.
    node->setAnimation(1, "2", false);
    frames(15); // 0.25 s: the head has moved and blinks
    const Bone* head = node->getSkeleton().findBone("head");
    // The head sits at (70, 5) along the body, which the "aim" constraint turns
    // toward it: by atan(5 / 70) from straight up.
    const float aim = std::atan2(5.0f, 70.0f);
    // With the body upright from y 50, the head's 70 along it and 5 across give about 50 + 69.82 -
    // 0.36 = 119.47.
    EXPECT_NEAR(head->worldY, 50.0f + 70.0f * std::cos(aim) - 5.0f * std::sin(aim), 1e-3f);
    EXPECT_EQ(node->getSkeleton().findSlot("head")->attachment->name, "head-blink");
    // Without this the tracks would pose the skeleton again in the frames stepped at the end.
    node->clearTracks();
    node->setBonesToSetupPose();
    EXPECT_NEAR(head->worldY, 110.0f, 1e-3f);
    // Resetting the bones leaves the slots alone, so the blink picture stays until the slots are
    // reset too. No frame is stepped between these checks.
    EXPECT_EQ(node->getSkeleton().findSlot("head")->attachment->name, "head-blink");
    node->setSlotsToSetupPose();
    EXPECT_EQ(node->getSkeleton().findSlot("head")->attachment->name, "head");
    EXPECT_TRUE(node->setAttachment("head", "head-blink"));
    // Names that the skeleton does not have are answered with false, for attachments and skins
    // alike.
    EXPECT_FALSE(node->setAttachment("head", "hat"));
    EXPECT_FALSE(node->setSkin("winter"));
    // Resets bones and slots together, which also undoes the attachment set by hand above.
    node->setToSetupPose();
    EXPECT_EQ(node->getSkeleton().findSlot("head")->attachment->name, "head");
    frames(10);
    EXPECT_NEAR(head->worldY, 110.0f, 1e-3f); // nothing plays any more
    EXPECT_TRUE(node->findAnimation("4"));
    // Names are matched whole: "40" does not find "4".
    EXPECT_FALSE(node->findAnimation("40"));
}

} // namespace
