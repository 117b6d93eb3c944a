// The main loop as scenes grow. One frame over a busy scene: 1,000 sprites, each
// running a repeat-forever sequence of a move and a fade, and 100 touch listeners;
// target at most 150 microseconds a frame, and no heap allocation in a steady frame
// (the allocations counter). Tearing down a scene of animated sprites: linear in
// their count, under 3 ms for 4,000. Churn: 50 of 1,000 animated sprites removed
// and 50 added back each frame from a scheduled callback, under 60 microseconds a
// frame. Neither the teardown nor the churn allocates.
#include "AllocationCounter.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <vector>

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

Action* busyAction(int i)
{
    return RepeatForever::create(Sequence::create(
        MoveBy::create(0.5f + 0.001f * static_cast<float>(i), Vec2(20, 0)), FadeTo::create(0.3f, 64),
        MoveBy::create(0.5f, Vec2(-20, 0)), FadeTo::create(0.3f, 255)));
}

Sprite* animatedSprite(int i)
{
    Sprite* sprite = Sprite::create();
    sprite->setContentSize(Size(32, 32));
    sprite->setPosition(static_cast<float>(i % 40) * 32.0f, static_cast<float>(i / 40 % 25) * 28.0f);
    sprite->runAction(busyAction(i));
    return sprite;
}

void addAnimatedSprites(Scene* scene, int count)
{
    for (int i = 0; i < count; ++i) {
        scene->addChild(animatedSprite(i), i % 7);
    }
}

Scene* buildBusyScene()
{
    Director* director = Director::getInstance();
    director->reset();
    Scene* scene = Scene::create();
    addAnimatedSprites(scene, 1000);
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
    size_t allocations = 0;
    for (auto _ : state) {
        bench::startCountingAllocations();
        director->mainLoop(kFrame);
        allocations += bench::stopCountingAllocations();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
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
    size_t allocations = 0;
    for (auto _ : state) {
        x = x > 900 ? 100 : x + 1;
        director->queueTouch(EventTouch::EventCode::MOVED, 0, Vec2(x, 300));
        bench::startCountingAllocations();
        director->mainLoop(kFrame);
        allocations += bench::stopCountingAllocations();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    director->reset();
}
BENCHMARK(BM_MainLoopFrameWithTouchMove)->Unit(benchmark::kMicrosecond);

// The same frame with a tap every frame: a began touch is offered to the 100
// listeners in priority order, then ended.
void BM_MainLoopFrameWithTap(benchmark::State& state)
{
    setLogToStderr(false);
    buildBusyScene();
    Director* director = Director::getInstance();
    for (auto _ : state) {
        director->queueTouch(EventTouch::EventCode::BEGAN, 0, Vec2(500, 300));
        director->queueTouch(EventTouch::EventCode::ENDED, 0, Vec2(500, 300));
        director->mainLoop(kFrame);
    }
    director->reset();
}
BENCHMARK(BM_MainLoopFrameWithTap)->Unit(benchmark::kMicrosecond);

// Touch tests in a still scene: 100 buttons, each four levels deep under turned and
// scaled parents, asked whether a point falls on them (into the node's space, then
// its rectangle), as menus and stages do for every touch.
void BM_HitTestStillScene(benchmark::State& state)
{
    setLogToStderr(false);
    Director* director = Director::getInstance();
    director->reset();
    Scene* scene = Scene::create();
    std::vector<Node*> buttons;
    for (int i = 0; i < 100; ++i) {
        Node* parent = scene;
        for (int depth = 0; depth < 3; ++depth) {
            Node* holder = Node::create();
            holder->setPosition(10.0f + static_cast<float>(depth), 5.0f * static_cast<float>(i % 10));
            holder->setRotation(3.0f * static_cast<float>(depth));
            holder->setScale(1.1f);
            parent->addChild(holder);
            parent = holder;
        }
        Sprite* button = Sprite::create();
        button->setContentSize(Size(40, 20));
        button->setAnchorPoint(Vec2(0.5f, 0.5f));
        button->setPosition(static_cast<float>(i * 9 % 900), static_cast<float>(i * 7 % 600));
        parent->addChild(button);
        buttons.push_back(button);
    }
    director->runWithScene(scene);
    director->mainLoop(kFrame);
    int hits = 0;
    for (auto _ : state) {
        for (Node* button : buttons) {
            const Vec2 local = button->convertToNodeSpace(Vec2(400, 300));
            const Size size = button->getContentSize();
            hits += local.x >= 0 && local.y >= 0 && local.x < size.width && local.y < size.height;
        }
    }
    benchmark::DoNotOptimize(hits);
    director->reset();
}
BENCHMARK(BM_HitTestStillScene)->Unit(benchmark::kMicrosecond);

// A running scene of N animated sprites replaced by an empty one: the frame that
// switches, in which the old scene exits, is cleaned up and goes.
void BM_TeardownAnimatedScene(benchmark::State& state)
{
    setLogToStderr(false);
    Director* director = Director::getInstance();
    const int count = static_cast<int>(state.range(0));
    size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        director->reset();
        Scene* scene = Scene::create();
        addAnimatedSprites(scene, count);
        director->runWithScene(scene);
        director->mainLoop(kFrame);
        director->mainLoop(kFrame);
        director->replaceScene(Scene::create());
        state.ResumeTiming();
        bench::startCountingAllocations();
        director->mainLoop(kFrame);
        allocations += bench::stopCountingAllocations();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    director->reset();
}
BENCHMARK(BM_TeardownAnimatedScene)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// 1,000 resident animated sprites; a callback scheduled on the scene removes 50 of
// them each frame (with cleanup) and adds back 50 removed earlier, each restarting
// an action it keeps. The bench holds the sprites and actions, so what is measured
// is the engine's side of the churn plus the frame. With churn 0 the same frame
// without it, for the difference.
void BM_ChurnFrame(benchmark::State& state)
{
    setLogToStderr(false);
    Director* director = Director::getInstance();
    director->reset();
    constexpr int kResident = 1000;
    const int churn = static_cast<int>(state.range(0));
    std::vector<Sprite*> sprites;
    std::vector<Action*> actions;
    Scene* scene = Scene::create();
    for (int i = 0; i < kResident + churn; ++i) {
        Sprite* sprite = animatedSprite(i);
        sprite->stopAllActions();
        sprite->retain();
        Action* action = busyAction(i);
        action->retain();
        sprites.push_back(sprite);
        actions.push_back(action);
        if (i < kResident) {
            scene->addChild(sprite, i % 7);
            sprite->runAction(action);
        }
    }
    // The sprites in the scene are a window [next, next + kResident) of the ring.
    size_t next = 0;
    const size_t ring = sprites.size();
    scene->schedule(
        [&](float) {
            for (int k = 0; k < churn; ++k) {
                sprites[(next + static_cast<size_t>(k)) % ring]->removeFromParent();
                const size_t back = (next + kResident + static_cast<size_t>(k)) % ring;
                scene->addChild(sprites[back], static_cast<int>(back % 7));
                sprites[back]->runAction(actions[back]);
            }
            next = (next + static_cast<size_t>(churn)) % ring;
        },
        "churn");
    director->runWithScene(scene);
    director->mainLoop(kFrame);
    director->mainLoop(kFrame);
    size_t allocations = 0;
    for (auto _ : state) {
        bench::startCountingAllocations();
        director->mainLoop(kFrame);
        allocations += bench::stopCountingAllocations();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    director->reset();
    for (size_t i = 0; i < ring; ++i) {
        sprites[i]->release();
        actions[i]->release();
    }
}
BENCHMARK(BM_ChurnFrame)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
