// Item cards (the popup and the flight into the slot row) and the touch effect.
#include "story/GameScene.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

#include <cstdio>

using namespace engine;

namespace {

constexpr float kPopupMusicVolume = 0.5f;
// The folder's own "/" joins the path: "habit/game5_5/" and number 3 give
// "habit/game5_5/card_3.mp3".
const char* const kCardSoundFormat = "%scard_%d.mp3";
const char* const kCardSound = "sound/game_base_3.mp3";
const char* const kLightFrame = "light.png";
constexpr float kLightTurnSeconds = 4.0f;
constexpr float kPopSeconds = 1.0f;
constexpr float kPopPeriod = 0.3f;
constexpr float kFlightSeconds = 1.0f;
constexpr float kSlotScale = 0.15f;

const char* const kEffectAnimation = "effect_anim";
constexpr float kEffectScale = 1.2f;

} // namespace

// The number only picks the card's sound and appears in the log; the slot comes from cardCount.
void GameScene::showGetItemPopup(SpriteFrame* frame, int number)
{
    if (!frame) {
        log("GameScene: an item card without a picture (number %d) is not shown", number);
        return;
    }
    if (Util::getInstance()->soundOn) {
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(kPopupMusicVolume);
        char path[512];
        std::snprintf(path, sizeof path, kCardSoundFormat, resourceFolder.c_str(), number);
        AudioEngine::play2d(path, false, 1.0f);
        AudioEngine::play2d(kCardSound, false, 1.0f);
    }

    // Light and card share this layer, so setItemAnimation clears both by removing the card's
    // parent.
    Layer* popup = Layer::create();
    addChild(popup, kItemPopupZ);
    const Vec2 centre(visibleSize.width / 2, visibleSize.height / 2);

    if (Sprite* light = Sprite::createWithSpriteFrameName(kLightFrame)) {
        light->setPosition(centre);
        light->runAction(RepeatForever::create(RotateBy::create(kLightTurnSeconds, 360.0f)));
        popup->addChild(light);
    }

    Sprite* card = Sprite::createWithSpriteFrame(frame);
    card->setPosition(centre);
    card->setScale(0.0f);
    popup->addChild(card);
    card->runAction(
        Sequence::create(EaseElasticOut::create(ScaleTo::create(kPopSeconds, 1.0f), kPopPeriod),
                         CallFunc::create([this, card, number] { setItemAnimation(card, number); })));
}

// The popup is about to go, so a copy of the card in cardLayer makes the flight, starting from the
// same position and scale. With a null card, or one that is not a sprite, nothing flies but the
// count still rises.
void GameScene::setItemAnimation(Node* card, int)
{
    auto* shown = dynamic_cast<Sprite*>(card);
    if (Sprite* flying = shown ? Sprite::createWithSpriteFrame(shown->getSpriteFrame()) : nullptr) {
        flying->setPosition(card->getPosition());
        flying->setScale(card->getScale());
        // The third card, with cardCount 2, gets tag 12 and flies to slot 2 at x = 190. Slot tags
        // start at 0, so at most ten slots keep clear of the card tags.
        cardLayer->addChild(flying, kCardZ, kCardTagBase + cardCount);
        flying->runAction(Spawn::create(
            EaseExponentialIn::create(ScaleTo::create(kFlightSeconds, kSlotScale)),
            EaseExponentialIn::create(MoveTo::create(kFlightSeconds, slotPosition(cardCount)))));
    }
    // The card goes with its popup, so its position, scale and frame are read before this.
    if (Node* popup = card ? card->getParent() : nullptr) {
        popup->removeFromParentAndCleanup(true);
    }
    // Raised only after the tag and the target slot have been taken from the old value.
    cardCount += 1;
}

// Tags without a slot are skipped. Hiding affects the slots alone, so collected cards stay
// visible.
void GameScene::setVisibleCardLayer(bool visible, int count)
{
    for (int i = 0; i < count; ++i) {
        if (Node* slot = cardLayer->getChildByTag(kSlotTagBase + i)) {
            slot->setVisible(visible);
        }
    }
    if (visible && !cardLayer->isVisible()) {
        cardLayer->setVisible(true);
    }
}

// Walks the tags given out since the count was last zero; the slots stay, and the next card flies
// to slot 0 again.
void GameScene::setInitCardLayer()
{
    for (int k = 0; k < cardCount; ++k) {
        if (Node* card = cardLayer->getChildByTag(kCardTagBase + k)) {
            cardLayer->removeChild(card, true);
        }
    }
    cardCount = 0;
}

void GameScene::showEffect(const Vec2& position)
{
    // Gives null if init's animation is not in the cache; the touch then shows nothing.
    Animate* animate = Animate::create(AnimationCache::getInstance()->getAnimation(kEffectAnimation));
    if (!animate) {
        return;
    }
    Sprite* star = Sprite::create();
    star->setScale(kEffectScale);
    star->setPosition(position);
    // The sprite starts without a picture; the animation supplies its frames, and the star removes
    // itself after the last one.
    star->runAction(Sequence::create(animate, RemoveSelf::create()));
    addChild(star, kTouchEffectZ);
}
