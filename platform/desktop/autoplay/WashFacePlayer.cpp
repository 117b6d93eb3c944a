// The face-washing stage, played as a child would: the shower held on the face until
// it is all wet, the soap rubbed over the face until bubbles cover it, the shower
// aimed at the bubbles until the last is gone, and the towel rubbed over the face
// until it is dry. Which of these it is comes from what the stage shows: how wet the
// face picture looks, which tool pulses for its turn, how many bubbles there are.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>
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

// Wetting: the shower held on the face, swept across it a little, a while at a time.
constexpr double kSpraySeconds = 1.5;
constexpr uint64_t kSweepFrames = 10;
// The sweep goes this far either side of the face's middle, as a share of its width.
constexpr float kSweepReach = 0.25f;

// Lathering: the soap carried from its place to the face and rubbed over the face
// picture in rows, a point a move; points a little more than a bubble's room apart
// (a bubble keeps others 30 away), so each may leave one, and rows twice that apart
// so that one rub spreads the bubbles over the whole face. A face not yet covered is
// rubbed again, the rows shifted so the new points fall between the old ones.
constexpr float kRubGap = 34.0f;
constexpr float kRubRowGap = 2 * kRubGap;
constexpr float kRubInset = 20.0f;
constexpr int kCarryMoves = 4;
constexpr uint64_t kCarryMoveFrames = 3;
constexpr uint64_t kRubMoveFrames = 2;

// Rinsing: the shower aimed at one bubble after another, a short while each, for a
// while at a time.
constexpr uint64_t kRinseAimFrames = 8;
constexpr double kRinseSeconds = 2.0;

// Drying: the towel carried to the face and rubbed across its middle (it dries only
// near the face's centre) back and forth, a while at a time.
constexpr float kTowelReachX = 0.25f;
constexpr float kTowelReachY = 0.2f;
constexpr int kTowelStrokes = 12;
constexpr int kTowelStrokeMoves = 8;
constexpr uint64_t kTowelMoveFrames = 1;

// The child looks a moment at the stage before the first touch and between gestures.
constexpr double kFirstLook = 0.5;
constexpr double kLookPause = 0.3;

// A sprite showing the picture of that name (the sheet must still be loaded).
bool shows(const engine::Node* node, const char* frame)
{
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite &&
           sprite->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->findSpriteFrame(frame));
}

engine::Node* findPicture(engine::Node* root, const char* frame, int depth)
{
    return look::findNode(
        root, [frame](engine::Node* node) { return shows(node, frame); }, depth);
}

bool pulses(const engine::Node* node)
{
    return node->getNumberOfRunningActions() > 0;
}

// Where the node's own origin (its position in its parent) is on the screen.
engine::Vec2 placeOf(const engine::Node* node)
{
    return look::onScreen(node->getParent(), node->getPosition());
}

