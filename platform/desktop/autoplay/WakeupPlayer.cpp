// The wake-up stage, played as a child would: each curtain pulled aside to the edge
// of the window, each window tapped open, the ringing clock tapped quiet once the
// room has come to rest, the pulsing bed tapped until it is made, and the character
// tickled by rubbing over the bed, a burst at a time, until the gauge is full.
//
// What the child looks at, each time the finger is free: the closed pictures still
// shown (a closed curtain, a window not yet faded out), the clock's skeleton and
// whether its animation loops (it rings), the bed picture shown and whether it
// pulses, and the gauge's fill. Pictures are known by their names in the stage's
// sheet, as a child knows a curtain by how it looks. It remembers only where the bed
// stood when it last looked, to see the room rising.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/runtime/Director.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cmath>
#include <iterator>

namespace desktop {
namespace {

// The closed curtains, left and right: pictures that cover the windows until they
// are pulled aside; a curtain that is pulled far enough is swapped for a gathered one.
const char* const kClosedCurtains[] = {"b_1.png", "b_3.png"};
// The closed windows, left and right: they fade out once tapped open.
const char* const kClosedWindows[] = {"a_1.png", "a_3.png"};
// The unmade bed, from the first picture (it pulses as a hint once the bed is to be
// made) to the last one before it is made; they all lie in one place.
const char* const kUnmadeBeds[] = {"e_1.png", "e_2.png", "e_3.png", "e_4.png"};
// The alarm clock is the skeleton made from this file; it rings while its animation
// loops.
const char* const kClockSkeleton = "hobby_wake_c.json";
// How deep the stage's pictures lie: in the room, itself in the stage.
constexpr int kRoomDepth = 2;
// The gauge's bar lies in the gauge's frame, in the gauge, in the room.
constexpr int kGaugeDepth = 4;

// A curtain is gripped near its inner edge (this share of its width from the outer
// edge) and pulled past its outer edge by this much: a child pulls it all the way
// aside, which is more than the stage needs to gather it.
constexpr float kCurtainGrip = 0.8f;
constexpr float kCurtainPullPast = 60.0f;
// The pull, in moves of a few frames each: about a third of a second.
constexpr int kCurtainMoves = 10;
constexpr uint64_t kCurtainMoveFrames = 2;

// The gauge's bar at this percentage is full: the character is awake.
constexpr float kGaugeFull = 100.0f;
// The rub over the bed, where the character lies: back and forth across the middle
// of the unmade bed's place (the made bed lies aside), reaching this share of its
// half width either side, a move a frame, in bursts of this many moves; then the
// child lifts the finger and looks at the gauge.
constexpr float kRubReach = 0.8f;
constexpr int kRubStrokeMoves = 8;
constexpr int kRubBurstMoves = 64;

// A child first looks at the room a moment before reaching for a curtain.
constexpr double kFirstLook = 0.5;
// The moment a child looks between gestures; after a tap it also covers the window's
// short opening (0.2 s), so that the next look sees it open.
constexpr double kLook = 0.4;

engine::Vec2 middleOfScreen()
{
    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    return engine::Vec2(screen.width / 2, screen.height / 2);
}

class WakeupPlayer : public Player {
public:
    bool play(engine::Node* stage, double elapsed, Finger& finger) override
    {
        if (elapsed < kFirstLook) {
            return true;
        }
        // The room rises into view after the windows open, the bed with it; a child
        // waits for it to stop before tapping what is in it.
        engine::Sprite* firstBed = look::findFrame(stage, kUnmadeBeds[0], kRoomDepth);
        if (!firstBed) {
            return true;
        }
        const engine::Vec2 bedAt = look::onScreen(firstBed->getParent(), firstBed->getPosition());
        const bool roomStill = _bedSeen && bedAt == _bedAt;
        _bedAt = bedAt;
        _bedSeen = true;

        for (const char* name : kClosedCurtains) {
            engine::Sprite* curtain = look::findFrame(stage, name, kRoomDepth);
            if (curtain && look::isShown(curtain)) {
                pullAside(curtain, finger);
                return true;
            }
        }
        for (const char* name : kClosedWindows) {
            engine::Sprite* window = look::findFrame(stage, name, kRoomDepth);
            if (window && look::isShown(window) && window->getDisplayedOpacity() > 0) {
                tapThenLook(look::screenCentre(window), finger);
                return true;
            }
        }
        if (!roomStill) {
            return true;
        }
        if (engine::Node* clock = ringingClock(stage)) {
            const engine::Rect box = clock->getBoundingBox();
            tapThenLook(look::onScreen(clock->getParent(), engine::Vec2(box.getMidX(), box.getMidY())),
                        finger);
            return true;
        }
        if (engine::Sprite* bed = bedToMake(stage, firstBed)) {
            tapThenLook(look::screenCentre(bed), finger);
            return true;
        }
        auto* gauge = static_cast<engine::ProgressTimer*>(look::findNode(
            stage, [](engine::Node* node) { return dynamic_cast<engine::ProgressTimer*>(node) != nullptr; },
            kGaugeDepth));
        const bool gaugeFull = gauge && gauge->getPercentage() >= kGaugeFull;
        if (gauge && look::isShown(gauge) && !gaugeFull) {
            rub(firstBed, finger);
            return true;
        }
        // Between steps (the clock not yet ringing, the bed not yet pulsing) the child
        // waits; once the gauge is full there is nothing left to do here.
        return !gaugeFull;
    }

private:
    static void tapThenLook(engine::Vec2 at, Finger& finger)
    {
        finger.tap(at);
        finger.restFor(Finger::frames(kLook));
    }

