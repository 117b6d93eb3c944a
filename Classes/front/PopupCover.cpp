/*
 * Builds the cover in one go: a translucent layer as large as the window, then kBlockerCount menus
 * stacked at the same spot, each with one invisible item and no callback.
 */
#include "front/PopupCover.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"

using namespace engine;

namespace PopupCover {

engine::LayerColor* create()
{
    const Size window = Director::getInstance()->getWinSize();
    LayerColor* dim = LayerColor::create(Color4B(0, 0, 0, 100), window.width, window.height);
    dim->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    dim->setPosition(Vec2::ZERO);
    for (int i = 0; i < kBlockerCount; ++i) {
        MenuItem* blocker = MenuItem::create();
        // An item without a picture has no size of its own; unsized, it would catch no touch.
        blocker->setContentSize(dim->getContentSize());
        blocker->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        blocker->setPosition(Vec2::ZERO);
        Menu* menu = Menu::create(blocker);
        menu->setPosition(Vec2::ZERO);
        dim->addChild(menu);
    }
    return dim;
}

} // namespace PopupCover
