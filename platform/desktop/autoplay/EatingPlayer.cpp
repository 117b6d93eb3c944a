// The eating stage, played as a child would: the front food on the table carried on
// the spoon to the character's mouth, a bite at a time, until the table is empty.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/scene/Sprite.h"

namespace desktop {
namespace {

// The foods on the table are the stage's pictures at this depth.
constexpr int kFoodZ = 3;
constexpr int kSpoonMoves = 4;
constexpr uint64_t kSpoonMoveFrames = 3;
constexpr double kBitePause = 0.2;

class EatingPlayer : public Player {
public:
    bool play(engine::Node* stage, double, Finger& finger) override
    {
        engine::Node* character = look::findClass(stage, "engine::SkeletonAnimation", 1);
        if (!character) {
            return true;
        }
        // The foods still on the table, the one in front last.
        engine::Node* food = nullptr;
        for (engine::Node* child : stage->getChildren()) {
            if (child->getLocalZOrder() == kFoodZ && dynamic_cast<engine::Sprite*>(child) &&
                look::isShown(child) && child->getContentSize().width > 0) {
                food = child;
            }
        }
        if (!food) {
            return true;
        }
        const engine::Vec2 mouth = look::onScreen(character->getParent(), character->getPosition());
        const uint64_t end = finger.drag(look::screenCentre(food), mouth, kSpoonMoves, kSpoonMoveFrames);
        finger.restFor(end + Finger::frames(kBitePause));
        return true;
    }
};

} // namespace

std::unique_ptr<Player> makeEatingPlayer()
{
    return std::make_unique<EatingPlayer>();
}

} // namespace desktop
