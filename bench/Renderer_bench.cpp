// One full frame of a busy scene drawn offscreen: a backdrop, 300 sprites from the
// generated sheets (turned frames among them, a third of them spinning), 20 Korean
// labels (some outlined or shadowed) and 2 animated skeletons, at 1280 x 720. A frame
// is the director's whole frame (actions, skeleton animation, drawing) and waits for
// the device to finish it, so the time includes the rasterising. Target: under 4 ms;
// on one core (taskset -c N, LP_NUM_THREADS=1 for Mesa's rasteriser) under 10 ms.
//
// Counters: label_renders must stay 0 (labels that did not change are never
// rendered again; the run fails otherwise), plus the draw calls, triangles and nodes
// drawn per frame. The asset pack comes from the build (build/assets/).
//
// The frame statistics on against off: 1,000 sprites of one sheet, spinning, over a
// backdrop, at 1280 x 720; /1 with the statistics (every figure, pixel areas
// included), /0 without the pixel areas. Target: no difference beyond the noise. The
// frame is timed two ways: the whole frame waited for on the device, and the
// renderer's own side alone (drawScene, where the figures are counted; manual time).
//
// Then the cost of showing a frame in a window: an almost empty scene drawn, the
// device waited for, and present() timed alone (manual time). Target: under 1 ms on
// one core. It needs a display (DISPLAY, e.g. Xvfb) and is skipped without one.
#include "desktop/DesktopWindow.h"
#include "engine/actions/Actions.h"
#include "engine/base/FileUtils.h"
#include "engine/render/FrameStatistics.h"
#include "engine/render/Renderer.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kSprites = 300;
constexpr int kLabels = 20;
constexpr int kSkeletons = 2;
constexpr float kFrame = 1.0f / 60.0f;

const char* const kSheets[] = {"img_game.plist", "main_img.plist", "item_etc.plist", "data_game.plist"};
const char* const kFrames[] = {"option.png", "home.png",   "cancel.png", "load_1.png",    "load_2.png",
                               "piece1.png", "piece2.png", "piece8.png", "item_slot.png", "edit_box.png"};
const char* const kTexts[] = {"안녕하세요", "하나 둘 셋", "동화 나라로 가요", "아침에 일어나요",
                              "이를 닦아요"};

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

// Pixels the nodes of the scene cover, summed: how much the frame asks of the rasteriser.
double coveredPixels = 0.0;

Scene* busyScene()
{
    std::srand(7);
    coveredPixels = 1280.0 * 720.0;
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(40, 60, 90, 255)));
    for (int i = 0; i < kSprites; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(kFrames[i % std::size(kFrames)]);
        if (!sprite) {
            return nullptr;
        }
        sprite->setPosition(pick(0, 1280), pick(0, 720));
        sprite->setScale(pick(0.3f, 0.8f));
        sprite->setRotation(pick(0, 360));
        sprite->setOpacity(static_cast<uint8_t>(pick(128, 255)));
        const Size size = sprite->getContentSize();
        coveredPixels += size.width * size.height * sprite->getScaleX() * sprite->getScaleY();
        if (i % 3 == 0) {
            sprite->runAction(RepeatForever::create(RotateBy::create(2.0f, 360.0f)));
        }
        scene->addChild(sprite);
    }
    for (int i = 0; i < kLabels; ++i) {
        Label* label = Label::createWithTTF(kTexts[i % std::size(kTexts)], "common/font/wesoka.ttf", 28);
        if (!label) {
            return nullptr;
        }
        if (i % 4 == 1) {
            label->enableOutline(Color4B(0, 0, 0, 255), 2);
        } else if (i % 4 == 2) {
            label->enableShadow(Color4B(0, 0, 0, 160), Size(2, -2), 1);
        }
        label->setPosition(140.0f + 250.0f * static_cast<float>(i % 5),
                           80.0f + 150.0f * static_cast<float>(i / 5));
        // Moving labels keep their picture: only what shapes the pixels renders again.
        label->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(1.0f, Vec2(20, 0)), MoveBy::create(1.0f, Vec2(-20, 0)))));
        scene->addChild(label);
    }
    for (int i = 0; i < kSkeletons; ++i) {
        SkeletonAnimation* skeleton =
            SkeletonAnimation::createWithJsonFile("temo/temo.json", "temo/temo.atlas");
        if (!skeleton) {
            return nullptr;
        }
        skeleton->setPosition(400.0f + 480.0f * static_cast<float>(i), 300);
        skeleton->setAnimation(0, i == 0 ? "1" : "2", true);
        scene->addChild(skeleton);
    }
    return scene;
}

// Waits for the device to have done every queued command.
void finishFrame(Renderer& renderer)
{
    renderer.finish();
}

