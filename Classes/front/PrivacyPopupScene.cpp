#include "front/PrivacyPopupScene.h"

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

using namespace engine;

Scene* PrivacyPopupScene::createScene()
{
    Scene* scene = Scene::create();
    if (PrivacyPopupScene* layer = PrivacyPopupScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

PrivacyPopupScene* PrivacyPopupScene::create()
{
    return createAutoreleased<PrivacyPopupScene>();
}

bool PrivacyPopupScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    addChild(LayerColor::create(Color4B::BLACK));
    log("PrivacyPopupScene: placeholder consent scene (the consent screen is not built yet)");
    return true;
}
