/*
 * Builds autoreleased drops from a cached frame, passing a failed lookup on as null, and retires
 * each drop through a single removal action.
 */
#include "habit/WaterDropSprite.h"

#include "engine/actions/Actions.h"
#include "engine/resources/SpriteFrameCache.h"

using namespace engine;

WaterDropSprite* WaterDropSprite::createWithSpriteFrameName(const std::string& name)
{
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

WaterDropSprite* WaterDropSprite::createWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame) {
        return nullptr;
    }
    auto* drop = new WaterDropSprite();
    if (!drop->initWithSpriteFrame(frame)) {
        drop->release();
        return nullptr;
    }
    drop->autorelease();
    return drop;
}

bool WaterDropSprite::init()
{
    if (!Sprite::init()) {
        return false;
    }
    force = Vec2::ZERO;
    return true;
}

void WaterDropSprite::leave()
{
    if (_leaving) {
        return;
    }
    // Set before the action is queued, so repeated calls cannot queue a second removal.
    _leaving = true;
    runAction(RemoveSelf::create(true));
}
