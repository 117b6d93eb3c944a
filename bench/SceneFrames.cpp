// What each scene asks of the device, frame by frame: every scene played by its script
// (scripts/*.jsonl; the title scene for ten seconds against the demo server), headless
// with every frame drawn offscreen at the desktop program's frame size, as
// `story --headless --seed 1 --start NAME --script FILE --draw-every-frame
// --no-still-pictures` plays it, as a GPU draws.
// The renderer's frame statistics of each frame the scene shows are gathered and the
// median and worst frame printed: draw calls, pixels covered in frames (1.0 = every
// pixel of the frame once), draws that arrived wholly off-screen, and the stencil
// clears, render-target passes and texture binds besides.
//
// Targets: every scene's worst frame under 3.5 frames of pixels, the jigsaw's under 4
// with at most 16 draw calls; no off-screen draws anywhere. It prints; it checks
// nothing. Each scene runs in a process of its own (the desktop program's run is one
// per process).
//   build/bench/scene_frames            all scenes
//   build/bench/scene_frames NAME...    only those (the names of `story --list-scenes`)
//   build/bench/scene_frames --still-pictures [NAME...]
//                                       as a software rasteriser draws them, still
//                                       pictures on (their passes and pixels counted)
#include "desktop/DesktopApp.h"
#include "desktop/Options.h"
#include "desktop/SceneDirectory.h"

#include "engine/render/FrameStatistics.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* label;
    const char* scene;  // as --start takes it
    const char* script; // under scripts/; null: none
};
const Row kRows[] = {
    {"title", "MainScene", nullptr},
    {"wake-up", "WakeupLayer", "habit_wakeup.jsonl"},
    {"face washing", "WashFaceLayer", "habit_washface.jsonl"},
    {"eating", "EatLayer", "habit_eat.jsonl"},
    {"brushing", "BrushTeethLayer", "habit_brush.jsonl"},
    {"toilet", "PoopooLayer", "habit_toilet.jsonl"},
    {"jigsaw", "PuzzleGameLayer", "puzzle.jsonl"},
    {"sketch", "SketchGameLayer", "sketch.jsonl"},
};

// One frame as the child hands it to the parent.
struct Frame {
    engine::FrameStatistics stats;
    double framePixels = 0.0;
    uint64_t number = 0; // drawn frames since the run began
};

