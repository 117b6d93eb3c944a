// Unpacking a certificate bundle as the game does (MyDownloader::uncompress) against
// Info-ZIP's `unzip -q -o` of the same archive, timed alternately in the same run: a
// 60 MB archive of 200 files, 60 % text and 40 % random bytes, made with `zip`. The
// target is at most 0.6 of unzip's time (counter "ratio"). Everything lies in one
// temporary directory ($TMPDIR or /tmp), so both see the same file system and cache.
#include "net/MyDownloader.h"

#include "engine/base/Log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
// Size of all the files together before zipping, 62,914,560 bytes. The last file takes the
// remainder, so the sum is exact and can also serve for the throughput.
constexpr size_t kTotalBytes = size_t{60} << 20;

// Owns the temporary tree: whoever destroys an Archive deletes everything under its root.
struct Archive {
    fs::path root;
    fs::path zip;
    // Stays false until zip has exited with status 0.
    bool made = false;

    ~Archive()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Joins randomly picked words until the size is reached, then cuts the last one, so the result has
// exactly the size asked for. About one separator in twelve is a newline.
std::string text(std::mt19937_64& random, size_t size)
{
    static const char* const kWords[] = {"the",
                                         "little",
                                         "bear",
                                         "wakes",
                                         "up",
                                         "washes",
                                         "his",
                                         "face",
                                         "and",
                                         "brushes",
                                         "teeth",
                                         "before",
                                         "eating",
                                         "rice",
                                         "soup",
                                         "with",
                                         "a",
                                         "spoon",
                                         "then",
                                         "goes",
                                         "to",
                                         "toilet",
                                         "story",
                                         "day",
                                         "morning",
                                         "bright",
                                         "sun",
                                         "window",
                                         "mother",
                                         "calls",
                                         "-----BEGIN",
                                         "CERTIFICATE-----",
                                         "MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkqhkiG9w0BAQUFADBaMQsw",
                                         "-----END",
                                         "0123456789",
                                         "Issuer:",
                                         "Subject:",
                                         "Validity",
                                         "Not",
                                         "After",
                                         "RSA",
                                         "SHA256"};
    constexpr size_t kCount = sizeof kWords / sizeof kWords[0];
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += kWords[random() % kCount];
        out += random() % 12 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

// Random bytes, which deflate can hardly shrink. Only whole 8-byte words are filled: for a size of
// 20, bytes 0 to 15 are random and the last four stay zero.
std::string noise(std::mt19937_64& random, size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = random();
        std::memcpy(&out[i], &word, 8);
    }
    return out;
}

const Archive& archive()
{
    // Built on the first call only and kept until the program exits, so later calls reuse the same
    // files.
    static Archive made = [] {
        Archive a;
        std::string pattern = (fs::temp_directory_path() / "unzip-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer. The root is set only
        // after it succeeds.
        if (!mkdtemp(pattern.data())) {
            return a;
        }
        a.root = pattern;
        const fs::path source = a.root / "source";
        // The fixed seed gives the same file contents on every run, which keeps results
        // comparable.
        std::mt19937_64 random(20240101);
        size_t left = kTotalBytes;
        for (int i = 0; i < kFiles; ++i) {
            // Sizes from half to one and a half times the mean; the last takes what is left.
            const size_t mean = kTotalBytes / kFiles;
            // With a mean of 314,572 bytes, file 0 gets 157,286 and file 1 gets 157,286 + 116,391
            // = 273,677. The first 199 files use about 197.9 means, so the remainder cannot
            // underflow and the last file gets about 2.1 means.
            const size_t size =
                i + 1 == kFiles ? left : mean / 2 + (static_cast<size_t>(i) * 37 % 100) * mean / 100;
            left -= size;
            // Three files in every five are text: 120 of the 200.
            const bool isText = i % 5 < 3;
            const fs::path path = source / ("dir" + std::to_string(i % 10)) /
                                  ("file" + std::to_string(i) + (isText ? ".pem" : ".bin"));
            fs::create_directories(path.parent_path());
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before zip reads it.
            std::ofstream(path, std::ios::binary) << (isText ? text(random, size) : noise(random, size));
        }
        a.zip = a.root / "bundle.zip";
        // Changing into the source folder stores relative names such as dir3/file13.bin. The
        // archive lies outside that folder, so it does not pack itself.
        const std::string command = "cd '" + source.string() + "' && zip -q -r '" + a.zip.string() + "' .";
        a.made = std::system(command.c_str()) == 0;
        return a;
    }();
    return made;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void BM_UncompressAgainstUnzip(benchmark::State& state)
{
    // Kept as a reference, because a copy would delete the shared tree when it went out of scope.
    const Archive& a = archive();
    if (!a.made) {
        state.SkipWithError("cannot make the archive (is zip installed?)");
        return;
    }
    engine::setLogToStderr(false);
    const fs::path ours = a.root / "ours";
    const fs::path theirs = a.root / "theirs";
    MyDownloader downloader("http://127.0.0.1/bundle.zip", ours.string() + "/");
    double oursTotal = 0, theirsTotal = 0;
    for (auto _ : state) {
        // Each round starts with both outputs gone and a fresh copy of the archive in our folder;
        // none of this is timed.
        fs::remove_all(ours);
        fs::remove_all(theirs);
        fs::create_directories(ours);
        fs::copy_file(a.zip, ours / "bundle.zip");

        const Clock::time_point start = Clock::now();
        const bool unpacked = downloader.uncompress("bundle.zip");
        const Clock::time_point middle = Clock::now();
        // The -o flag keeps unzip from stopping to ask about existing files. Its time includes
        // starting the shell and the process.
        const std::string command = "unzip -q -o '" + a.zip.string() + "' -d '" + theirs.string() + "'";
        const bool unzipped = std::system(command.c_str()) == 0;
        const Clock::time_point end = Clock::now();
        if (!unpacked || !unzipped) {
            state.SkipWithError(unpacked ? "unzip failed" : "uncompress failed");
            // Leaves the loop only, so logging is still switched back on below.
            break;
        }
        oursTotal += seconds(middle - start);
        theirsTotal += seconds(end - middle);
        // Only our own unpacking counts as the benchmark's time; unzip's shows up in the counters
        // alone.
        state.SetIterationTime(seconds(middle - start));
    }
    engine::setLogToStderr(true);
    const double runs = static_cast<double>(state.iterations());
    state.counters["uncompress_ms"] = oursTotal / runs * 1e3;
    state.counters["unzip_ms"] = theirsTotal / runs * 1e3;
    // A ratio of totals, not a mean of ratios: 2.4 s against 4.8 s gives 0.5. It is 0 when no
    // round completed.
    state.counters["ratio"] = theirsTotal > 0 ? oursTotal / theirsTotal : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotalBytes));
}
// Manual time makes the library use the value set in each round, and the fixed count gives eight
// rounds whatever their length.
BENCHMARK(BM_UncompressAgainstUnzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace
