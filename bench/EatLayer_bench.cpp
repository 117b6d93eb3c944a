// The eating stage's busiest frame: six foods on their plates, the spoon carrying a
// food after the finger (a move every frame, never reaching the mouth), and the
// character mixing from its bite back into its idle loop. One whole frame of the
// main loop (input, actions, the skeleton, the stage's update; no drawing) on the
// generated asset pack. Target: under 50 microseconds a frame.
#include "habit/EatLayer.h"
#include "habit/GameHabitCharacter.h"

#include "engine/audio/AudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/store/UserDefault.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

EatLayer* startEatingStage()
{
    Director* director = Director::getInstance();
    director->reset();
    AudioBackend::reset();
    const std::filesystem::path writable = std::filesystem::temp_directory_path() / "eat_bench";
    std::filesystem::create_directories(writable);
    FileUtils::getInstance()->setSearchPaths({STORY_ASSET_DIR});
    FileUtils::getInstance()->setWritablePath(writable.string() + "/");
    UserDefault::destroyInstance();
    director->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
    director->runWithScene(GameHabitCharacter::createSceneFromStage(2));
    director->mainLoop(kFrame);
    director->mainLoop(kFrame); // the stage plays from its first update
    Scene* scene = director->getRunningScene();
    auto* habit = scene ? dynamic_cast<GameHabitCharacter*>(scene->getChildren().front()) : nullptr;
    return habit ? dynamic_cast<EatLayer*>(habit->stageAt(2)) : nullptr;
}

void BM_EatingStageBusiestFrame(benchmark::State& state)
{
    setLogToStderr(false);
    EatLayer* stage = startEatingStage();
    if (!stage || !stage->skeleton) {
        state.SkipWithError("the eating stage did not start (is the asset pack built?)");
        return;
    }
    Director* director = Director::getInstance();
    // A finger on the front food: the spoon takes it.
    const Vec2 food = stage->foods[5]->getPosition() + Vec2(0, 20);
    director->queueTouch(EventTouch::EventCode::BEGAN, 0, food);
    director->mainLoop(kFrame);
    stage->skeleton->setMix("2", "1", 0.1f);

    float x = 300.0f;
    int64_t mixing = 0;
    int64_t followed = 0;
    for (auto _ : state) {
        // Outside the measure: the character back in the first frame of its bite's mix.
        state.PauseTiming();
        stage->skeleton->setAnimation(0, "2", false);
        stage->skeleton->update(kFrame); // a bite shown once, so that "1" mixes out of it
        stage->skeleton->setAnimation(0, "1", true);
        state.ResumeTiming();
        x = x > 800.0f ? 300.0f : x + 3.0f;
        director->queueTouch(EventTouch::EventCode::MOVED, 0, Vec2(x, 150.0f));
        director->mainLoop(kFrame);
        // What the frame did, checked outside the measure.
        state.PauseTiming();
        TrackEntry* current = stage->skeleton->getCurrent(0);
        mixing += current && current->getMixingFrom() ? 1 : 0;
        followed += stage->spoonLayer->getPosition() == Vec2(x, 150.0f) ? 1 : 0;
        state.ResumeTiming();
    }
    // Both should be 1: every measured frame mixed the character and moved the spoon.
    state.counters["mixing"] =
        benchmark::Counter(static_cast<double>(mixing), benchmark::Counter::kAvgIterations);
    state.counters["spoon"] =
        benchmark::Counter(static_cast<double>(followed), benchmark::Counter::kAvgIterations);
    if (stage->foodOnSpoon != 5 || stage->biteCount[5] != 0) {
        state.SkipWithError("the spoon dropped its food or fed the character");
    }
    director->reset();
}
BENCHMARK(BM_EatingStageBusiestFrame)->Unit(benchmark::kMicrosecond);

} // namespace
