#include "app/ScaleMenuItem.h"

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

using namespace engine;

ScaleMenuItem::ScaleMenuItem(const std::string& imagePath, const Callback& callback)
{
    initWithImage(imagePath, callback);
    autorelease();
}

ScaleMenuItem* ScaleMenuItem::create(const std::string& imagePath, const Callback& callback)
{
    return new ScaleMenuItem(imagePath, callback);
}

bool ScaleMenuItem::initWithImage(const std::string& imagePath, const Callback& callback)
{
    Sprite* normal = Sprite::create(imagePath);
    Sprite* selected = normal ? Sprite::create(imagePath) : nullptr;
    if (!normal || !selected) {
        log("____ %s, IMAGE IS NOT CONSIST :: %s", "ScaleMenuItem", imagePath.c_str());
        initWithCallback(nullptr);
        return false;
    }
    initWithNormalSprite(normal, selected, nullptr, callback);
    // The menu item puts its pictures at its corner; the pressed one is centred so
    // that it grows about the middle of the button.
    selected->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    selected->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    selected->setScale(kPressedScale);
    return true;
}