class WashFacePlayer : public Player {
public:
    bool play(engine::Node* stage, double elapsed, Finger& finger) override
    {
        if (elapsed < kFirstLook) {
            return true;
        }
        engine::Node* face = findPicture(stage, kWetFaceFrame, 2);
        engine::Node* tools = nullptr;
        for (engine::Node* child : stage->getChildren()) {
            if (child->getLocalZOrder() == kToolsZ) {
                tools = child;
            }
        }
        engine::Node* shower = tools ? findPicture(tools, kShowerFrame, 2) : nullptr;
        engine::Node* soap = tools ? findPicture(tools, kSoapFrame, 1) : nullptr;
        engine::Node* towel = tools ? findPicture(tools, kTowelFrame, 1) : nullptr;
        if (!face || !shower || !shower->getParent() || !soap || !towel) {
            return true; // not laid out, or already gone: nothing to touch
        }
        std::vector<engine::Vec2> bubbles;
        for (engine::Node* child : face->getParent()->getChildren()) {
            if (child->getTag() == kBubbleTag) {
                bubbles.push_back(placeOf(child));
            }
        }
        if (static_cast<int>(bubbles.size()) >= kCoveringBubbles) {
            _covered = true;
        }
        const int wetness = face->getOpacity();
        const engine::Vec2 pivot = placeOf(shower->getParent());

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

    void wet(engine::Node* face, engine::Vec2 pivot, Finger& finger)
    {
        const engine::Vec2 middle = look::screenCentre(face);
        const float reach = face->getContentSize().width * kSweepReach;
        const engine::Vec2 sweep[] = {middle, middle - engine::Vec2(reach, 0), middle,
                                      middle + engine::Vec2(reach, 0)};
        const uint64_t end = Finger::frames(kSpraySeconds);
        finger.touch(Finger::Type::TouchBegan, aimAt(pivot, middle));
        uint64_t at = kSweepFrames;
        for (int i = 1; at < end; ++i, at += kSweepFrames) {
            finger.touch(Finger::Type::TouchMoved, aimAt(pivot, sweep[i % 4]), at);
        }
        finger.touch(Finger::Type::TouchEnded, aimAt(pivot, middle), end);
        finger.restFor(end + Finger::frames(kLookPause));
    }

    void lather(engine::Node* face, engine::Node* soap, Finger& finger)
    {
        const engine::Size size = face->getContentSize();
        const float shift = static_cast<float>(_rubs % 2) * kRubGap;
        const engine::Vec2 low = look::onScreen(face, engine::Vec2(kRubInset + shift / 2, kRubInset));
        const engine::Vec2 high =
            look::onScreen(face, engine::Vec2(size.width - kRubInset, size.height - kRubInset));
        _rubs += 1;
        const engine::Vec2 start(low.x, high.y - shift);
        const engine::Vec2 from = look::screenCentre(soap);
        finger.touch(Finger::Type::TouchBegan, from);
        uint64_t at = 0;
        for (int i = 1; i <= kCarryMoves; ++i) {
            at += kCarryMoveFrames;
            finger.touch(Finger::Type::TouchMoved,
                         from + (start - from) * (static_cast<float>(i) / kCarryMoves), at);
        }
        engine::Vec2 last = start;
        bool leftToRight = true;
        for (float y = start.y; y >= low.y; y -= kRubRowGap, leftToRight = !leftToRight) {
            for (float step = 0; step <= high.x - low.x; step += kRubGap) {
                last = engine::Vec2(leftToRight ? low.x + step : high.x - step, y);
                at += kRubMoveFrames;
                finger.touch(Finger::Type::TouchMoved, last, at);
            }
        }
        at += kRubMoveFrames;
        finger.touch(Finger::Type::TouchEnded, last, at);
        finger.restFor(at + Finger::frames(kLookPause));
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
        const uint64_t end = Finger::frames(kRinseSeconds);
        finger.touch(Finger::Type::TouchBegan, aimAt(pivot, bubbles.front()));
        uint64_t at = kRinseAimFrames;
        for (size_t i = 1; at < end; ++i, at += kRinseAimFrames) {
            finger.touch(Finger::Type::TouchMoved, aimAt(pivot, bubbles[i % bubbles.size()]), at);
        }
        finger.touch(Finger::Type::TouchEnded, aimAt(pivot, bubbles.back()), end);
        finger.restFor(end + Finger::frames(kLookPause));
    }

    void dry(engine::Node* face, engine::Node* towel, Finger& finger)
    {
        const engine::Vec2 middle = look::screenCentre(face);
        const engine::Size size = face->getContentSize();
        const engine::Vec2 reach(size.width * kTowelReachX, size.height * kTowelReachY);
        const engine::Vec2 from = look::screenCentre(towel);
        finger.touch(Finger::Type::TouchBegan, from);
        uint64_t at = 0;
        for (int i = 1; i <= kCarryMoves; ++i) {
            at += kCarryMoveFrames;
            finger.touch(Finger::Type::TouchMoved,
                         from + (middle - from) * (static_cast<float>(i) / kCarryMoves), at);
        }
        // Strokes from side to side, each a little lower then higher than the last.
        engine::Vec2 last = middle;
        for (int stroke = 0; stroke < kTowelStrokes; ++stroke) {
            const float side = stroke % 2 == 0 ? -1.0f : 1.0f;
            const float height = ((stroke / 2) % 3 - 1) * reach.y;
            const engine::Vec2 to = middle + engine::Vec2(side * reach.x, height);
            const engine::Vec2 begin = last;
            for (int i = 1; i <= kTowelStrokeMoves; ++i) {
                last = begin + (to - begin) * (static_cast<float>(i) / kTowelStrokeMoves);
                at += kTowelMoveFrames;
                finger.touch(Finger::Type::TouchMoved, last, at);
            }
        }
        at += kTowelMoveFrames;
        finger.touch(Finger::Type::TouchEnded, last, at);
        finger.restFor(at + Finger::frames(kLookPause));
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
