// The heaviest frame of the face-washing stage: the rinsing step with the shower on
// (aimed at the face, and aimed straight up where drops live longest), spraying one drop a frame for 10 s
// beforehand so that the drop layer is as full as it gets, and thirty bubbles on the face. Timed: the stage's
// update (spawn, every drop's flight, splash and bubble test, the step's checks). The removal actions of the
// drops that left run outside the timing, and bubbles washed away are put back there, so every frame sees
// thirty. Target: under 50 microseconds a frame. Reads the generated asset pack.
#include "habit/WashFaceLayer.h"

#include "app/Util.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFillFrames = 600;

// Thirty places on the face 35 apart, clear of the mouth and the eyes.
std::vector<Vec2> bubbleSpots()
{
    std::vector<Vec2> spots;
    for (float y = 240; y <= 520 && spots.size() < 30; y += 35) {
        for (float x = 330; x <= 710 && spots.size() < 30; x += 35) {
            const bool mouth = std::abs(x - 513) <= 80 && std::abs(y - 286) <= 80;
            const bool eyes = (std::abs(x - 411) <= 40 || std::abs(x - 614) <= 40) && std::abs(y - 389) <= 40;
            if (!mouth && !eyes) {
                spots.push_back(Vec2(x, y));
            }
        }
    }
    return spots;
}

void topUpBubbles(WashFaceLayer* stage, const std::vector<Vec2>& spots)
{
    for (const Vec2& spot : spots) {
        Touch touch(0, spot);
        stage->latherFace(&touch, stage->faceLayer);
    }
}

void BM_WashFaceHeaviestFrame(benchmark::State& state)
{
    setLogToStderr(false);
    const std::string writable = std::filesystem::temp_directory_path().string() + "/wash-bench/";
    std::filesystem::create_directories(writable);
    FileUtils::getInstance()->setSearchPaths({STORY_ASSET_DIR});
    FileUtils::getInstance()->setWritablePath(writable);
    setFixedRandomSeed(1);
    std::srand(1);

    Director* director = Director::getInstance();
    director->reset();
    director->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
    Util::getInstance()->soundOn = false;
    Scene* scene = Scene::create();
    WashFaceLayer* stage = WashFaceLayer::createLayer("habit/game5_5/2/");
    if (!stage) {
        state.SkipWithError("the face-washing stage could not be built (is the asset pack generated?)");
        return;
    }
    scene->addChild(stage);
    director->replaceScene(scene);
    director->mainLoop(kFrame);

    const std::vector<Vec2> spots = bubbleSpots();
    stage->gameState = 3; // rinsing
    stage->wetness = WashFaceLayer::kFullWetness;
    topUpBubbles(stage, spots);
    stage->bubbleCount = 30;
    // 0: the shower on the face, as a child rinses; 1: straight up, so that drops fly
    // longest and the drop layer holds the most.
    const Vec2 pivot = stage->showerHead->getPosition();
    Touch finger(0, state.range(0) == 0 ? Vec2(520, 330) : pivot + Vec2(0, 100));
    stage->startUsingShower(&finger);

    for (int i = 0; i < kFillFrames; ++i) {
        stage->update(kFrame);
        director->mainLoop(kFrame);
        topUpBubbles(stage, spots);
    }
    size_t drops = 0;
    for (auto _ : state) {
        stage->update(kFrame);
        state.PauseTiming();
        drops += stage->dropLayer->getChildrenCount();
        director->mainLoop(kFrame);
        topUpBubbles(stage, spots);
        state.ResumeTiming();
    }
    state.counters["drops"] =
        benchmark::Counter(static_cast<double>(drops), benchmark::Counter::kAvgIterations);
    state.counters["state"] = stage->gameState;
    director->reset();
    std::filesystem::remove_all(writable);
    setLogToStderr(true);
}
BENCHMARK(BM_WashFaceHeaviestFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
