// What crossing into the library from Java costs, measured inside a real Java VM (not
// a test: run build/tests/jni/jni_bench). One draw-frame call from Java's loop against
// one mainLoop called here, on the same game in the same state, with drawing off so
// that the crossing is not lost in the renderer's time, and once with drawing for
// scale; then the asset bytes per second through the Java host against the folder.
#include "../JavaHost.h"

#include "GameView.h"
#include "JniHostBridge.h"
#include "app/HostBridge.h"
#include "support/game/GameDriver.h"

#include "engine/base/FileUtils.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/runtime/Director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

using jni_test::JavaHost;
using testing_support::GameDriver;

namespace {

constexpr int kFramesPerBatch = 2000;
constexpr int kBatches = 15;

double directNanosPerFrame(int frames)
{
    engine::Director* director = engine::Director::getInstance();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        director->mainLoop(1.0f / 60.0f);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           frames;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class JniBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostBridge::install(&JniHostBridge::instance());
        host.use("full");
        host.serve(GameDriver::defaultAssetRoot(), driver.writablePath());
        context = engine::SurfacelessContext::create();
        ASSERT_NE(context, nullptr);
        host.surfaceCreated();
        host.surfaceChanged(1280, 720);
        host.drawFrames(180); // past the logo: the consent scene runs from here on
    }

    void TearDown() override
    {
        GameView::instance().reset();
        context.reset();
        HostBridge::install(nullptr);
    }

    // Batches of each, interleaved, so that both see the same machine.
    void compare(const char* what)
    {
        std::vector<double> java;
        std::vector<double> direct;
        for (int batch = 0; batch < kBatches; ++batch) {
            java.push_back(static_cast<double>(host.timeDrawFrames(kFramesPerBatch)) / kFramesPerBatch);
            direct.push_back(directNanosPerFrame(kFramesPerBatch));
        }
        const double crossing = median(java) - median(direct);
        std::printf(
            "%s: draw-frame from Java %.0f ns, mainLoop direct %.0f ns, crossing %.0f ns (median of %d "
            "batches of %d frames)\n",
            what, median(java), median(direct), crossing, kBatches, kFramesPerBatch);
    }

    GameDriver driver{GameDriver::Options{GameDriver::defaultAssetRoot(), true, 1}};
    JavaHost& host = JavaHost::get();
    std::unique_ptr<engine::SurfacelessContext> context;
};

TEST_F(JniBench, DrawFrameCrossing)
{
    engine::Director::getInstance()->setSceneDrawer(nullptr);
    compare("no drawing");
}

TEST_F(JniBench, DrawFrameCrossingWhileDrawing)
{
    compare("drawing the consent scene at 1280 x 720");
}

TEST_F(JniBench, AssetBytesThroughTheHost)
{
    namespace fs = std::filesystem;
    const std::string root = GameDriver::defaultAssetRoot();
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), root).string());
        }
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    auto readAll = [&]() {
        size_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < 5; ++round) {
            for (const std::string& name : names) {
                bytes += files->getDataFromFile(name).size();
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::make_pair(bytes, seconds);
    };
    const auto host = readAll(); // the Java host's files, as the phone's asset manager
    files->setAssetSource(nullptr);
    files->setSearchPaths({root});
    const auto folder = readAll();
    std::printf(
        "assets: %zu files, %.1f MB: through the Java host %.0f MB/s (%.1f us a file), from the folder "
        "%.0f MB/s (%.1f us a file)\n",
        names.size(), host.first / 5 / 1e6, host.first / host.second / 1e6,
        host.second / (5.0 * names.size()) * 1e6, folder.first / folder.second / 1e6,
        folder.second / (5.0 * names.size()) * 1e6);
    EXPECT_EQ(host.first, folder.first) << "the host served every byte of every file";
}

} // namespace
