// What crossing into the library from Java costs, inside a real Java VM: one draw-frame
// call from Java's loop (timed by Java around the native call) against one mainLoop
// called here, on the same game in the same state (the consent scene), while drawing
// at 1280 x 720 and with drawing off, so that the crossing is not lost in the
// renderer's time; then the asset bytes per second through the Java host, as a phone's
// asset manager serves them, against the folder. It prints; it checks nothing.
//   build/bench/jni_bench [--benchmark_filter=...]
// The stand-in host and the library it loads are the JNI tests' (tests/jni/), which
// also hold the host to serving every byte.
#include "jni/JavaHost.h"

#include "GameView.h"
#include "JniHostBridge.h"
#include "app/HostBridge.h"
#include "support/game/GameDriver.h"

#include "engine/base/FileUtils.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/runtime/Director.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using jni_test::JavaHost;
using testing_support::GameDriver;

namespace {

// The game launched from Java and played past the logo, made on first use and taken
// down before the VM goes.
struct Game {
    Game()
    {
        host.start();
        HostBridge::install(&JniHostBridge::instance());
        host.use("full");
        host.serve(GameDriver::defaultAssetRoot(), driver.writablePath());
        context = engine::SurfacelessContext::create();
        if (!context) {
            std::fprintf(stderr, "jni_bench: no surfaceless OpenGL ES 2.0 context\n");
            std::exit(1);
        }
        host.surfaceCreated();
        host.surfaceChanged(1280, 720);
        host.drawFrames(180); // past the logo: the consent scene runs from here on
    }
    ~Game()
    {
        GameView::instance().reset();
        context.reset();
        HostBridge::install(nullptr);
    }

    GameDriver driver{GameDriver::Options{GameDriver::defaultAssetRoot(), true, 1}};
    JavaHost& host = JavaHost::get();
    std::unique_ptr<engine::SurfacelessContext> context;
};

std::unique_ptr<Game> s_game;

Game& game()
{
    if (!s_game) {
        s_game = std::make_unique<Game>();
    }
    return *s_game;
}

// The benchmarks without drawing come after those with it: the drawer, once gone, stays gone.
void stopDrawing()
{
    engine::Director::getInstance()->setSceneDrawer(nullptr);
}

void drawFrameFromJava(benchmark::State& state)
{
    Game& g = game();
    for (auto _ : state) {
        state.SetIterationTime(static_cast<double>(g.host.timeDrawFrames(1)) / 1e9);
    }
}

void mainLoopDirect(benchmark::State& state)
{
    game();
    engine::Director* director = engine::Director::getInstance();
    for (auto _ : state) {
        director->mainLoop(1.0f / 60.0f);
    }
}

void BM_DrawFrameFromJavaWhileDrawing(benchmark::State& state)
{
    drawFrameFromJava(state);
}
BENCHMARK(BM_DrawFrameFromJavaWhileDrawing)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MainLoopDirectWhileDrawing(benchmark::State& state)
{
    mainLoopDirect(state);
}
BENCHMARK(BM_MainLoopDirectWhileDrawing)->Unit(benchmark::kMicrosecond);

void BM_DrawFrameFromJava(benchmark::State& state)
{
    game();
    stopDrawing();
    drawFrameFromJava(state);
}
BENCHMARK(BM_DrawFrameFromJava)->UseManualTime();

void BM_MainLoopDirect(benchmark::State& state)
{
    game();
    stopDrawing();
    mainLoopDirect(state);
}
BENCHMARK(BM_MainLoopDirect);

std::vector<std::string> assetNames()
{
    namespace fs = std::filesystem;
    const std::string root = GameDriver::defaultAssetRoot();
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), root).string());
        }
    }
    return names;
}

// Every file of the pack once an iteration.
void readEveryAsset(benchmark::State& state)
{
    const std::vector<std::string> names = assetNames();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            bytes += files->getDataFromFile(name).size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["files"] = static_cast<double>(names.size());
}

void BM_AssetsThroughTheJavaHost(benchmark::State& state)
{
    game();
    readEveryAsset(state);
}
BENCHMARK(BM_AssetsThroughTheJavaHost)->Unit(benchmark::kMillisecond);

// Last: from here on the game reads the folder.
void BM_AssetsFromTheFolder(benchmark::State& state)
{
    game();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetSource(nullptr);
    files->setSearchPaths({GameDriver::defaultAssetRoot()});
    readEveryAsset(state);
}
BENCHMARK(BM_AssetsFromTheFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_game.reset();
    return 0;
}
