// What a demo server costs to make, which every headless run of the desktop program
// that talks to it pays at start: its pictures come made from the build and only the
// certificate bundle is packed then. Target: well under a millisecond. For scale,
// the pictures made with the best zlib level at start (as they once were).
#include "DemoAssets.h"
#include "demo-server/DemoServer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DemoServerMade(benchmark::State& state)
{
    for (auto _ : state) {
        demo::DemoServer server;
        benchmark::DoNotOptimize(&server);
    }
}
BENCHMARK(BM_DemoServerMade)->Unit(benchmark::kMicrosecond);

void BM_DemoServerPicturesMadeAtStart(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const demo::Picture& p : demo::kPictures) {
            bytes += demo::makePng(p.width, p.height, p.fill, p.border).size();
        }
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DemoServerPicturesMadeAtStart)->Unit(benchmark::kMicrosecond);

} // namespace
