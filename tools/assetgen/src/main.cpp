// assetgen: writes the placeholder asset pack that the manifest lists.
//   assetgen [--threads N] [--label-font FILE] MANIFEST PACK_DIR
// Prints one summary line; exits 1 when an entry could not be made, 2 on bad usage
// or an unreadable manifest.
#include "AssetGenerator.h"
#include "Manifest.h"
#include "TextRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef ASSETGEN_LABEL_FONT
// A build may define its own default font, and --label-font replaces it at run time.
#define ASSETGEN_LABEL_FONT "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"
#endif

int main(int argc, char** argv)
{
    // The concurrency query may return 0 when the count is unknown, so at least one thread is
    // used.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string labelFont = ASSETGEN_LABEL_FONT;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // An option given last without a value is kept as a plain argument, so "MANIFEST PACK_DIR
        // --threads" counts three and prints the usage.
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            // Text that is not a number reads as 0 and becomes 1, as do negative numbers.
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--label-font") == 0 && i + 1 < argc) {
            labelFont = argv[++i];
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: assetgen [--threads N] [--label-font FILE] MANIFEST PACK_DIR\n");
        return 2;
    }
    auto started = std::chrono::steady_clock::now();
    std::string error;
    std::optional<assetgen::Manifest> manifest = assetgen::Manifest::load(args[0], &error);
    if (!manifest) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 2;
    }
    // The font is opened before generation starts, so an unusable one ends the run with 2 before
    // the generator exists.
    if (!assetgen::TextRenderer::instance().open(labelFont, &error)) {
        std::fprintf(stderr, "assetgen: label font %s\n", error.c_str());
        return 2;
    }
    // The manifest's own folder: "data/pack.json" gives "data".
    std::string sourceDir = std::filesystem::path(args[0]).parent_path().string();
    assetgen::AssetGenerator generator(*manifest, sourceDir, args[1]);
    assetgen::PackSummary summary;
    std::vector<std::string> errors;
    bool ok = generator.run(threads, &summary, &errors);
    // Closing waits until run() has returned, because rendering after it yields empty text.
    assetgen::TextRenderer::instance().close();
    for (const std::string& e : errors) {
        std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("assetgen: %d files, %d frames, %d animations, %d sounds, %ju bytes in %.2f s\n",
                summary.files, summary.frames, summary.animations, summary.sounds, summary.bytes, seconds);
    // The exit code follows the result of run(), not the number of messages printed.
    return ok ? 0 : 1;
}
