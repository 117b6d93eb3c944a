#include "app/MyMenuItem.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"

using namespace engine;

MyMenuItem::MyMenuItem(const std::string& frameName, const Callback& callback)
{
    initWithFrameName(frameName, callback);
    autorelease();
}

MyMenuItem* MyMenuItem::create(const std::string& frameName, const Callback& callback)
{
    return new MyMenuItem(frameName, callback);
}

bool MyMenuItem::initWithFrameName(const std::string& frameName, const Callback& callback)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    Sprite* normal = frame ? Sprite::createWithSpriteFrame(frame) : nullptr;
    Sprite* selected = frame ? Sprite::createWithSpriteFrame(frame) : nullptr;
    if (!normal || !selected) {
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
