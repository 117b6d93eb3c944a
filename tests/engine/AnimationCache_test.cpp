/*
 * Checks that the shared animation cache holds a reference to what it stores, releases it on
 * replacement, and reports names it cannot find.
 */
#include "engine/actions/AnimationCache.h"

#include "engine/actions/Animation.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Animation;
using engine::AnimationCache;

TEST(AnimationCacheTest, StoresByNameAndReportsMissingNames)
{
    std::vector<std::string> missing;
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    AnimationCache* cache = AnimationCache::getInstance();
    // The cache is one instance for the whole process, so entries from elsewhere are cleared
    // first.
    cache->removeAllAnimations();

    Animation* walk = Animation::create();
    cache->addAnimation(walk, "walk");
    EXPECT_EQ(cache->getAnimation("walk"), walk);
    EXPECT_EQ(walk->getReferenceCount(), 2u); // the creator's and the cache's

    Animation* replacement = Animation::create();
    // Storing under a used name drops the cache's reference to the old animation: its count falls
    // from 2 to 1.
    cache->addAnimation(replacement, "walk");
    EXPECT_EQ(cache->getAnimation("walk"), replacement);
    EXPECT_EQ(walk->getReferenceCount(), 1u);

    cache->removeAnimation("walk");
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);
    EXPECT_EQ(cache->getAnimation("run"), nullptr);
    EXPECT_EQ(missing, (std::vector<std::string>{"animation:walk", "animation:run"}));
    // The handler writes to a local vector and must not outlive it.
    engine::setMissingAssetHandler(nullptr);
}
