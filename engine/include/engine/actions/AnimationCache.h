// The process-wide store of named frame animations. The cache retains what it
// holds; a missing name is reported as a missing asset and gives null. Main thread only.
#pragma once

#include <string>
#include <unordered_map>

namespace engine {

class Animation;

class AnimationCache {
public:
    static AnimationCache* getInstance();

    // Stores `animation` under `name`, replacing one of that name.
    void addAnimation(Animation* animation, const std::string& name);
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAllAnimations();
    size_t getAnimationCount() const { return _animations.size(); }

private:
    AnimationCache() = default;
    std::unordered_map<std::string, Animation*> _animations; // retained
};

} // namespace engine
