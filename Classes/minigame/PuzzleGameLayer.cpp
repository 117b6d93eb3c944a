#include "minigame/PuzzleGameLayer.h"

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

using namespace engine;

Scene* PuzzleGameLayer::createScene()
{
    Scene* scene = Scene::create();
    if (PuzzleGameLayer* layer = PuzzleGameLayer::create()) {
        scene->addChild(layer);
    }
    return scene;
}

PuzzleGameLayer* PuzzleGameLayer::create()
{
    return createAutoreleased<PuzzleGameLayer>();
}

bool PuzzleGameLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    addChild(LayerColor::create(Color4B::BLACK));
    log("PuzzleGameLayer: placeholder puzzle scene (the jigsaw is not built yet)");
    return true;
}
