// The toilet stage, played as a child would, from what its three panels show: the
// character carried onto the toilet, a finger held on it until the gauge is full,
// the picture that rises from below touched once, the paper pulled from the roll to
// the character, and the flush lever turned down. Between gestures the child looks
// a moment; a gesture that did not take is tried again, since the panel still shows
// the same step.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cmath>

namespace desktop {
namespace {

// The panels are told apart by their backgrounds.
const char* const kPanel1Background = "1_bg.jpg";
const char* const kPanel2Background = "2_bg.jpg";
const char* const kPanel3Background = "3_bg.jpg";
// The skeletons, by the file they were made from: the character the child carries,
// the one sitting on the toilet while the finger holds, the one wiping with the
// paper, the water of the flush and the picture of panel 3.
const char* const kCarriedFile = "1_a.json";
const char* const kHoldingFile = "1_b.json";
const char* const kWipingFile = "1_c.json";
const char* const kFlushFile = "2_a.json";
const char* const kRisenFile = "habit_poo_3_a.json";
// A skeleton's idle loop: the flush and panel 3 show it until they have been played.
const char* const kIdleAnimation = "1";
// The roll and the lever are pictures of their own.
const char* const kRollPicture = "1_e_1.png";
const char* const kLeverPicture = "2_c_1.png";
// The arrow pointing at the roll stands above the rest of panel 1, and shows only
// while the paper is wanted.
constexpr int kArrowZ = 5;

// The stage takes the character 90 below where it then sits, and the paper 80 below
// that: the finger lets go there.
constexpr float kCarryBelowSeat = 90.0f;
constexpr float kPaperBelowCarry = 80.0f;
// A carry: a few moves of a few frames, a third of a second or so.
constexpr int kCarryMoves = 4;
constexpr uint64_t kCarryMoveFrames = 4;
// The gauge takes five unbroken seconds to fill. A held finger it has not answered
// for a while was not taken (or no longer is) and is lifted to try again; without a
// gauge to watch, the finger lifts after more than the five seconds.
constexpr double kGaugeStill = 1.0;
constexpr double kHoldLimit = 8.0;
constexpr float kGaugeFull = 100.0f;
// The gauge's bar lies in its frame, in the gauge's layer, in panel 1.
constexpr int kGaugeDepth = 3;
// The lever flushes once turned to -30 degrees; the finger turns it a little further
// to be sure, in small moves around its turning point.
constexpr float kLeverPulled = -30.0f;
constexpr float kLeverOverturn = 10.0f;
constexpr int kLeverMoves = 12;
constexpr uint64_t kLeverMoveFrames = 3;
// Where on the lever's handle the finger goes: tried from the handle's end inwards,
// the first point the lever answers (it takes touches within its upright box).
constexpr int kGripTries = 10;
constexpr float kGripInnermost = 0.2f;
// A panel is in place when its corner is this close to the screen's.
constexpr float kInPlace = 0.5f;
// The child looks this long at each new sight before touching, and between gestures.
constexpr double kLook = 0.4;

constexpr double kDegrees = 57.29578;

// What the panels show the child should do now.
enum class Step { Wait, Carry, Hold, TouchRisen, Paper, Lever, Done };

bool isIdle(const engine::SkeletonAnimation* skeleton)
{
    const engine::TrackEntry* entry = skeleton->getCurrent(0);
    return entry && entry->getAnimationName() == kIdleAnimation;
}

// The middle of what a skeleton draws, on the screen.
engine::Vec2 skeletonCentre(const engine::SkeletonAnimation* skeleton)
{
    const engine::Rect box = skeleton->getBoundingBox();
    return look::onScreen(skeleton->getParent(), engine::Vec2(box.getMidX(), box.getMidY()));
}

// Where a node's anchor stands, on the screen.
// The point at `heading` (clockwise degrees from straight up) and `radius` from `centre`.
engine::Vec2 around(engine::Vec2 centre, double heading, float radius)
{
    const double turn = heading / kDegrees;
    return centre +
           engine::Vec2(static_cast<float>(std::sin(turn)), static_cast<float>(std::cos(turn))) * radius;
}

double headingOf(engine::Vec2 from, engine::Vec2 to)
{
    const double heading = 90.0 - std::atan2(to.y - from.y, to.x - from.x) * kDegrees;
    return heading < 0.0 ? heading + 360.0 : heading;
}

class ToiletPlayer : public Player {
public:
    bool play(engine::Node* stage, double, Finger& finger) override
    {
        if (_holding) {
            keepHolding(stage, finger);
            return true;
        }
        const Step step = stepShown(stage);
        if (step != _lastStep) {
            // Something new to see: the child looks before touching.
            _lastStep = step;
            finger.restFor(Finger::frames(kLook));
            return true;
        }
        switch (step) {
        case Step::Carry:
            carry(finger);
            break;
        case Step::Hold:
            _holdAt = skeletonCentre(_holder);
            finger.touch(Finger::Type::TouchBegan, _holdAt);
            _holding = true;
            _heldFrames = 0;
            _stillFrames = 0;
            _gaugeSeen = 0.0f;
            break;
        case Step::TouchRisen:
            finger.tap(skeletonCentre(_risen));
            finger.restFor(Finger::frames(kLook));
            break;
        case Step::Paper:
            pullPaper(finger);
            break;
        case Step::Lever:
            turnLever(finger);
            break;
        case Step::Wait:
        case Step::Done:
            break;
        }
        return true;
    }

private:
    // The panel with this background, when it is in place and still on the screen.
    engine::Node* panelInPlace(engine::Node* stage, const char* background)
    {
        for (engine::Node* panel : stage->getChildren()) {
            if (!look::findPicture(panel, background, 1)) {
                continue;
            }
            const engine::Vec2 corner = look::onScreen(panel, engine::Vec2::ZERO);
            const bool inPlace = std::fabs(corner.x) <= kInPlace && std::fabs(corner.y) <= kInPlace;
            return inPlace && look::isShown(panel) && panel->getNumberOfRunningActions() == 0 ? panel
                                                                                              : nullptr;
        }
        return nullptr;
    }

