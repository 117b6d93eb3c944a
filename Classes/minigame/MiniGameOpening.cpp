/*
 * Lays a black cover over a parent and runs its fade, callback and removal as one sequence.
 */
#include "minigame/MiniGameOpening.h"

#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"

using namespace engine;

namespace MiniGameOpening {

LayerColor* addFadingCover(Node* parent, float fadeSeconds, const std::function<void()>& gone)
{
    LayerColor* cover = LayerColor::create(Color4B::BLACK);
    cover->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    cover->setPosition(Vec2::ZERO);
    parent->addChild(cover, kBlackZ);
    // The callback comes before the removal, so the caller can clear its pointer while the cover
    // still exists.
    cover->runAction(
        Sequence::create(FadeOut::create(fadeSeconds), CallFunc::create(gone), RemoveSelf::create()));
    return cover;
}

} // namespace MiniGameOpening
