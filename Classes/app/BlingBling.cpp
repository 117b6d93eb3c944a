/*
 * Builds all its stars at once during init and leaves the rest to actions: each star gets its own
 * sequence that waits, animates and removes it. The area's size decides how many stars there are,
 * and the C generator decides where they sit or fly. The sound is a separate action on the node
 * itself, held back by the same delay as the stars.
 */
#include "app/BlingBling.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Random.h"
#include "engine/scene/Sprite.h"

#include <array>
#include <cstdlib>
#include <utility>

using namespace engine;

namespace {

const char* const kTwinkleImage = "twinkle.png";
const char* const kTwinkleSound = "sound/twinkle.mp3";
const char* const kBurstImage = "blingbling.png";
const char* const kBurstSound = "sound/ui_base_4.mp3";

// Twinkle stars sit on a grid of this many steps of 5 % of the area on each axis.
constexpr int kGridSteps = 21;
constexpr float kTwinkleFadeInStep = 0.025f;
constexpr float kTwinkleFadeOut = 0.3f;
// Burst stars travel this many points per second.
constexpr float kBurstSpeed = 200.0f;
constexpr float kBurstTurn = 180.0f;

// About one over the square root of two, which gives the diagonals the same unit length as the
// four axis directions.
constexpr float kDiagonal = 0.7071f;
const std::array<Vec2, 8> kBurstDirections = {
    Vec2(-1, 0),
    Vec2(1, 0),
    Vec2(0, 1),
    Vec2(0, -1),
    Vec2(kDiagonal, kDiagonal),
    Vec2(kDiagonal, -kDiagonal),
    Vec2(-kDiagonal, kDiagonal),
    Vec2(-kDiagonal, -kDiagonal),
};

// Drawn from the C generator so that a fixed seed replays the same burst.
template <typename T, size_t N> void shuffle(std::array<T, N>& items)
{
    // A Fisher-Yates shuffle: each item from the last down to the second is swapped with one at or
    // before its own place.
    for (size_t i = N - 1; i > 0; --i) {
        std::swap(items[i], items[static_cast<size_t>(rand()) % (i + 1)]);
    }
}

// -0.1, 0 or 0.1 from a random number.
float jitter(int r)
{
    // For example 5 % 3 is 2, less 1 is 1, giving 0.1. The argument must not be negative, as the
    // remainder would then be too; rand() meets this.
    return static_cast<float>(r % 3 - 1) / 10.0f;
}

} // namespace

BlingBling* BlingBling::create(const Size& area, int kind, float scale, float delay, bool withSound)
{
    auto* node = new BlingBling();
    if (node->initWithBling(area, kind, scale, delay, withSound)) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

bool BlingBling::initWithBling(const Size& area, int kind, float scale, float delay, bool withSound)
{
    if (!Node::init()) {
        return false;
    }
    // This reseeds the process-wide C generator, so other users of rand() are affected as well.
    srand(randomSeed());
    setContentSize(area);

    const char* sound = kind == kTwinkle ? kTwinkleSound : kind == kBurst ? kBurstSound : nullptr;
    if (sound && withSound) {
        const std::string path = sound;
        runAction(
            Sequence::create(DelayTime::create(delay), CallFunc::create([this, path] { playSnd(path); })));
    }
    if (kind == kTwinkle) {
        twinkle(scale, delay);
    } else if (kind == kBurst) {
        burst(delay);
    }
    return true;
}

void BlingBling::twinkle(float scale, float delay)
{
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    // An area of 200 by 100 gives (2 + 1) * (4 + 1) = 15 stars; even a tiny area gets one.
    const int n = (static_cast<int>(h / 50) + 1) * (static_cast<int>(w / 50) + 1);
    // Steps are cut to whole points: a width of 200 gives steps of 10 and positions from 0 to 200,
    // while a width under 20 gives step 0 and puts every star at x = 0.
    const int stepX = static_cast<int>(w * 0.05f);
    const int stepY = static_cast<int>(h * 0.05f);
    for (int i = 0; i < n; ++i) {
        const int r1 = rand();
        const int r2 = rand();
        Sprite* star = Sprite::create(kTwinkleImage);
        if (!star) {
            continue;
        }
        star->setPosition(
            Vec2(static_cast<float>(r1 % kGridSteps * stepX), static_cast<float>(r2 % kGridSteps * stepY)));
        // The scale argument affects only the random part: with 1 the stars range from 0.3 to 0.7,
        // with 2 from 0.3 to 1.1.
        star->setScale(static_cast<float>(rand() % 5) * 0.1f * scale + 0.3f);
        star->setOpacity(0);
        addChild(star);
        // All stars start together after the delay, but star i takes i * 0.025 s to appear, so
        // they peak one after another; star 10 needs 0.25 s.
        star->runAction(Sequence::create(DelayTime::create(delay), FadeIn::create(i * kTwinkleFadeInStep),
                                         FadeOut::create(kTwinkleFadeOut), RemoveSelf::create()));
        sparkles.emplace_back(star);
    }
}

void BlingBling::burst(float delay)
{
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    std::array<Vec2, 8> directions = kBurstDirections;
    shuffle(directions);
    // An area of 200 by 100 gives (1 + 2) * (2 + 2) = 12 stars. The shuffled directions are used
    // in turn, so the first four of them get a second star.
    const int n = (static_cast<int>(h / 70) + 2) * (static_cast<int>(w / 70) + 2);
    for (int i = 0; i < n; ++i) {
        const int r1 = rand();
        const int r2 = rand();
        const int r3 = rand();
        const Vec2& direction = directions[static_cast<size_t>(i) % directions.size()];
        // The offset spans the full width or height although the star starts at the centre, so it
        // ends outside the area: straight right in a width of 200 is 200 points, 100 past the
        // edge.
        const Vec2 offset((direction.x + jitter(r2)) * w, (direction.y + jitter(r3)) * h);
        Sprite* star = Sprite::create(kBurstImage);
        if (!star) {
            continue;
        }
        star->setPosition(Vec2(w / 2, h / 2));
        star->setScale(jitter(r1) + 0.5f);
        addChild(star);
        // Time follows distance to keep the speed equal for all stars; 200 points take 1 s.
        const float travel = offset.length() / kBurstSpeed;
        const float wait = static_cast<float>(rand() % 3) / 10.0f;
        const float turn = rand() % 2 == 0 ? kBurstTurn : -kBurstTurn;
        star->runAction(
            Sequence::create(DelayTime::create(delay), DelayTime::create(wait),
                             Spawn::create(MoveBy::create(travel, offset), RotateBy::create(travel, turn)),
                             FadeOut::create(0), RemoveSelf::create()));
        sparkles.emplace_back(star);
    }
}

void BlingBling::playSnd(const std::string& path)
{
    // Read when the sound is due, not when the node is made, so switching sound off during the
    // delay silences it.
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(path, false, 1.0f);
    }
}