    // Reads the step from the panel in place, and finds what that step needs.
    Step stepShown(engine::Node* stage)
    {
        if (engine::Node* panel = panelInPlace(stage, kPanel2Background)) {
            _flush = look::findSkeleton(panel, kFlushFile, 1);
            _lever = look::findPicture(panel, kLeverPicture, 1);
            if (_flush && !isIdle(_flush)) {
                return Step::Done;
            }
            return _lever ? Step::Lever : Step::Wait;
        }
        if (engine::Node* panel = panelInPlace(stage, kPanel3Background)) {
            _risen = look::findSkeleton(panel, kRisenFile, 1);
            return _risen && isIdle(_risen) ? Step::TouchRisen : Step::Wait;
        }
        engine::Node* panel = panelInPlace(stage, kPanel1Background);
        if (!panel) {
            return Step::Wait;
        }
        _carried = look::findSkeleton(panel, kCarriedFile, 1);
        _holder = look::findSkeleton(panel, kHoldingFile, 1);
        _wiper = look::findSkeleton(panel, kWipingFile, 1);
        _roll = look::findPicture(panel, kRollPicture, 1);
        if (!_holder || !_wiper) {
            return Step::Wait;
        }
        if (_carried && look::isShown(_carried)) {
            return Step::Carry;
        }
        if (look::isShown(_holder)) {
            return Step::Hold;
        }
        const engine::Node* arrow = look::findNode(
            panel,
            [](engine::Node* node) {
                return node->getLocalZOrder() == kArrowZ && dynamic_cast<engine::Sprite*>(node);
            },
            1);
        if (arrow && look::isShown(arrow) && _roll && look::isShown(_wiper)) {
            return Step::Paper;
        }
        return Step::Wait;
    }

    // Takes the character where it stands and lets it go on the toilet.
    void carry(Finger& finger)
    {
        const engine::Vec2 drop = look::placeOf(_holder) - engine::Vec2(0.0f, kCarryBelowSeat);
        const uint64_t end = finger.drag(skeletonCentre(_carried), drop, kCarryMoves, kCarryMoveFrames);
        finger.restFor(end + Finger::frames(kLook));
    }

