// The tooth-brushing stage, played as a child would: the character tapped until the
// toothpaste is on the brush, the toothbrush rubbed over the character until the gauge
// is full, then the cup carried to the character's mouth and held there until the foam
// has gone. Which of these it is comes from what the stage shows: the scene in view,
// the character's squeeze playing or done, the toothbrush shown or put away, the
// gauge's fill and the foam's fading.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cmath>

namespace desktop {
namespace {

// The stage's two scenes are layers side by side, told apart by their backgrounds; the
// second slides in from the right once the toothpaste is on. A scene is in view when
// its left edge is this close to the screen's.
const char* const kFirstBackground = "01_back.jpg";
const char* const kSecondBackground = "02_back.jpg";
constexpr float kInView = 0.5f;

// Toothpaste: the character is tapped where it stands, one squeeze a tap. The child
// watches a squeeze play out and looks a moment before the next tap; a tap that set
// nothing going (too early, or too soon after the last) is tried again a while later.
// The squeeze of this name is the last: after it the view slides on by itself.
const char* const kLastSqueeze = "3";
constexpr double kSqueezeLook = 0.3;
constexpr double kTapRetry = 0.5;

// Brushing: the toothbrush (a picture of the stage's item sheet) is rubbed to and fro
// over the character, who stands behind it at this depth, in strokes of a move a frame,
// staying well within the brush's reach of the character; after each stroke the child
// lifts the brush and looks at the gauge, full at 100.
const char* const kToothbrushFrame = "02_b_2.png";
constexpr int kCharacterZ = 1;
constexpr int kRubMoves = 60;
constexpr uint64_t kRubMoveFrames = 1;
constexpr float kRubHalfWidth = 50.0f;
constexpr float kRubStep = 12.5f;
// Each pass across is a little above or below the last, as a hand wanders.
constexpr float kRubWander = 8.0f;
constexpr double kRubPause = 0.3;
constexpr float kGaugeFull = 100.0f;

// Rinsing: the foam picture fades while the cup is at the mouth. The cup (a picture of
// the item sheet) is picked up, carried to the character in a few moves and held still
// there a while; then it is put back and the child looks whether any foam is left.
const char* const kFoamPicture = "02_b_1.png";
const char* const kCupFrame = "02_c_1.png";
constexpr int kCarryMoves = 4;
constexpr uint64_t kCarryMoveFrames = 3;
constexpr double kRinseHold = 1.5;
constexpr double kRinsePause = 0.4;

// A to-and-fro along a line `halfWidth` either side of 0, `distance` along the way.
float toAndFro(float distance, float halfWidth)
{
    const float lap = 4.0f * halfWidth;
    const float at = std::fmod(distance + halfWidth, lap);
    return at < 2.0f * halfWidth ? at - halfWidth : 3.0f * halfWidth - at;
}

class BrushingPlayer : public Player {
public:
    bool play(engine::Node* stage, double, Finger& finger) override
    {
        engine::Node* first = nullptr;
        engine::Node* second = nullptr;
        for (engine::Node* child : stage->getChildren()) {
            if (look::findPicture(child, kFirstBackground, 1)) {
                first = child;
            } else if (look::findPicture(child, kSecondBackground, 1)) {
                second = child;
            }
        }
        if (first && inView(first)) {
            squeeze(first, finger);
        } else if (second && inView(second)) {
            brushOrRinse(second, finger);
        }
        // Otherwise the view is sliding: the child waits for it to settle.
        return true;
    }

private:
    static bool inView(const engine::Node* scene)
    {
        return look::isShown(scene) && std::fabs(look::onScreen(scene, engine::Vec2::ZERO).x) <= kInView;
    }

    static void squeeze(engine::Node* scene, Finger& finger)
    {
        auto* character =
            dynamic_cast<engine::SkeletonAnimation*>(look::findClass(scene, "engine::SkeletonAnimation", 1));
        if (!character || !look::isShown(character)) {
            return;
        }
        const engine::TrackEntry* squeezing = character->getCurrent(0);
        if (squeezing && (!squeezing->isComplete() || squeezing->getAnimationName() == kLastSqueeze)) {
            return;
        }
        const double look = squeezing ? kSqueezeLook : 0.0;
        finger.tap(look::placeOf(character), look);
        finger.restFor(Finger::frames(look + kTapRetry));
    }

    static void brushOrRinse(engine::Node* scene, Finger& finger)
    {
        engine::Node* character = look::findNode(
            scene,
            [scene](engine::Node* node) {
                return node != scene && node->getLocalZOrder() == kCharacterZ &&
                       look::className(node) == "engine::SkeletonAnimation";
            },
            1);
        if (!character) {
            return;
        }
        engine::Node* toothbrush = look::findFrame(scene, kToothbrushFrame, 1);
        if (toothbrush && look::isShown(toothbrush)) {
            const auto* gauge =
                dynamic_cast<engine::ProgressTimer*>(look::findClass(scene, "engine::ProgressTimer", 3));
            // A full gauge: the brushing is over and the toothbrush about to go. Without
            // a gauge to read the child rubs on until the toothbrush is put away.
            if (!gauge || gauge->getPercentage() < kGaugeFull) {
                rub(look::placeOf(character), finger);
            }
            return;
        }
        engine::Node* foam = look::findPicture(scene, kFoamPicture, 1);
        engine::Node* cup = look::findFrame(scene, kCupFrame, 1);
        if (foam && foam->getOpacity() > 0 && cup && look::isShown(cup)) {
            rinse(look::screenCentre(cup), look::placeOf(character), finger);
        }
    }

    static void rub(engine::Vec2 mouth, Finger& finger)
    {
        std::vector<engine::Vec2> path{mouth};
        for (int i = 1; i <= kRubMoves; ++i) {
            const float along = kRubStep * static_cast<float>(i);
            const bool above = static_cast<int>(along / (2.0f * kRubHalfWidth)) % 2 == 0;
            path.push_back(mouth +
                           engine::Vec2(toAndFro(along, kRubHalfWidth), above ? kRubWander : -kRubWander));
        }
        finger.restFor(finger.trace(path, kRubMoveFrames) + Finger::frames(kRubPause));
    }

    static void rinse(engine::Vec2 cup, engine::Vec2 mouth, Finger& finger)
    {
        finger.touch(Finger::Type::TouchBegan, cup);
        for (int i = 1; i <= kCarryMoves; ++i) {
            finger.touch(Finger::Type::TouchMoved,
                         cup + (mouth - cup) * (static_cast<float>(i) / static_cast<float>(kCarryMoves)),
                         kCarryMoveFrames * static_cast<uint64_t>(i));
        }
        const uint64_t end =
            kCarryMoveFrames * static_cast<uint64_t>(kCarryMoves) + Finger::frames(kRinseHold);
        finger.touch(Finger::Type::TouchEnded, mouth, end);
        finger.restFor(end + Finger::frames(kRinsePause));
    }
};

} // namespace

std::unique_ptr<Player> makeBrushingPlayer()
{
    return std::make_unique<BrushingPlayer>();
}

} // namespace desktop
