// The sketch reveal's frame at 1024 x 614: the backdrop, the coloured picture and the
// full-screen canvas (a render texture holding the cover picture) over them. Once
// with nothing rubbed, and with 20 erase segments a frame (one draw node per stroke,
// all drawn into the canvas in one pass from a per-frame callback, as the game does):
// chained into one path, as a fast finger leaves them (each stroke starts where the
// last ended), and scattered over the whole picture, the worst case for the
// rasteriser (more of the canvas's tiles to load and store). Each frame is the
// director's whole frame and waits for the device to finish it. Target: the frame
// with segments under 1.5 times the one without.
//
// Run on all cores and on one: `taskset -c 3 env LP_NUM_THREADS=1 engine_bench
// --benchmark_filter=Sketch`. The asset pack comes from the build (build/assets/).
#include "engine/base/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kWidth = 1024.0f;
constexpr float kHeight = 614.0f;
constexpr int kSegmentsPerFrame = 20;
constexpr float kBrushRadius = 27.0f;
const Vec2 kPicturePosition(547.0f, kHeight - 290.0f);
const BlendFunc kErase{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA};

// build/bench/engine_bench -> build/assets/
std::string assetFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / ".." / "assets").lexically_normal().string() + "/";
}

float pick(float low, float high)
{
    return low + (high - low) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
}

// The sketch scene's pictures; null when the asset pack is missing.
Scene* sketchScene(RenderTexture** canvasOut)
{
    Scene* scene = Scene::create();
    Sprite* background = Sprite::create("game_temo/sketch_bg.jpg");
    Sprite* picture = Sprite::create("game_temo/sketch_a_2.png");
    Sprite* cover = Sprite::create("game_temo/sketch_a_1.png");
    RenderTexture* canvas = RenderTexture::create(static_cast<int>(kWidth), static_cast<int>(kHeight));
    if (!background || !picture || !cover || !canvas) {
        return nullptr;
    }
    background->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    scene->addChild(background);
    picture->setPosition(kPicturePosition);
    scene->addChild(picture);
    canvas->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(canvas, 1);
    cover->setPosition(kPicturePosition);
    canvas->begin();
    cover->visit();
    canvas->end();
    *canvasOut = canvas;
    return scene;
}

enum class Strokes { None, Chained, Scattered };

// Where the finger is, for chained strokes: it wanders over the picture.
Vec2 finger(547.0f, 307.0f);

Vec2 nextStrokeEnd(const Vec2& from)
{
    Vec2 to = from + Vec2(pick(-30, 30), pick(-30, 30));
    to.x = std::clamp(to.x, 250.0f, 850.0f);
    to.y = std::clamp(to.y, 80.0f, 540.0f);
    return to;
}

// One pass of strokes a frame, each a draw node with one erase segment.
void rubEveryFrame(Scene* scene, RenderTexture* canvas, Strokes strokes)
{
    scene->schedule(
        [canvas, strokes](float) {
            canvas->begin();
            for (int i = 0; i < kSegmentsPerFrame; ++i) {
                Vec2 from = finger;
                if (strokes == Strokes::Scattered) {
                    from = Vec2(pick(250, 850), pick(80, 540));
                }
                const Vec2 to = nextStrokeEnd(from);
                finger = to;
                DrawNode* stroke = DrawNode::create(2.0f);
                stroke->drawSegment(from, to, kBrushRadius, Color4F::RED);
                stroke->setBlendFunc(kErase);
                stroke->visit();
            }
            canvas->end();
        },
        "rub");
}

void runSketchFrames(benchmark::State& state, Strokes strokes)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    FileUtils::getInstance()->setSearchPaths({assetFolder()});
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(kWidth, kHeight);
    std::unique_ptr<Renderer> renderer = Renderer::create(Renderer::Settings{});
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    std::srand(11);
    RenderTexture* canvas = nullptr;
    Scene* scene = sketchScene(&canvas);
    if (!scene) {
        state.SkipWithError("the asset pack is missing: build the 'assets' target");
        return;
    }
    if (strokes != Strokes::None) {
        rubEveryFrame(scene, canvas, strokes);
    }
    renderer->installAsSceneDrawer();
    director->runWithScene(scene);
    // The first frames upload the pictures.
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(kFrame);
    }
    renderer->finish();
    const unsigned long passesBefore = canvas->getPassCount();

    for (auto _ : state) {
        director->mainLoop(kFrame);
        renderer->finish();
    }

    state.counters["canvas_passes_per_frame"] =
        static_cast<double>(canvas->getPassCount() - passesBefore) / static_cast<double>(state.iterations());
    state.counters["draw_calls"] = renderer->getStats().drawCalls;
    state.SetLabel(renderer->getDescription());
    director->reset();
    director->setSceneDrawer(nullptr);
}

void BM_SketchFrame(benchmark::State& state)
{
    runSketchFrames(state, Strokes::None);
}
BENCHMARK(BM_SketchFrame)->Unit(benchmark::kMillisecond);

void BM_SketchFrameWith20EraseSegments(benchmark::State& state)
{
    runSketchFrames(state, Strokes::Chained);
}
BENCHMARK(BM_SketchFrameWith20EraseSegments)->Unit(benchmark::kMillisecond);

void BM_SketchFrameWith20ScatteredEraseSegments(benchmark::State& state)
{
    runSketchFrames(state, Strokes::Scattered);
}
BENCHMARK(BM_SketchFrameWith20ScatteredEraseSegments)->Unit(benchmark::kMillisecond);

} // namespace
