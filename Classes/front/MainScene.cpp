#include "front/MainScene.h"

#include "app/ScenePointers.h"

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

using namespace engine;

Scene* MainScene::createScene()
{
    Scene* scene = Scene::create();
    if (MainScene* layer = MainScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

MainScene* MainScene::create()
{
    return createAutoreleased<MainScene>();
}

bool MainScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    mainScene = this;
    addChild(LayerColor::create(Color4B::BLACK));
    log("MainScene: placeholder title scene (the title screen is not built yet)");
    return true;
}

MainScene::~MainScene()
{
    if (mainScene == this) {
        mainScene = nullptr;
    }
}

void MainScene::onResume(MainScene* scene, void*)
{
    log("MainScene: resumed (placeholder title scene %p has no event popups)", static_cast<void*>(scene));
}
