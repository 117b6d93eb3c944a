/*
 * Turns the entries of a manifest into the files of an asset pack, using several threads, and sums
 * up the result. run orders the entries by estimated cost and lets the workers draw from that
 * order; each entry goes through makeEntry, which picks the painter, writer or copier for its
 * kind. A failed entry adds a message and the rest are still made. The summary is taken after all
 * workers have ended, partly from the manifest and partly from the files on disk.
 */
#include "AssetGenerator.h"

#include "Canvas.h"
#include "OutputFiles.h"
#include "PlaceholderPainter.h"
#include "SheetWriter.h"
#include "SkeletonWriter.h"
#include "ToneWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

namespace assetgen {

namespace {

constexpr int kJpegQuality = 88;

// The match is case-sensitive and needs something before the extension. Any other name, ".jpeg"
// included, makes an image entry come out as PNG data.
bool isJpeg(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
}

// A rough cost, so the longest jobs start first and the threads finish together.
double costOf(const AssetEntry& e)
{
    // Only the ratio between costs matters. A 1000 x 1000 image costs 1,000,000, the same as 5
    // seconds of sound, and a sheet costs twice its frames' pixels. Fonts, copies and texts cost 1
    // and so usually come last.
    switch (e.kind) {
    case AssetKind::Image:
        return static_cast<double>(e.width) * e.height;
    case AssetKind::Sheet: {
        double sum = 0;
        for (const FrameSpec& f : e.frames) {
            sum += static_cast<double>(f.width) * f.height;
        }
        return sum * 2.0;
    }
    case AssetKind::Skeleton:
        return static_cast<double>(e.width) * e.height;
    case AssetKind::Effect:
    case AssetKind::Narration:
    case AssetKind::Music:
        return e.seconds * 200000.0;
    default:
        return 1.0;
    }
}

} // namespace

AssetGenerator::AssetGenerator(const Manifest& manifest, std::string sourceDir, std::string packDir)
    : _manifest(manifest), _sourceDir(std::move(sourceDir)), _packDir(std::move(packDir))
{
}

std::string AssetGenerator::sourcePath(const std::string& source) const
{
    // An absolute source is taken as it is; others are looked up under the source folder.
    if (!source.empty() && source[0] == '/') {
        return source;
    }
    return packFile(_sourceDir, source);
}

// Called from several threads at once, so it keeps its working data in locals and reports through
// the caller's own error string.
bool AssetGenerator::makeEntry(const AssetEntry& e, std::string* error) const
{
    switch (e.kind) {
    case AssetKind::Image: {
        // An empty look is allowed and passed on to the painter; only a name the painter does not
        // know is refused, before any file is made.
        if (!PlaceholderPainter::knowsLook(e.look) && !e.look.empty()) {
            *error = e.path + ": unknown look \"" + e.look + "\"";
            return false;
        }
        Canvas c = PlaceholderPainter::paint(e.path, e.look, e.width, e.height);
        std::string file = packFile(_packDir, e.path);
        if (!makeParentFolders(file, error)) {
            return false;
        }
        return isJpeg(e.path) ? c.saveJpeg(file, kJpegQuality, error) : c.savePng(file, error);
    }
    case AssetKind::Sheet:
        // All frames are checked before the sheet is written, so a bad look in the last frame
        // leaves no half-made sheet.
        for (const FrameSpec& f : e.frames) {
            if (!f.look.empty() && !PlaceholderPainter::knowsLook(f.look)) {
                *error = e.path + ": frame " + f.name + " has an unknown look \"" + f.look + "\"";
                return false;
            }
        }
        return SheetWriter::write(e, _packDir, error);
    case AssetKind::Skeleton:
        return SkeletonWriter::write(e, _packDir, error);
    case AssetKind::Effect:
    case AssetKind::Narration:
    case AssetKind::Music:
        return ToneWriter::write(e, _packDir, error);
    case AssetKind::Font:
    case AssetKind::Copy:
        return copyWholeFile(sourcePath(e.source), packFile(_packDir, e.path), error);
    case AssetKind::Text: {
        std::optional<std::string> text = readTextFile(sourcePath(e.source));
        if (!text) {
            *error = sourcePath(e.source) + ": cannot be read";
            return false;
        }
        // A text that the game cannot parse would fail far from here; catch it now.
        rapidjson::Document doc;
        doc.Parse(text->c_str(), text->size());
        if (doc.HasParseError()) {
            *error = e.source + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) +
                     " at offset " + std::to_string(doc.GetErrorOffset()) + ")";
            return false;
        }
        // The text is written as it was read; the parsed document serves only as a check.
        return writeWholeFile(packFile(_packDir, e.path), *text, error);
    }
    }
    return false;
}

bool AssetGenerator::run(unsigned threads, PackSummary* summary, std::vector<std::string>* errors)
{
    const std::vector<AssetEntry>& entries = _manifest.entries();
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, leaving the manifest untouched. Costs of 10, 500 and 10 give the order 1, 0,
    // 2, as equal costs keep their manifest order.
    std::stable_sort(order.begin(), order.end(),
                     [&entries](size_t a, size_t b) { return costOf(entries[a]) > costOf(entries[b]); });
    std::atomic<size_t> next{0};
    std::mutex errorLock;
    bool allOk = true;
    auto worker = [&]() {
        // The atomic increment hands each position to exactly one worker. A worker stops when it
        // draws a number past the end, so an empty manifest ends at once.
        for (size_t i = next++; i < order.size(); i = next++) {
            std::string error;
            if (!makeEntry(entries[order[i]], &error)) {
                // The lock covers both allOk and the error list. They are read without it further
                // down, which is sound only because the pool has been joined by then.
                std::lock_guard<std::mutex> hold(errorLock);
                allOk = false;
                errors->push_back(error);
            }
        }
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread works too: 4 threads means 3 in the pool,
    // and 0 or 1 means none.
    for (unsigned t = 1; t < std::max(threads, 1u); ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& t : pool) {
        t.join();
    }
    // Failures arrive in whatever order the threads meet them; sorting makes the report the same
    // from run to run.
    std::sort(errors->begin(), errors->end());

    *summary = PackSummary();
    for (const AssetEntry& e : entries) {
        summary->frames += static_cast<int>(e.frames.size());
        summary->animations += static_cast<int>(e.animations.size());
        summary->sounds += e.isSound() ? 1 : 0;
        for (const std::string& f : e.outputFiles()) {
            std::error_code ec;
            uintmax_t size = std::filesystem::file_size(packFile(_packDir, f), ec);
            // An output that is not on disk is left out of files and bytes, while frames,
            // animations and sounds are counted from the manifest even for entries that failed.
            if (!ec) {
                summary->files += 1;
                summary->bytes += size;
            }
        }
    }
    return allOk;
}

} // namespace assetgen
