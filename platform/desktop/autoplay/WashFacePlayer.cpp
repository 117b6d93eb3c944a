// The face-washing stage, played as a child would: the shower held on the face until
// it is all wet, the soap rubbed over the face until bubbles cover it, the shower
// aimed at the bubbles until the last is gone, and the towel rubbed over the face
// until it is dry. Which of these it is comes from what the stage shows: how wet the
// face picture looks, which tool pulses for its turn, how many bubbles there are.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace desktop {
namespace {

// What the stage shows, by picture name in its sheet.
// The wet face: a picture over the face that grows opaque as the face gets wet and
// clears as it dries; fully opaque is all wet.
const char* const kWetFaceFrame = "2_18.png";
constexpr int kFullyWet = 255;
// The shower head; the node it hangs on is the pivot the water leaves from.
const char* const kShowerFrame = "3_2.png";
// The soap and the towel where they lie; each pulses while it is its turn.
const char* const kSoapFrame = "4_3.png";
const char* const kTowelFrame = "4_2.png";
// The tools lie on a layer of their own above the face, at this depth.
constexpr int kToolsZ = 1;
// The bubbles on the face carry this tag among the face's pictures.
constexpr int kBubbleTag = 1;
// The face is covered once it holds this many bubbles; the soap is then taken away.
constexpr int kCoveringBubbles = 30;

// How the water flies, as a child soon learns it: it leaves the shower this fast (a
// frame), and falls this much faster each frame.
constexpr float kWaterSpeed = 24.0f;
constexpr float kWaterPull = 0.5f;
// The aims tried, in degrees above the level, flattest first; the first arc that
// reaches the target's height over it is taken.
constexpr float kAimLowest = -80.0f;
constexpr float kAimHighest = 80.0f;
constexpr float kAimStep = 0.25f;
// The finger stays this far inside the screen's edges when it points the shower.
constexpr float kScreenMargin = 8.0f;

// Wetting: the shower held on the face and swept slowly across it and back, a while
// at a time. The sweep goes this far either side of the face's middle, as a share of
// its width.
constexpr double kSpraySeconds = 1.5;
constexpr uint64_t kSweepFrames = 20;
constexpr float kSweepReach = 0.25f;

// Lathering: the soap carried from its place to the face and rubbed over the face
// picture in rows. Where it passes it leaves a bubble wherever there is room (a bubble
// keeps others 30 away): the soap glides half that room a frame, and the rows lie a
// little more than two rooms apart so that one rub spreads the bubbles over the whole
// face. A face not yet covered is rubbed again, the rows shifted so that the soap
// passes between the old ones.
constexpr float kRubGap = 34.0f;
constexpr float kRubStep = kRubGap / 2;
constexpr float kRubRowGap = 2 * kRubGap;
constexpr float kRubInset = 20.0f;
constexpr uint64_t kCarryFrames = 12;

// Rinsing: the shower swept from one bubble to the next, nearest first, a while at a
// time.
constexpr uint64_t kRinseAimFrames = 8;
constexpr double kRinseSeconds = 2.0;

// Drying: the towel carried to the face and rubbed across its middle (it dries only
// near the face's centre) from side to side.
constexpr float kTowelReachX = 0.25f;
constexpr float kTowelReachY = 0.2f;
constexpr int kTowelStrokes = 12;
constexpr uint64_t kTowelStrokeFrames = 8;

// The child looks a moment at the stage before the first touch and between gestures.
constexpr double kFirstLook = 0.5;
constexpr double kLookPause = 0.3;

bool pulses(const engine::Node* node)
{
    return node->getNumberOfRunningActions() > 0;
}

// One gesture in the making: the finger put down, glided from point to point a move a
// frame, as a finger on glass reports itself, and lifted; then the child looks a
// moment. The points are what the child means to reach; `place` turns one into where
// the finger is (for the shower: the point that aims the water at it).
class Stroke {
public:
    Stroke(Finger& finger, engine::Vec2 first, std::function<engine::Vec2(engine::Vec2)> place)
        : _finger(finger), _place(std::move(place)), _last(first), _path{_place(first)}
    {
    }

