// One frame of the main loop over a busy scene: 1,000 sprites, each running a
// repeat-forever sequence of a move and a fade, and 100 touch listeners.
// Target: at most 150 microseconds a frame.
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

Scene* buildBusyScene()
{
    Director* director = Director::getInstance();
    director->reset();
    Scene* scene = Scene::create();
    for (int i = 0; i < 1000; ++i) {
        Sprite* sprite = Sprite::create();
        sprite->setContentSize(Size(32, 32));
        sprite->setPosition(static_cast<float>(i % 40) * 32.0f, static_cast<float>(i / 40) * 28.0f);
        sprite->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(0.5f + 0.001f * static_cast<float>(i), Vec2(20, 0)), FadeTo::create(0.3f, 64),
            MoveBy::create(0.5f, Vec2(-20, 0)), FadeTo::create(0.3f, 255))));
        scene->addChild(sprite, i % 7);
    }
    for (int i = 0; i < 100; ++i) {
        Layer* layer = Layer::create();
        auto* listener = EventListenerTouchOneByOne::create();
        const float top = static_cast<float>(i) * 7.0f;
        listener->onTouchBegan = [top](Touch* touch, Event*) { return touch->getLocation().y > top; };
        listener->onTouchMoved = [](Touch*, Event*) {};
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
        scene->addChild(layer, i % 5);
    }
    director->runWithScene(scene);
    director->mainLoop(kFrame);
    return scene;
}

void BM_MainLoopFrame(benchmark::State& state)
{
    setLogToStderr(false);
    buildBusyScene();
    Director* director = Director::getInstance();
    for (auto _ : state) {
        director->mainLoop(kFrame);
    }
    director->reset();
}
BENCHMARK(BM_MainLoopFrame)->Unit(benchmark::kMicrosecond);

// The same frame with a finger moving on the screen: every frame dispatches a move
// to the listener that claimed the touch.
void BM_MainLoopFrameWithTouchMove(benchmark::State& state)
{
    setLogToStderr(false);
    buildBusyScene();
    Director* director = Director::getInstance();
    director->queueTouch(EventTouch::EventCode::BEGAN, 0, Vec2(500, 300));
    director->mainLoop(kFrame);
    float x = 500;
    for (auto _ : state) {
        x = x > 900 ? 100 : x + 1;
        director->queueTouch(EventTouch::EventCode::MOVED, 0, Vec2(x, 300));
        director->mainLoop(kFrame);
    }
    director->reset();
}
BENCHMARK(BM_MainLoopFrameWithTouchMove)->Unit(benchmark::kMicrosecond);

} // namespace
