// The generated pack read back through the engine's own loaders, in strict mode: every
// sheet gives its frames with their sizes, every skeleton its animations with their
// lengths, every picture its size, every sound its length. What the game loads at run
// time must load here first.
#include "Manifest.h"
#include "support/TestDriver.h"

#include "engine/audio/AudioBackend.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/skeleton/SkeletalAnimation.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::TestDriver;

namespace {

assetgen::Manifest loadManifest()
{
    std::string error;
    auto manifest = assetgen::Manifest::load(ASSETGEN_MANIFEST, &error);
    EXPECT_TRUE(manifest) << error;
    return manifest ? *manifest : assetgen::Manifest();
}

class EngineLoadsPackTest : public ::testing::Test {
protected:
    TestDriver driver; // the generated pack, strict
    assetgen::Manifest manifest = loadManifest();
};

TEST_F(EngineLoadsPackTest, EverySheetGivesItsFramesAtTheirSizes)
{
    int frames = 0;
    for (const assetgen::AssetEntry& entry : manifest.entries()) {
        if (entry.kind != assetgen::AssetKind::Sheet) {
            continue;
        }
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        ASSERT_TRUE(cache->addSpriteFramesWithFile(entry.path)) << entry.path;
        for (const assetgen::FrameSpec& spec : entry.frames) {
            SpriteFrame* frame = cache->getSpriteFrameByName(spec.name);
            ASSERT_NE(frame, nullptr) << entry.path << " " << spec.name;
            EXPECT_EQ(frame->getOriginalSize(), Size(spec.width, spec.height))
                << entry.path << " " << spec.name;
            ++frames;
        }
        cache->removeSpriteFramesFromFile(entry.path);
    }
    EXPECT_GT(frames, 0);
}

TEST_F(EngineLoadsPackTest, EverySkeletonHoldsEachOfItsAnimationsAtItsLength)
{
    int animations = 0;
    for (const assetgen::AssetEntry& entry : manifest.entries()) {
        if (entry.kind != assetgen::AssetKind::Skeleton) {
            continue;
        }
        SkeletonAnimation* skeleton =
            SkeletonAnimation::createWithJsonFile(entry.path + ".json", entry.path + ".atlas", 1.0f);
        ASSERT_NE(skeleton, nullptr) << entry.path;
        for (const assetgen::AnimationSpec& spec : entry.animations) {
            const SkeletalAnimation* animation = skeleton->findAnimation(spec.name);
            ASSERT_NE(animation, nullptr) << entry.path << " " << spec.name;
            EXPECT_NEAR(animation->getDuration(), spec.seconds, 1e-3) << entry.path << " " << spec.name;
            ++animations;
        }
    }
    EXPECT_GT(animations, 0);
}

TEST_F(EngineLoadsPackTest, EveryPictureAndSoundHasItsSizeOrLength)
{
    for (const assetgen::AssetEntry& entry : manifest.entries()) {
        if (entry.kind == assetgen::AssetKind::Image) {
            Texture2D* texture = TextureCache::getInstance()->addImage(entry.path);
            ASSERT_NE(texture, nullptr) << entry.path;
            EXPECT_EQ(texture->getPixelsWide(), entry.width) << entry.path;
            EXPECT_EQ(texture->getPixelsHigh(), entry.height) << entry.path;
        } else if (entry.isSound()) {
            // The encoder's delay and padding make a decoded MP3 a little longer.
            EXPECT_NEAR(AudioBackend::get()->duration(entry.path), entry.seconds, 0.1) << entry.path;
        }
    }
    TextureCache::getInstance()->removeAllTextures();
}

} // namespace