    // Frames since the finger was put down.
    uint64_t frames() const { return _path.size() - 1; }

    void glideTo(engine::Vec2 to, uint64_t moves)
    {
        const engine::Vec2 from = _last;
        for (uint64_t i = 1; i <= moves; ++i) {
            _last = from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves));
            _path.push_back(_place(_last));
        }
    }

    void lift() { _finger.restFor(_finger.trace(_path) + Finger::frames(kLookPause)); }

private:
    Finger& _finger;
    std::function<engine::Vec2(engine::Vec2)> _place;
    engine::Vec2 _last;
    std::vector<engine::Vec2> _path;
};

class WashFacePlayer : public Player {
public:
    bool play(engine::Node* stage, double elapsed, Finger& finger) override
    {
        if (elapsed < kFirstLook) {
            return true;
        }
        engine::Node* face = look::findFrame(stage, kWetFaceFrame, 2);
        engine::Node* tools = nullptr;
        for (engine::Node* child : stage->getChildren()) {
            if (child->getLocalZOrder() == kToolsZ) {
                tools = child;
            }
        }
        engine::Node* shower = tools ? look::findFrame(tools, kShowerFrame, 2) : nullptr;
        engine::Node* soap = tools ? look::findFrame(tools, kSoapFrame, 1) : nullptr;
        engine::Node* towel = tools ? look::findFrame(tools, kTowelFrame, 1) : nullptr;
        if (!face || !shower || !shower->getParent() || !soap || !towel) {
            return true; // not laid out, or already gone: nothing to touch
        }
        std::vector<engine::Vec2> bubbles;
        for (engine::Node* child : face->getParent()->getChildren()) {
            if (child->getTag() == kBubbleTag) {
                bubbles.push_back(look::placeOf(child));
            }
        }
        if (static_cast<int>(bubbles.size()) >= kCoveringBubbles) {
            _covered = true;
        }
        const int wetness = face->getOpacity();
        const engine::Vec2 pivot = look::placeOf(shower->getParent());

        if (pulses(towel)) {
            _drying = true;
            dry(face, towel, finger);
        } else if (_drying) {
            // The towel has had its turn and the face is dry: nothing left to do.
        } else if (pulses(soap) && !_covered) {
            lather(face, soap, finger);
        } else if (wetness >= kFullyWet) {
            _covered = true;
            rinse(face, pivot, bubbles, finger);
        } else {
            wet(face, pivot, finger);
        }
        return true;
    }

private:
    // The point the finger holds for the shower to throw its water onto `target`.
    static engine::Vec2 aimAt(engine::Vec2 pivot, engine::Vec2 target)
    {
        const float dx = std::abs(target.x - pivot.x);
        const float dy = target.y - pivot.y;
        const float side = target.x < pivot.x ? -1.0f : 1.0f;
        float aim = std::atan2(dy, std::max(dx, 1.0f));
        for (float degrees = kAimLowest; degrees <= kAimHighest; degrees += kAimStep) {
            const float a = degrees * static_cast<float>(M_PI) / 180.0f;
            const float across = kWaterSpeed * std::cos(a);
            if (across <= 0.0f) {
                continue;
            }
            // Frame by frame the water speeds down by the pull before it moves.
            const float n = dx / across;
            const float height = kWaterSpeed * std::sin(a) * n - kWaterPull * n * (n + 1.0f) / 2.0f;
            if (height >= dy) {
                aim = a;
                break;
            }
        }
        const engine::Vec2 way(side * std::cos(aim), std::sin(aim));
        // As far along that way as the target, but on the screen.
        const engine::Size screen = engine::Director::getInstance()->getWinSize();
        float reach = pivot.distance(target);
        const auto keepWithin = [&reach](float from, float step, float low, float high) {
            if (step > 0.0f) {
                reach = std::min(reach, (high - from) / step);
            } else if (step < 0.0f) {
                reach = std::min(reach, (low - from) / step);
            }
        };
        keepWithin(pivot.x, way.x, kScreenMargin, screen.width - kScreenMargin);
        keepWithin(pivot.y, way.y, kScreenMargin, screen.height - kScreenMargin);
        return pivot + way * std::max(reach, 1.0f);
    }