    // Gripped near the inner edge and pulled out past the outer edge, the one away
    // from the middle of the screen.
    static void pullAside(engine::Sprite* curtain, Finger& finger)
    {
        const engine::Size size = curtain->getContentSize();
        const engine::Vec2 leftEdge = look::onScreen(curtain, engine::Vec2(0, size.height / 2));
        const engine::Vec2 rightEdge = look::onScreen(curtain, engine::Vec2(size.width, size.height / 2));
        const float middle = middleOfScreen().x;
        const bool outerIsLeft = std::fabs(leftEdge.x - middle) > std::fabs(rightEdge.x - middle);
        const engine::Vec2 outer = outerIsLeft ? leftEdge : rightEdge;
        const engine::Vec2 inner = outerIsLeft ? rightEdge : leftEdge;
        const engine::Vec2 from = outer + (inner - outer) * kCurtainGrip;
        const engine::Vec2 to = outer + engine::Vec2(outerIsLeft ? -kCurtainPullPast : kCurtainPullPast, 0);
        const uint64_t end = finger.drag(from, to, kCurtainMoves, kCurtainMoveFrames);
        finger.restFor(end + Finger::frames(kLook));
    }

    static engine::Node* ringingClock(engine::Node* stage)
    {
        engine::SkeletonAnimation* clock = look::findSkeleton(stage, kClockSkeleton, kRoomDepth);
        if (!clock || !look::isShown(clock)) {
            return nullptr;
        }
        const engine::TrackEntry* ringing = clock->getCurrent(0);
        return ringing && ringing->getLoop() ? clock : nullptr;
    }

    // The unmade bed to tap: the first picture once it pulses, or a later one that shows.
    static engine::Sprite* bedToMake(engine::Node* stage, engine::Sprite* first)
    {
        if (look::isShown(first)) {
            return first->getNumberOfRunningActions() > 0 ? first : nullptr;
        }
        for (size_t i = 1; i < std::size(kUnmadeBeds); ++i) {
            engine::Sprite* bed = look::findFrame(stage, kUnmadeBeds[i], kRoomDepth);
            if (bed && look::isShown(bed)) {
                return bed;
            }
        }
        return nullptr;
    }

    // Put down in the middle of the bed and rubbed side to side across it.
    static void rub(engine::Sprite* bed, Finger& finger)
    {
        const engine::Size size = bed->getContentSize();
        const float reach = size.width / 2 * kRubReach;
        const engine::Vec2 centre(size.width / 2, size.height / 2);
        std::vector<engine::Vec2> path{look::onScreen(bed, centre)};
        for (int i = 1; i <= kRubBurstMoves; ++i) {
            // A triangle wave from the middle: out to one side, across to the other and back.
            const int phase = (i + kRubStrokeMoves / 2) % (2 * kRubStrokeMoves);
            const float across =
                static_cast<float>(phase <= kRubStrokeMoves ? phase : 2 * kRubStrokeMoves - phase) /
                static_cast<float>(kRubStrokeMoves);
            path.push_back(look::onScreen(bed, centre + engine::Vec2(reach * (2 * across - 1), 0)));
        }
        finger.restFor(finger.trace(path) + Finger::frames(kLook));
    }

    engine::Vec2 _bedAt;
    bool _bedSeen = false;
};

} // namespace

std::unique_ptr<Player> makeWakeupPlayer()
{
    return std::make_unique<WakeupPlayer>();
}

} // namespace desktop
