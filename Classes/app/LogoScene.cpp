/*
 * Shows a black layer and moves on by timed actions. Init stores the language mark, adds the key
 * listener and the cover, and starts the wait; when it ends, the stored consent flag selects the
 * next scene, which replaces this one.
 */
#include "app/LogoScene.h"

#include "app/SettingsKeys.h"
#include "front/MainScene.h"
#include "front/PrivacyPopupScene.h"

#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/store/UserDefault.h"

using namespace engine;

Scene* LogoScene::createScene()
{
    Scene* scene = Scene::create();
    // If the layer cannot be made, the scene is still returned, only empty.
    if (LogoScene* layer = LogoScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

LogoScene* LogoScene::create()
{
    return createAutoreleased<LogoScene>();
}

bool LogoScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    // Marked at every start, so the Korean texts are always chosen.
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey(SettingsKeys::kIsKorean, 1);
    store->flush();

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    LayerColor* black = LayerColor::create(Color4B::BLACK, Director::getInstance()->getWinSize().width,
                                           Director::getInstance()->getWinSize().height);
    black->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    black->setPosition(Vec2::ZERO);
    addChild(black);

    // Two waits in a row: the callback of the first starts the second on the same layer, so the
    // scene changes after 0.5 + 0.5 = 1 second.
    runAction(Sequence::create(DelayTime::create(kStepDelay), CallFunc::create([this] {
                                   runAction(Sequence::create(DelayTime::create(kStepDelay),
                                                              CallFunc::create([this] { showNextScene(); })));
                               })));
    return true;
}

void LogoScene::showNextScene()
{
    // The default of false covers the first start, when the key has not been stored yet.
    const bool privacyAccepted =
        UserDefault::getInstance()->getBoolForKey(SettingsKeys::kIsCheckPrivacy, false);
    // Only the chosen scene is built, since the conditional evaluates just one of its branches.
    Director::getInstance()->replaceScene(privacyAccepted ? MainScene::createScene()
                                                          : PrivacyPopupScene::createScene());
}
