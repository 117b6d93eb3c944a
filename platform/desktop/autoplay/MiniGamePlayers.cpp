// The jigsaw and the sketch, played as a child would.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/scene/Sprite.h"

#include <algorithm>

namespace desktop {
namespace {

// The jigsaw: the picture by tag; a drag takes a piece from the tray, carries it in a
// few moves and lets it go, then the child looks again.
constexpr int kJigsawPictureTag = 999;
constexpr uint64_t kDragMoveFrames = 2;
constexpr int kDragMoves = 3;
constexpr double kJigsawPause = 0.3;

// The sketch: one finger rubs the covered picture row by row, left to right and
// back, once the cover has begun to fade; rows close enough that the finger's reach
// overlaps, a move a frame. A picture not yet uncovered after a while is rubbed again.
constexpr double kSketchStart = 0.5;
constexpr float kSketchRowGap = 40.0f;
constexpr float kSketchStep = 28.0f;
constexpr float kSketchInset = 20.0f;
constexpr double kSketchRetry = 5.0;

// Drags the top piece a child sees in the tray to where the part of the picture it
// shows lies.
class JigsawPlayer : public Player {
public:
    bool play(engine::Node* layer, double, Finger& finger) override
    {
        engine::Node* jigsaw = look::findClass(layer, "Jigsaw_PuzzleLayer", 4);
        engine::Node* picture = jigsaw ? jigsaw->getChildByTag(kJigsawPictureTag) : nullptr;
        engine::Node* tray = jigsaw ? look::findClass(jigsaw, "engine::TableView", 2) : nullptr;
        if (!picture || !tray || !look::isShown(tray)) {
            return false;
        }
        // The tray's window on the screen: only the pieces a child can see in it.
        const engine::Vec2 trayLow = look::onScreen(tray, engine::Vec2::ZERO);
        const engine::Size traySize = tray->getContentSize();
        const engine::Rect window(trayLow.x, trayLow.y, traySize.width, traySize.height);
        std::vector<engine::Node*> cells;
        look::findAll(
            tray, [](engine::Node* node) { return look::className(node) == "engine::TableViewCell"; }, &cells,
            4);
        engine::Node* best = nullptr;
        engine::Vec2 from;
        for (engine::Node* cell : cells) {
            for (engine::Node* piece : cell->getChildren()) {
                const engine::Vec2 centre = look::screenCentre(piece);
                if (!look::isShown(piece) || !window.containsPoint(centre) || (best && centre.y <= from.y)) {
                    continue;
                }
                best = piece;
                from = centre;
            }
        }
        if (!best) {
            return true; // nothing to take yet: the tray is filling or moving
        }
        // Where the piece goes: the part of the picture it shows lies under its place.
        engine::Node* cut = look::findClass(best, "engine::ClippingNode", 1);
        engine::Node* part = cut ? look::findNode(
                                       cut,
                                       [cut](engine::Node* node) {
                                           return node != cut && dynamic_cast<engine::Sprite*>(node);
                                       },
                                       1)
                                 : nullptr;
        if (!part) {
            return false;
        }
        const engine::Size size = best->getContentSize();
        const engine::Vec2 place =
            picture->getPosition() + engine::Vec2(size.width / 2, size.height / 2) - part->getPosition();
        const uint64_t end = finger.drag(from, look::onScreen(jigsaw, place), kDragMoves, kDragMoveFrames);
        finger.restFor(end + Finger::frames(kJigsawPause));
        return true;
    }
};

// Rubs the covered picture row by row.
class SketchPlayer : public Player {
public:
    bool play(engine::Node* layer, double elapsed, Finger& finger) override
    {
        if (elapsed < kSketchStart) {
            return true;
        }
        engine::Node* sketch = look::findClass(layer, "SketchLayer", 4);
        if (!sketch) {
            return false;
        }
        // The picture is the second picture of the layer, over its background.
        engine::Node* picture = nullptr;
        int pictures = 0;
        for (engine::Node* child : sketch->getChildren()) {
            if (dynamic_cast<engine::Sprite*>(child) && ++pictures == 2) {
                picture = child;
            }
        }
        if (!picture) {
            return false;
        }
        const engine::Size size = picture->getContentSize();
        const engine::Vec2 low = look::onScreen(picture, engine::Vec2(kSketchInset, kSketchInset));
        const engine::Vec2 high =
            look::onScreen(picture, engine::Vec2(size.width - kSketchInset, size.height - kSketchInset));
        std::vector<engine::Vec2> path{engine::Vec2(low.x, high.y)};
        bool leftToRight = true;
        for (float y = high.y; y >= low.y - kSketchRowGap / 2;
             y -= kSketchRowGap, leftToRight = !leftToRight) {
            const float row = std::max(y, low.y);
            for (float step = 0; step <= high.x - low.x; step += kSketchStep) {
                path.emplace_back(leftToRight ? low.x + step : high.x - step, row);
            }
        }
        finger.restFor(finger.trace(path) + Finger::frames(kSketchRetry));
        return true;
    }
};

} // namespace

std::unique_ptr<Player> makeJigsawPlayer()
{
    return std::make_unique<JigsawPlayer>();
}

std::unique_ptr<Player> makeSketchPlayer()
{
    return std::make_unique<SketchPlayer>();
}

} // namespace desktop
