/*
 * Keeps animations by name and owns one reference per entry until it is replaced or removed.
 */
#include "engine/actions/AnimationCache.h"

#include "engine/actions/Animation.h"
#include "engine/base/Log.h"

namespace engine {

AnimationCache* AnimationCache::getInstance()
{
    static AnimationCache* instance = new AnimationCache();
    return instance;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name)
{
    if (!animation) {
        return;
    }
    // Retained before the old entry is released, so adding the same animation again under its name
    // keeps it alive.
    animation->retain();
    auto it = _animations.find(name);
    if (it != _animations.end()) {
        it->second->release();
        it->second = animation;
    } else {
        _animations.emplace(name, animation);
    }
}

// The pointer is borrowed: a caller that needs it after the entry goes must retain it.
Animation* AnimationCache::getAnimation(const std::string& name) const
{
    auto it = _animations.find(name);
    if (it == _animations.end()) {
        reportMissingAsset("animation", name);
        return nullptr;
    }
    return it->second;
}

void AnimationCache::removeAnimation(const std::string& name)
{
    auto it = _animations.find(name);
    if (it != _animations.end()) {
        Animation* animation = it->second;
        _animations.erase(it);
        animation->release();
    }
}

void AnimationCache::removeAllAnimations()
{
    std::unordered_map<std::string, Animation*> animations;
    // The map is emptied before the releases, so a destructor that uses the cache cannot disturb
    // this loop.
    animations.swap(_animations);
    for (auto& entry : animations) {
        entry.second->release();
    }
}

} // namespace engine