    static engine::Vec2 asIs(engine::Vec2 point) { return point; }

    void wet(engine::Node* face, engine::Vec2 pivot, Finger& finger)
    {
        const engine::Vec2 middle = look::screenCentre(face);
        const engine::Vec2 reach(face->getContentSize().width * kSweepReach, 0);
        Stroke spray(finger, middle, [pivot](engine::Vec2 target) { return aimAt(pivot, target); });
        const uint64_t end = Finger::frames(kSpraySeconds);
        for (int leg = 0; spray.frames() < end; ++leg) {
            spray.glideTo(middle + (leg % 2 == 0 ? reach * -1.0f : reach), kSweepFrames);
        }
        spray.lift();
    }

    void lather(engine::Node* face, engine::Node* soap, Finger& finger)
    {
        const engine::Size size = face->getContentSize();
        const float shift = static_cast<float>(_rubs % 2) * kRubGap;
        const engine::Vec2 low = look::onScreen(face, engine::Vec2(kRubInset + shift / 2, kRubInset));
        const engine::Vec2 high =
            look::onScreen(face, engine::Vec2(size.width - kRubInset, size.height - kRubInset));
        _rubs += 1;
        Stroke rub(finger, look::screenCentre(soap), asIs);
        rub.glideTo(engine::Vec2(low.x, high.y - shift), kCarryFrames);
        const uint64_t across = movesFor(high.x - low.x, kRubStep);
        bool leftToRight = true;
        for (float y = high.y - shift; y >= low.y; y -= kRubRowGap, leftToRight = !leftToRight) {
            rub.glideTo(engine::Vec2(leftToRight ? low.x : high.x, y), movesFor(kRubRowGap, kRubStep));
            rub.glideTo(engine::Vec2(leftToRight ? high.x : low.x, y), across);
        }
        rub.lift();
    }

    void rinse(engine::Node* face, engine::Vec2 pivot, std::vector<engine::Vec2> bubbles, Finger& finger)
    {
        if (bubbles.empty()) {
            // The last bubble gone: the water runs over the clean face once more.
            wet(face, pivot, finger);
            return;
        }
        // The bubbles nearest the shower first, as the water reaches them.
        std::sort(bubbles.begin(), bubbles.end(),
                  [pivot](engine::Vec2 a, engine::Vec2 b) { return a.distance(pivot) < b.distance(pivot); });
        Stroke spray(finger, bubbles.front(), [pivot](engine::Vec2 target) { return aimAt(pivot, target); });
        const uint64_t end = Finger::frames(kRinseSeconds);
        for (size_t i = 1; spray.frames() < end; ++i) {
            spray.glideTo(bubbles[i % bubbles.size()], kRinseAimFrames);
        }
        spray.lift();
    }

    void dry(engine::Node* face, engine::Node* towel, Finger& finger)
    {
        const engine::Vec2 middle = look::screenCentre(face);
        const engine::Size size = face->getContentSize();
        const engine::Vec2 reach(size.width * kTowelReachX, size.height * kTowelReachY);
        Stroke rub(finger, look::screenCentre(towel), asIs);
        rub.glideTo(middle, kCarryFrames);
        // Strokes from side to side, each a little lower then higher than the last.
        for (int stroke = 0; stroke < kTowelStrokes; ++stroke) {
            const float side = stroke % 2 == 0 ? -1.0f : 1.0f;
            const float height = static_cast<float>((stroke / 2) % 3 - 1) * reach.y;
            rub.glideTo(middle + engine::Vec2(side * reach.x, height), kTowelStrokeFrames);
        }
        rub.lift();
    }

    // Moves of at most `step` each to cover `distance`.
    static uint64_t movesFor(float distance, float step)
    {
        return std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(std::abs(distance) / step)));
    }

    bool _covered = false; // the face has been covered in bubbles once
    bool _drying = false;  // the towel's turn has come
    int _rubs = 0;         // soap rubs so far
};

} // namespace

std::unique_ptr<Player> makeWashFacePlayer()
{
    return std::make_unique<WashFacePlayer>();
}

} // namespace desktop
