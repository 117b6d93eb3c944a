// Frames of the mini-games, drawn offscreen at the device's 1280 x 720 over the
// mini-games' 1024 x 614 design, each a whole director frame (input, actions,
// updates, drawing) waited for on the device.
//
// BM_SketchRevealFrame/0 is a frame of the sketch reveal with no finger down; /20 the same
// with a fast finger, 20 move events a frame, each a stroke to be drawn into the
// canvas. The strokes of a frame are drawn in one pass: target, /20 under 1.5 times /0.
// The dots are the scene's grid, with a target above their number so that the game
// never ends under the finger.
//
// BM_JigsawDragFrame: the jigsaw with its tray full and one piece held, the finger
// moving every frame away from every place: update and draw, reported.
//
// The asset pack comes from the build (build/assets/).
#include "app/Util.h"
#include "minigame/Jigsaw_PuzzleLayer.h"
#include "minigame/PointNode.h"
#include "minigame/SketchLayer.h"

#include "engine/base/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// build/bench/engine_bench -> build/assets/
std::string assetFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / ".." / "assets").lexically_normal().string() + "/";
}

// Waits for the device to carry out the frame's commands.
void finishFrame(Renderer& renderer)
{
    renderer.finish();
}

std::unique_ptr<Renderer> openRenderer(benchmark::State& state)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    FileUtils::getInstance()->setSearchPaths({assetFolder()});
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(1280, 720);
    std::unique_ptr<Renderer> renderer = Renderer::create(Renderer::Settings{});
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return nullptr;
    }
    renderer->installAsSceneDrawer();
    Util::getInstance()->soundOn = false;
    return renderer;
}

void closeRenderer()
{
    Director* director = Director::getInstance();
    director->reset();
    director->setSceneDrawer(nullptr);
}

// The 57 dots of the sketch scene's grid.
SketchLayer::PointList gridDots()
{
    const char* const rows[] = {"000111000000000", "000111110000110", "000111111100000", "000111111111000",
                                "000111111111000", "000011111110000", "111011111110000", "011000011100000"};
    SketchLayer::PointList dots;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 15; ++j) {
            if (rows[i][j] == '1') {
                dots.emplace_back(PointNode::create(Vec2(170.0f + 56.0f * j, 614.0f - 81.0f - 56.0f * i)));
            }
        }
    }
    return dots;
}

void BM_SketchRevealFrame(benchmark::State& state)
{
    const int movesPerFrame = static_cast<int>(state.range(0));
    std::unique_ptr<Renderer> renderer = openRenderer(state);
    if (!renderer) {
        return;
    }
    SketchLayer* sketch = SketchLayer::create(
        Sprite::create("game_temo/sketch_bg.jpg"), Sprite::create("game_temo/sketch_a_2.png"),
        Sprite::create("game_temo/sketch_a_1.png"), Vec2(547, 324), gridDots(), 1000);
    if (!sketch) {
        state.SkipWithError("the asset pack is missing: build the 'assets' target");
        closeRenderer();
        return;
    }
    sketch->setPlayEnable(true, false);
    Scene* scene = Scene::create();
    scene->addChild(sketch);
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(kFrame);
    }
    if (movesPerFrame > 0) {
        director->queueTouch(EventTouch::EventCode::BEGAN, 0, Vec2(300, 200));
    }
    director->mainLoop(kFrame);
    finishFrame(*renderer);

    // The finger circles over the picture, a little further on every event.
    float angle = 0.0f;
    const unsigned long passesBefore = sketch->canvas->getPassCount();
    uint64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < movesPerFrame; ++i) {
            angle += 0.05f;
            director->queueTouch(EventTouch::EventCode::MOVED, 0,
                                 Vec2(547 + 300 * std::cos(angle), 324 + 180 * std::sin(angle)));
        }
        director->mainLoop(kFrame);
        finishFrame(*renderer);
        ++frames;
    }
    state.counters["canvas_passes_per_frame"] =
        static_cast<double>(sketch->canvas->getPassCount() - passesBefore) / static_cast<double>(frames);
    state.counters["draw_calls"] = renderer->getStats().drawCalls;
    state.SetLabel(renderer->getDescription());
    closeRenderer();
}
BENCHMARK(BM_SketchRevealFrame)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_JigsawDragFrame(benchmark::State& state)
{
    std::unique_ptr<Renderer> renderer = openRenderer(state);
    if (!renderer) {
        return;
    }
    Jigsaw_PuzzleLayer* jigsaw = Jigsaw_PuzzleLayer::create(Sprite::create("game_temo/puzzle_bg.jpg"),
                                                            Sprite::create("game_temo/puzzle_a.jpg"));
    if (!jigsaw) {
        state.SkipWithError("the asset pack is missing: build the 'assets' target");
        closeRenderer();
        return;
    }
    jigsaw->setPlayEnable(true, false);
    Scene* scene = Scene::create();
    scene->addChild(jigsaw);
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    director->mainLoop(kFrame);
    // The top cell's piece, taken.
    director->queueTouch(EventTouch::EventCode::BEGAN, 0, Vec2(200, 510));
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(kFrame);
    }
    if (jigsaw->selectedIndex != 0) {
        state.SkipWithError("no piece was taken");
        closeRenderer();
        return;
    }
    finishFrame(*renderer);

    // Back and forth along the bottom edge, far from every place.
    float x = 400.0f;
    float step = 7.0f;
    for (auto _ : state) {
        x += step;
        if (x > 950.0f || x < 400.0f) {
            step = -step;
        }
        director->queueTouch(EventTouch::EventCode::MOVED, 0, Vec2(x, 20));
        director->mainLoop(kFrame);
        finishFrame(*renderer);
    }
    state.counters["tray_pieces"] = static_cast<double>(jigsaw->trayPieces.size());
    state.counters["draw_calls"] = renderer->getStats().drawCalls;
    state.counters["nodes"] = renderer->getStats().nodesDrawn;
    state.SetLabel(renderer->getDescription());
    closeRenderer();
}
BENCHMARK(BM_JigsawDragFrame)->Unit(benchmark::kMillisecond);

} // namespace
