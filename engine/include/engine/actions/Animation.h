// Frame animation: an Animation is a shared definition (sprite frames, each shown
// for a number of delay units, the seconds per unit, how often it loops, whether
// the original picture comes back afterwards); Animate is the action that plays
// one on a sprite. An animation retains its frames, a frame its sprite frame.
// Main thread only.
#pragma once

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"

#include <string>
#include <vector>

namespace engine {

class Node;
class Sprite;
class SpriteFrame;

class AnimationFrame : public Ref {
public:
    // Null without a sprite frame; negative delay units count as 0.
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits);
    bool init(SpriteFrame* spriteFrame, float delayUnits);

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    float getDelayUnits() const { return _delayUnits; }

    AnimationFrame() = default;

protected:
    ~AnimationFrame() override;

    SpriteFrame* _spriteFrame = nullptr; // retained
    float _delayUnits = 0.0f;
};

class Animation : public Ref {
public:
    static Animation* create();
    // Each frame one delay unit long; null entries are skipped.
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit = 0.0f, unsigned int loops = 1);
    static Animation* create(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops = 1);
    bool init() { return true; }
    bool init(const std::vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops);

    void addFrame(AnimationFrame* frame);
    // Appends a frame of one delay unit.
    void addSpriteFrame(SpriteFrame* frame);
    // Appends the whole picture of an image file; a missing file is reported and adds nothing.
    void addSpriteFrameWithFile(const std::string& file);

    const std::vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    // Negative values count as 0.
    void setDelayPerUnit(float seconds);
    float getDelayPerUnit() const { return _delayPerUnit; }
    // Seconds of one loop.
    float getDuration() const { return _totalDelayUnits * _delayPerUnit; }
    // 0 plays once, like 1.
    void setLoops(unsigned int loops) { _loops = loops; }
    unsigned int getLoops() const { return _loops; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }

    Animation() = default;

protected:
    ~Animation() override;

    std::vector<AnimationFrame*> _frames; // retained
    float _totalDelayUnits = 0.0f;
    float _delayPerUnit = 0.0f;
    unsigned int _loops = 1;
    bool _restoreOriginalFrame = false;
};

// Shows the animation's frames on a sprite in time: a frame appears at its start
// time and the last one is showing at the end. Lasts the loop time times the loops.
// A target that is not a sprite is left alone (one log line). When the animation
// asks for it, the sprite's picture from before the start comes back when the
// action stops, whether it finished or was stopped.
class Animate : public ActionInterval {
public:
    // Null without an animation.
    static Animate* create(Animation* animation);
    bool init(Animation* animation);
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    Animation* getAnimation() const { return _animation; }
    // The index of the frame shown last, or -1 before the first.
    int getCurrentFrameIndex() const { return _currentFrame; }

    Animate() = default;

protected:
    ~Animate() override;

    Animation* _animation = nullptr;       // retained
    std::vector<float> _splitTimes;        // start of each frame within a loop, in seconds
    Sprite* _sprite = nullptr;             // not owned: the target while running
    SpriteFrame* _originalFrame = nullptr; // retained while running, when it is to come back
    size_t _nextFrame = 0;
    int _currentFrame = -1;
    unsigned int _executedLoops = 0;
};

} // namespace engine