// In the child: plays the scene, writing each of its frames to `out`; the run's exit code.
int playScene(const Row& row, bool stillPictures, int out)
{
    const desktop::SceneDirectory::Entry* entry = desktop::SceneDirectory::find(row.scene);
    if (!entry) {
        std::fprintf(stderr, "scene_frames: no scene %s\n", row.scene);
        return 2;
    }
    const std::string shows = entry->shows ? entry->shows : entry->name;
    char writable[] = "/tmp/scene_frames.XXXXXX";
    if (!mkdtemp(writable)) {
        return 2;
    }
    desktop::Options options;
    options.assets = STORY_ASSET_DIR;
    options.writable = writable;
    options.seed = 1;
    options.start = row.scene;
    if (row.script) {
        options.script = std::string(STORY_SCRIPT_DIR) + row.script;
    }
    options.headless = true;
    options.drawEveryFrame = true;
    // What a phone's GPU is asked, unless told otherwise: still pictures spare a
    // software rasteriser its filtering and are never used on a GPU.
    options.noStillPictures = !stillPictures;
    options.quiet = true;
    uint64_t drawn = 0;
    engine::Renderer::setFrameListener([out, shows, &drawn](const engine::FrameStatistics& stats) {
        ++drawn;
        engine::Director* director = engine::Director::getInstance();
        engine::Renderer* renderer = engine::Renderer::getCurrent();
        // The frames after the scene has handed over to the next one are the next one's.
        if (!renderer || desktop::SceneDirectory::nameOf(director->getRunningScene()) != shows) {
            return;
        }
        Frame frame{stats, static_cast<double>(renderer->getTargetWidth()) * renderer->getTargetHeight(),
                    drawn};
        if (write(out, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) {
            std::abort();
        }
    });
    const int code = desktop::DesktopApp(options).run();
    engine::Renderer::setFrameListener(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(writable, ignored);
    return code;
}

std::vector<Frame> framesOf(const Row& row, bool stillPictures, int* code)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *code = -1;
        return {};
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int result = playScene(row, stillPictures, fds[1]);
        close(fds[1]);
        std::fflush(nullptr);
        _exit(result);
    }
    close(fds[1]);
    std::vector<Frame> frames;
    Frame frame;
    for (;;) {
        const ssize_t got = read(fds[0], &frame, sizeof frame);
        if (got != static_cast<ssize_t>(sizeof frame)) {
            break;
        }
        frames.push_back(frame);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return frames;
}

// Median and worst of one figure over the frames.
template <typename Figure>
std::pair<double, double> medianAndWorst(const std::vector<Frame>& frames, Figure figure)
{
    std::vector<double> values;
    values.reserve(frames.size());
    for (const Frame& f : frames) {
        values.push_back(figure(f));
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// The simulated time of the first frame where a figure is at its worst (the program
// draws one frame every 1/60 s from its first).
template <typename Figure> double worstAt(const std::vector<Frame>& frames, Figure figure)
{
    const auto worst = std::max_element(
        frames.begin(), frames.end(), [&](const Frame& a, const Frame& b) { return figure(a) < figure(b); });
    return static_cast<double>(worst->number - 1) / 60.0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool stillPictures = argc > 1 && std::string(argv[1]) == "--still-pictures";
    const int firstName = stillPictures ? 2 : 1;
    std::vector<const Row*> rows;
    for (const Row& row : kRows) {
        bool wanted = argc <= firstName;
        for (int i = firstName; i < argc; ++i) {
            wanted = wanted || row.scene == std::string(argv[i]) || row.label == std::string(argv[i]);
        }
        if (wanted) {
            rows.push_back(&row);
        }
    }
    std::printf("median / worst frame; pixels in frames of the target\n");
    std::printf("%-13s %6s | %-9s | %-13s | %-9s | %-9s | %-9s | %-9s | worst at (s)\n", "scene", "frames",
                "draws", "pixels", "offscreen", "stencil", "passes", "binds");
    int failures = 0;
    for (const Row* row : rows) {
        int code = 0;
        const std::vector<Frame> frames = framesOf(*row, stillPictures, &code);
        if (frames.empty()) {
            std::printf("%-13s no frames (exit code %d)\n", row->label, code);
            ++failures;
            continue;
        }
        const auto drawCalls = [](const Frame& f) { return f.stats.drawCalls; };
        const auto inFrames = [](const Frame& f) { return f.stats.pixelsDrawn / f.framePixels; };
        const auto draws = medianAndWorst(frames, drawCalls);
        const auto pixels = medianAndWorst(frames, inFrames);
        const auto offscreen = medianAndWorst(frames, [](const Frame& f) { return f.stats.offscreenDraws; });
        const auto stencil = medianAndWorst(frames, [](const Frame& f) { return f.stats.stencilClears; });
        const auto passes = medianAndWorst(frames, [](const Frame& f) { return f.stats.targetPasses; });
        const auto binds = medianAndWorst(frames, [](const Frame& f) { return f.stats.textureBinds; });
        std::printf("%-13s %6zu | %4.0f %4.0f | %6.2f %6.2f | %4.0f %4.0f | %4.0f %4.0f | %4.0f %4.0f | "
                    "%4.0f %4.0f | draws %.2f, pixels %.2f%s\n",
                    row->label, frames.size(), draws.first, draws.second, pixels.first, pixels.second,
                    offscreen.first, offscreen.second, stencil.first, stencil.second, passes.first,
                    passes.second, binds.first, binds.second, worstAt(frames, drawCalls),
                    worstAt(frames, inFrames), code == 0 ? "" : "  (the run failed)");
        std::fflush(stdout);
        failures += code == 0 ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
