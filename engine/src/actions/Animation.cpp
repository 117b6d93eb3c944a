/*
 * Plays frame animations on a sprite. An animation holds retained frames, each with a delay
 * counted in units, and the seconds one unit lasts. The action built on it works out each frame's
 * start time once, in init, and update then shows the latest frame whose start has been reached.
 * startWithTarget must run before update, as it finds the sprite and resets the playback position,
 * and stop puts back the sprite's earlier frame if the animation asks for that.
 */
#include "engine/actions/Animation.h"

#include "engine/base/Log.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/TextureCache.h"
#include "engine/scene/Sprite.h"

#include <algorithm>

namespace engine {
namespace {

// Frame starts that coincide with a frame tick must not slip a tick through float rounding.
constexpr float kStartSlackSeconds = 1e-5f;

// The new value is retained before the old one is released, so assigning the object a slot already
// holds cannot drop its last reference. A null value just empties the slot.
template <typename T> void assignRetained(T*& slot, T* value)
{
    if (value) {
        value->retain();
    }
    if (slot) {
        slot->release();
    }
    slot = value;
}

} // namespace

// --- AnimationFrame -------------------------------------------------------------

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits)
{
    return createAutoreleased<AnimationFrame>(spriteFrame, delayUnits);
}

bool AnimationFrame::init(SpriteFrame* spriteFrame, float delayUnits)
{
    if (!spriteFrame) {
        return false;
    }
    assignRetained(_spriteFrame, spriteFrame);
    _delayUnits = delayUnits > 0.0f ? delayUnits : 0.0f; // also turns NaN into 0
    return true;
}

AnimationFrame::~AnimationFrame()
{
    assignRetained(_spriteFrame, static_cast<SpriteFrame*>(nullptr));
}

// --- Animation ------------------------------------------------------------------

Animation* Animation::create()
{
    return createAutoreleased<Animation>();
}

// Every frame gets a delay of one unit, so delayPerUnit is the seconds each frame stays up. Null
// frames are skipped.
Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops)
{
    Animation* animation = create();
    for (SpriteFrame* frame : frames) {
        animation->addSpriteFrame(frame);
    }
    animation->setDelayPerUnit(delayPerUnit);
    animation->setLoops(loops);
    return animation;
}

Animation* Animation::create(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops)
{
    return createAutoreleased<Animation>(frames, delayPerUnit, loops);
}

bool Animation::init(const std::vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    for (AnimationFrame* frame : frames) {
        addFrame(frame);
    }
    setDelayPerUnit(delayPerUnit);
    _loops = loops;
    return true;
}

Animation::~Animation()
{
    for (AnimationFrame* frame : _frames) {
        frame->release();
    }
}

// The list and the running total of units must change together. A frame added twice is retained
// twice, which matches the one release per entry in the destructor.
void Animation::addFrame(AnimationFrame* frame)
{
    if (!frame) {
        return;
    }
    frame->retain();
    _frames.push_back(frame);
    _totalDelayUnits += frame->getDelayUnits();
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    if (frame) {
        addFrame(AnimationFrame::create(frame, 1.0f));
    }
}

// The whole texture becomes one frame of one unit. If no texture comes back, the animation stays
// as it was.
void Animation::addSpriteFrameWithFile(const std::string& file)
{
    if (Texture2D* texture = TextureCache::getInstance()->addImage(file)) {
        addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize())));
    }
}

// Negative and NaN values become 0, so start times never run backwards.
void Animation::setDelayPerUnit(float seconds)
{
    _delayPerUnit = seconds > 0.0f ? seconds : 0.0f;
}

// --- Animate --------------------------------------------------------------------

Animate* Animate::create(Animation* animation)
{
    return createAutoreleased<Animate>(animation);
}

// Frames with delays of 1, 2 and 1 units at 0.1 seconds per unit start at 0, 0.1 and 0.3 seconds.
// The list is computed here once, so frames added to the animation later have no start time in
// this action.
bool Animate::init(Animation* animation)
{
    if (!animation) {
        return false;
    }
    assignRetained(_animation, animation);
    // Looping zero times would show nothing at all; it plays once.
    const unsigned int loops = std::max(1u, animation->getLoops());
    initWithDuration(animation->getDuration() * static_cast<float>(loops));
    _splitTimes.clear();
    _splitTimes.reserve(animation->getFrames().size());
    float units = 0.0f;
    for (const AnimationFrame* frame : animation->getFrames()) {
        // A frame starts after the delays of those before it, so its own delay is added
        // afterwards.
        _splitTimes.push_back(units * animation->getDelayPerUnit());
        units += frame->getDelayUnits();
    }
    return true;
}

Animate::~Animate()
{
    assignRetained(_originalFrame, static_cast<SpriteFrame*>(nullptr));
    assignRetained(_animation, static_cast<Animation*>(nullptr));
}

// The copy shares the same Animation and carries over no playback state.
Animate* Animate::clone() const
{
    return Animate::create(_animation);
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _sprite = dynamic_cast<Sprite*>(target);
    if (target && !_sprite) {
        log("Animate: the target is not a sprite; the animation shows nothing");
    }
    _nextFrame = 0;
    _currentFrame = -1;
    _executedLoops = 0;
    // Held with a reference of its own, so the frame lives until stop whatever the sprite shows
    // meanwhile.
    assignRetained(_originalFrame,
                   _sprite && _animation->getRestoreOriginalFrame() ? _sprite->getSpriteFrame() : nullptr);
}

void Animate::stop()
{
    if (_sprite && _originalFrame) {
        _sprite->setSpriteFrame(_originalFrame);
    }
    assignRetained(_originalFrame, static_cast<SpriteFrame*>(nullptr));
    _sprite = nullptr;
    ActionInterval::stop();
}

// t covers all loops together. With two loops of 0.4 seconds and starts at 0, 0.1 and 0.3, t =
// 0.75 scales to 1.5: loop 1, halfway, 0.2 seconds in, so the second frame shows. Within a loop
// the search only moves forward; a smaller t leaves the sprite as it is.
void Animate::update(float t)
{
    if (!_sprite || _splitTimes.empty()) {
        return;
    }
    const unsigned int loops = std::max(1u, _animation->getLoops());
    // For t at or past 1 these values stand: the end of the last loop, not the start of another.
    unsigned int loop = loops - 1;
    float fraction = 1.0f;
    if (t < 1.0f) {
        const float scaled = std::max(t, 0.0f) * static_cast<float>(loops);
        // Rounding can lift a t just below 1 to the full loop count, hence the cap.
        loop = std::min(static_cast<unsigned int>(scaled), loops - 1);
        fraction = scaled - static_cast<float>(loop);
    }
    if (loop != _executedLoops) {
        _executedLoops = loop;
        _nextFrame = 0;
    }
    const float seconds = fraction * _animation->getDuration() + kStartSlackSeconds;
    // After a long step the search passes several starts at once, and the frames in between are
    // not shown.
    size_t show = _nextFrame;
    while (show < _splitTimes.size() && _splitTimes[show] <= seconds) {
        ++show;
    }
    // At the end of a loop the last frame shows even if it has no time of its own.
    if (fraction >= 1.0f) {
        show = _splitTimes.size();
    }
    // No new start was reached. Past this point show is at least 1, so show - 1 is a valid index.
    if (show == _nextFrame) {
        return;
    }
    _nextFrame = show;
    _currentFrame = static_cast<int>(show - 1);
    _sprite->setSpriteFrame(_animation->getFrames()[show - 1]->getSpriteFrame());
}

} // namespace engine