    // The finger stays down until the gauge is full (the character sitting there
    // changes), or lifts when the gauge does not rise, to try again.
    void keepHolding(engine::Node* stage, Finger& finger)
    {
        _heldFrames += 1;
        engine::Node* panel = panelInPlace(stage, kPanel1Background);
        engine::SkeletonAnimation* holder = panel ? look::findSkeleton(panel, kHoldingFile, 1) : nullptr;
        const auto* gauge = static_cast<const engine::ProgressTimer*>(look::findNode(
            panel, [](engine::Node* node) { return dynamic_cast<engine::ProgressTimer*>(node) != nullptr; },
            kGaugeDepth));
        bool lift = !holder || !look::isShown(holder);
        if (gauge) {
            const float percent = gauge->getPercentage();
            _stillFrames = percent > _gaugeSeen ? 0 : _stillFrames + 1;
            _gaugeSeen = percent;
            lift = lift || percent >= kGaugeFull || _stillFrames >= Finger::frames(kGaugeStill);
        } else {
            lift = lift || _heldFrames >= Finger::frames(kHoldLimit);
        }
        if (!lift) {
            return;
        }
        finger.touch(Finger::Type::TouchEnded, _holdAt);
        finger.restFor(Finger::frames(kLook));
        _holding = false;
    }

    // Touches the roll and draws the paper out of it to the character.
    void pullPaper(Finger& finger)
    {
        const engine::Vec2 drop =
            look::placeOf(_wiper) - engine::Vec2(0.0f, kCarryBelowSeat + kPaperBelowCarry);
        const uint64_t end = finger.drag(look::screenCentre(_roll), drop, kCarryMoves, kCarryMoveFrames);
        finger.restFor(end + Finger::frames(kLook));
    }

    // Takes the lever by its handle and turns it down around its turning point.
    void turnLever(Finger& finger)
    {
        const engine::Vec2 pivot = look::placeOf(_lever);
        const engine::Vec2 grip = leverGrip();
        const float radius = pivot.distance(grip);
        const double from = headingOf(pivot, grip);
        const double turn = _lever->getRotation() - (kLeverPulled - kLeverOverturn);
        std::vector<engine::Vec2> path{grip};
        for (int i = 1; i <= kLeverMoves; ++i) {
            path.push_back(around(pivot, from - turn * i / kLeverMoves, radius));
        }
        finger.restFor(finger.trace(path, kLeverMoveFrames) + Finger::frames(kLook));
    }

    // A point of the handle (the lever's longer arm) as it shows, turned, that lies in
    // the lever's upright box.
    engine::Vec2 leverGrip() const
    {
        const engine::Size size = _lever->getContentSize();
        const engine::Vec2 anchor = _lever->getAnchorPoint();
        const engine::Vec2 place = _lever->getPosition();
        const float width = size.width * _lever->getScaleX();
        const float height = size.height * _lever->getScaleY();
        const engine::Vec2 low = look::onScreen(
            _lever->getParent(), engine::Vec2(place.x - width * anchor.x, place.y - height * anchor.y));
        const engine::Rect upright(low.x, low.y, width, height);
        const engine::Vec2 pivot(size.width * anchor.x, size.height * anchor.y);
        const float handleEnd = anchor.x >= 0.5f ? 0.0f : size.width;
        engine::Vec2 grip = look::onScreen(_lever, pivot);
        for (int i = 0; i < kGripTries; ++i) {
            // From the handle's end (1) in towards the turning point.
            const float along = 1.0f - (1.0f - kGripInnermost) * static_cast<float>(i) / (kGripTries - 1);
            grip = look::onScreen(_lever, engine::Vec2(pivot.x + (handleEnd - pivot.x) * along, pivot.y));
            if (upright.containsPoint(grip)) {
                break;
            }
        }
        return grip;
    }

    Step _lastStep = Step::Wait;
    bool _holding = false;
    uint64_t _heldFrames = 0;
    uint64_t _stillFrames = 0; // frames the gauge has not risen while held
    float _gaugeSeen = 0.0f;
    engine::Vec2 _holdAt;
    // What the last look found, good for the frame it was found in and while the
    // finger acts on it (the stage keeps its nodes until it ends).
    engine::SkeletonAnimation* _carried = nullptr;
    engine::SkeletonAnimation* _holder = nullptr;
    engine::SkeletonAnimation* _wiper = nullptr;
    engine::SkeletonAnimation* _risen = nullptr;
    engine::SkeletonAnimation* _flush = nullptr;
    engine::Node* _roll = nullptr;
    engine::Node* _lever = nullptr;
};

} // namespace

std::unique_ptr<Player> makeToiletPlayer()
{
    return std::make_unique<ToiletPlayer>();
}

} // namespace desktop