void BM_RendererFullFrame(benchmark::State& state)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    FileUtils::getInstance()->setSearchPaths({assetFolder()});
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(1280, 720);
    std::unique_ptr<Renderer> renderer = Renderer::create(Renderer::Settings{});
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    for (const char* sheet : kSheets) {
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }
    Scene* scene = busyScene();
    if (!scene) {
        state.SkipWithError("the asset pack is missing: build the 'assets' target");
        return;
    }
    renderer->installAsSceneDrawer();
    director->runWithScene(scene);
    // The first frames upload the textures and render the labels once.
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(kFrame);
    }
    finishFrame(*renderer);
    // RENDERER_BENCH_SHOT=file.png keeps the first timed frame's scene (the frame after
    // the warm-up ones), to compare renderers by.
    if (const char* shot = std::getenv("RENDERER_BENCH_SHOT")) {
        renderer->saveScreenshot(shot);
    }
    const uint64_t labelRendersBefore = renderer->getStats().labelRenders;

    for (auto _ : state) {
        director->mainLoop(kFrame);
        finishFrame(*renderer);
    }

    const RenderStats& stats = renderer->getStats();
    const uint64_t labelRenders = stats.labelRenders - labelRendersBefore;
    state.counters["label_renders"] = static_cast<double>(labelRenders);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
    state.counters["nodes"] = stats.nodesDrawn;
    state.counters["sprite_and_backdrop_mpixels"] = coveredPixels / 1e6;
    state.SetLabel(renderer->getDescription());
    if (labelRenders != 0) {
        state.SkipWithError("labels were rendered again on frames where they did not change");
    }
    director->reset();
    director->setSceneDrawer(nullptr);
    SpriteFrameCache::getInstance()->removeSpriteFrames();
}
BENCHMARK(BM_RendererFullFrame)->Unit(benchmark::kMillisecond);

Scene* thousandSprites()
{
    std::srand(11);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(40, 60, 90, 255)));
    for (int i = 0; i < 1000; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(kFrames[i % 3]);
        if (!sprite) {
            return nullptr;
        }
        sprite->setPosition(pick(0, 1280), pick(0, 720));
        sprite->setScale(pick(0.2f, 0.4f));
        sprite->setRotation(pick(0, 360));
        sprite->runAction(RepeatForever::create(RotateBy::create(2.0f, 360.0f)));
        scene->addChild(sprite);
    }
    return scene;
}

template <bool kRendererOnly> void thousandSpriteFrame(benchmark::State& state)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    FileUtils::getInstance()->setSearchPaths({assetFolder()});
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(1280, 720);
    std::unique_ptr<Renderer> renderer = Renderer::create(Renderer::Settings{});
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    renderer->setFrameStatisticsEnabled(state.range(0) != 0);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("img_game.plist");
    Scene* scene = thousandSprites();
    if (!scene) {
        state.SkipWithError("the asset pack is missing: build the 'assets' target");
        return;
    }
    director->runWithScene(scene);
    if (!kRendererOnly) {
        renderer->installAsSceneDrawer();
    }
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(kFrame);
        renderer->drawScene(director->getRunningScene());
    }
    finishFrame(*renderer);
    for (auto _ : state) {
        director->mainLoop(kFrame);
        if (kRendererOnly) {
            const auto start = std::chrono::steady_clock::now();
            renderer->drawScene(director->getRunningScene());
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        finishFrame(*renderer);
    }
    const FrameStatistics& stats = renderer->getFrameStatistics();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["frames_of_pixels"] = stats.pixelsDrawn / (1280.0 * 720.0);
    state.counters["culled"] = stats.nodesCulled;
    director->reset();
    director->setSceneDrawer(nullptr);
    SpriteFrameCache::getInstance()->removeSpriteFrames();
}

void BM_ThousandSpriteFrameStatistics(benchmark::State& state)
{
    thousandSpriteFrame<false>(state);
}
BENCHMARK(BM_ThousandSpriteFrameStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ThousandSpriteDrawSceneStatistics(benchmark::State& state)
{
    thousandSpriteFrame<true>(state);
}
BENCHMARK(BM_ThousandSpriteDrawSceneStatistics)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_WindowPresentAlmostEmptyScene(benchmark::State& state)
{
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(1280, 720);
    std::unique_ptr<desktop::DesktopWindow> window = desktop::DesktopWindow::open("present bench");
    Renderer::Settings settings;
    settings.mode = Renderer::Mode::Window;
    settings.surface = window.get();
    std::unique_ptr<Renderer> renderer = window ? Renderer::create(settings) : nullptr;
    if (!renderer) {
        state.SkipWithError("no window: run with a display (DISPLAY, SDL_VIDEODRIVER=x11)");
        return;
    }
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(40, 60, 90, 255)));
    LayerColor* square = LayerColor::create(Color4B(255, 200, 0, 255), 64, 64);
    square->setPosition(600, 320);
    scene->addChild(square);
    renderer->installAsSceneDrawer();
    director->runWithScene(scene);
    for (auto _ : state) {
        for (SDL_Event event; SDL_PollEvent(&event);) {
        }
        director->mainLoop(kFrame);
        renderer->finish();
        const auto start = std::chrono::steady_clock::now();
        renderer->present();
        renderer->finish();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel(renderer->getDescription());
    director->reset();
    director->setSceneDrawer(nullptr);
}
BENCHMARK(BM_WindowPresentAlmostEmptyScene)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
