// Picture decoding, the engine's decoder against the one it replaced (SDL2_image, then
// the conversion to RGBA32 the texture made), in one run on the same bytes in memory:
// a 1024 x 614 JPEG backdrop of the asset pack and a 2048 x 2048 PNG sprite sheet made
// here from the pack's largest sheets (straight RGBA, drawn frames with clear space
// between them, as a packer leaves it). Target: the engine no slower than SDL2_image
// on either. The asset pack comes from the build (build/assets/).
#include "engine/resources/ImageDecoder.h"
#include "engine/resources/PngWriter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using engine::DecodedImage;
using engine::ImageDecoder;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSheetSide = 2048;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pack's sheets stacked top to bottom (wrapping around) into a 2048 x 2048 sheet.
const Bytes& spriteSheet()
{
    static const Bytes sheet = [] {
        std::vector<unsigned char> pixels(static_cast<size_t>(kSheetSide) * kSheetSide * 4, 0);
        int y = 0;
        for (const char* name : {"habit/game5_5/3/data_card.png", "habit/game5_5/3/data_item.png"}) {
            const Bytes file = readFile(std::string(STORY_ASSET_DIR) + name);
            DecodedImage part;
            std::string error;
            if (!ImageDecoder::decode(file.data(), file.size(), &part, &error)) {
                return Bytes();
            }
            for (int row = 0; row < part.height && y < kSheetSide; ++row, ++y) {
                std::memcpy(&pixels[static_cast<size_t>(y) * kSheetSide * 4],
                            &part.pixels[static_cast<size_t>(row) * static_cast<size_t>(part.width) * 4],
                            static_cast<size_t>(std::min(part.width, kSheetSide)) * 4);
            }
        }
        const std::string path = "/tmp/image-decoder-bench-" + std::to_string(getpid()) + ".png";
        std::string error;
        Bytes file;
        if (engine::PngWriter::write(path, pixels.data(), kSheetSide, kSheetSide, &error)) {
            file = readFile(path);
        }
        std::remove(path.c_str());
        return file;
    }();
    return sheet;
}

const Bytes& backdrop()
{
    static const Bytes file = readFile(std::string(STORY_ASSET_DIR) + "habit/game5_5/5/1_bg.jpg");
    return file;
}

void decodeWithEngine(benchmark::State& state, const Bytes& file)
{
    if (file.empty()) {
        state.SkipWithError("the picture could not be made from the asset pack");
        return;
    }
    for (auto _ : state) {
        DecodedImage image;
        std::string error;
        if (!ImageDecoder::decode(file.data(), file.size(), &image, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void decodeWithSdlImage(benchmark::State& state, const Bytes& file)
{
    if (file.empty()) {
        state.SkipWithError("the picture could not be made from the asset pack");
        return;
    }
    for (auto _ : state) {
        SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        SDL_Surface* loaded = IMG_Load_RW(source, 1);
        SDL_Surface* rgba = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        SDL_FreeSurface(loaded);
        if (!rgba) {
            state.SkipWithError(IMG_GetError());
            return;
        }
        benchmark::DoNotOptimize(rgba->pixels);
        SDL_FreeSurface(rgba);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_DecodeJpeg1024x614_Engine(benchmark::State& state)
{
    decodeWithEngine(state, backdrop());
}
void BM_DecodeJpeg1024x614_SDLImage(benchmark::State& state)
{
    decodeWithSdlImage(state, backdrop());
}
void BM_DecodePngSheet2048_Engine(benchmark::State& state)
{
    decodeWithEngine(state, spriteSheet());
}
void BM_DecodePngSheet2048_SDLImage(benchmark::State& state)
{
    decodeWithSdlImage(state, spriteSheet());
}

BENCHMARK(BM_DecodeJpeg1024x614_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg1024x614_SDLImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngSheet2048_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngSheet2048_SDLImage)->Unit(benchmark::kMillisecond);

} // namespace
