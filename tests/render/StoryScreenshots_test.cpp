// The real `story` program taking screenshots headless: --shot-at and the script's
// shot lines write the frame of their time as a PNG of the frame size, and a shot
// that cannot be taken ends the run with code 2.
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/TestDriver.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the `story` executable as a child process and judges it from outside, by its exit code, its
// error text and its event log. The fixture's story() puts a test's arguments after a fixed
// headless command line, waits for the child and gathers those three results into one StoryRun.
// One test takes three shots in a single run and checks the time, size and pixels of each. The
// other starts a run for each request that must fail and looks for its message.
struct StoryRun {
    int exitCode = -1;
    std::string err;
    std::vector<testing_support::EventLine> events;
};

class StoryScreenshotsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Paths are made by appending to
    // folder, so an empty one would turn them into names in the working directory.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    StoryRun story(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {STORY_EXECUTABLE,
                                         "--headless",
                                         "--quiet",
                                         "--seed",
                                         "1",
                                         "--assets",
                                         testing_support::TestDriver::defaultAssetRoot(),
                                         "--writable",
                                         folder + "w",
                                         "--events",
                                         folder + "e.jsonl"};
        argv.insert(argv.end(), args.begin(), args.end());
        StoryRun run;
        run.exitCode = testing_support::runChild(argv, {}, "/dev/null", folder + "stderr.txt");
        // Not an ASSERT, which returns without a value and so cannot stand in a function that
        // returns a StoryRun.
        EXPECT_GE(run.exitCode, 0) << "cannot start " << argv[0];
        run.err = testing_support::readTextFile(folder + "stderr.txt");
        run.events = testing_support::readEventLog(folder + "e.jsonl");
        return run;
    }

    // The simulated time of the event log's line about writing `file`; negative when none.
    static double shotTime(const StoryRun& run, const std::string& file)
    {
        const testing_support::EventLine* line =
            testing_support::findEvent(run.events, "log", "line", "story: wrote the screenshot " + file);
        if (line) {
            return line->t;
        }
        // No shot is due before 0, so a missing line fails the comparison with the expected time.
        return -1.0;
    }

    // Declared before folder, whose initialiser calls path() on it: members are built in the order
    // of their declaration.
    testing_support::ScratchFolder scratch{"story-shots"};
    const std::string& folder = scratch.path();
};

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

} // namespace

TEST_F(StoryScreenshotsTest, ShotsAreWrittenAtTheirTimesAsPNGsOfTheFrame)
{
    // The stream is a temporary, closed at the end of the statement, so the whole script is on
    // disk before the child starts. Its quit at 1 s leaves time for the shot at 0.75 s.
    std::ofstream(folder + "s.jsonl") << "{\"t\": 0.75, \"type\": \"shot\", \"file\": \"" << folder
                                      << "scripted.png\"}\n{\"t\": 1, \"type\": \"quit\"}\n";
    const StoryRun run = story({"--script", folder + "s.jsonl", "--shot-at", "0.5:" + folder + "logo.png",
                                "--shot-at=0:" + folder + "first.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const struct {
        const char* file;
        double t;
    } shots[] = {{"first.png", 0.0}, {"logo.png", 0.5}, {"scripted.png", 0.75}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        const std::string path = folder + shot.file;
        EXPECT_DOUBLE_EQ(shotTime(run, path), shot.t);
        std::unique_ptr<SDL_Surface, SurfaceFree> image(IMG_Load(path.c_str()));
        ASSERT_TRUE(image) << IMG_GetError();
        EXPECT_EQ(image->w, 1280);
        EXPECT_EQ(image->h, 720);
        // The logo scene is black for its first second.
        std::unique_ptr<SDL_Surface, SurfaceFree> rgba(
            SDL_ConvertSurfaceFormat(image.get(), SDL_PIXELFORMAT_RGBA32, 0));
        ASSERT_TRUE(rgba);
        const auto* pixels = static_cast<const uint8_t*>(rgba->pixels);
        int lit = 0;
        for (int y = 0; y < rgba->h; ++y) {
            for (int x = 0; x < rgba->w; ++x) {
                // RGBA32 lays the bytes out as red, green, blue, alpha on any machine. Rows are
                // pitch bytes apart, which may be more than w * 4: pixel (3, 2) starts at 2 *
                // pitch + 12.
                const uint8_t* p = pixels + y * rgba->pitch + x * 4;
                lit += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
                EXPECT_EQ(p[3], 255) << "a screenshot is opaque";
            }
        }
        EXPECT_EQ(lit, 0);
    }
}

TEST_F(StoryScreenshotsTest, AShotThatCannotBeTakenEndsTheRunWithCodeTwo)
{
    // The first two requests are malformed, the third asks for a time the run does not reach, and
    // the last is well formed but names a folder that is not there.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--shot-at", "soon:x.png"}, "--shot-at needs SECONDS:FILE"},
        {{"--shot-at", "1:"}, "--shot-at needs SECONDS:FILE"},
        {{"--frames", "30", "--shot-at", "0.5:x.png"}, "the shot at 0.5 s comes after the end of the run"},
        {{"--frames", "3", "--shot-at", "0:/nonexistent/folder/x.png"},
         "cannot write the screenshot /nonexistent/folder/x.png"},
    };
    for (const auto& c : cases) {
        const StoryRun run = story(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}
