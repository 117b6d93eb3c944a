// Windows on a real X display: an X server without a screen (Xvfb) is started for
// each test, programs open their windows on it, and what the windows show is read
// back from the server or compared with a run that needs no display.
#include "support/ChildProcess.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using testing_support::readTextFile;

namespace {

// Each test has its own server and scratch folder: SetUp starts the server and learns its display
// number, runOnDisplay points programs at it, TearDown ends it. The folder is a member, so it is
// removed after TearDown, when the server no longer writes its log there.
class WindowOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.empty());
        startDisplay();
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp failed. The server may then still be -1, and kill with -1
        // would signal every process this user may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            testing_support::waitForChild(server);
        }
    }

    // Xvfb picks a free display number itself and writes it to a pipe once it accepts
    // clients, so parallel tests never race for one.
    void startDisplay()
    {
        int ready[2];
        // Close-on-exec keeps both ends out of other children; Xvfb gets the write end through
        // startChild's keepOpen, under the number passed after -displayfd.
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        const std::string log = folder + "xvfb.log";
        server = testing_support::startChild({XVFB_EXECUTABLE, "-displayfd", std::to_string(ready[1]),
                                              "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                                             {}, log, log, ready[1]);
        // The server must be the only holder of the write end: if it dies, the read below then
        // meets the end of the pipe and fails at once instead of waiting out the poll.
        close(ready[1]);
        ASSERT_GT(server, 0) << "cannot start " << XVFB_EXECUTABLE;
        std::string number;
        // Reads a byte at a time up to the newline that completes the number, waiting at most 20
        // seconds for each: "99" and a newline become ":99".
        for (char c = 0; number.empty() || number.back() != '\n';) {
            pollfd wait{ready[0], POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1) << "Xvfb did not start: " << readTextFile(log);
            ASSERT_EQ(read(ready[0], &c, 1), 1) << "Xvfb stopped: " << readTextFile(log);
            number += c;
        }
        close(ready[0]);
        display = ":" + number.substr(0, number.size() - 1);
    }

    // Runs a program with its windows on the test's display; returns its exit code.
    int runOnDisplay(const std::vector<std::string>& argv, const std::string& log)
    {
        // A program that could not be started gives -1, so a check for exit code 0 catches that as
        // well.
        return testing_support::runChild(
            argv, {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, log, log);
    }

    testing_support::ScratchFolder scratch{"story-window"};
    // Refers into scratch, which must therefore be declared before it.
    const std::string& folder = scratch.path();
    std::string display;
    pid_t server = -1;
};

// The pixels of a PNG, RGBA; empty when it cannot be read.
std::vector<uint8_t> pixelsOf(const std::string& path, int* width, int* height)
{
    // On both early returns width and height keep the values the caller gave them.
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return {};
    }
    // RGBA32 is red, green, blue, alpha in memory order on any machine, so two pictures can be
    // compared byte by byte whatever format their files had.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        return {};
    }
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgba->h; ++y) {
        // Rows lie pitch bytes apart, which can be more than w * 4. Copying just w * 4 bytes drops
        // the padding, so pixel (x, y) starts at (y * w + x) * 4 in the result.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        pixels.insert(pixels.end(), row, row + rgba->w * 4);
    }
    *width = rgba->w;
    *height = rgba->h;
    SDL_FreeSurface(rgba);
    return pixels;
}

} // namespace

TEST_F(WindowOnDisplayTest, AWindowShowsTheFrameItWasGiven)
{
    const std::string log = folder + "probe.log";
    // The probe judges the window in its own process; the test sees its exit code and shows its
    // log when that is not 0.
    EXPECT_EQ(runOnDisplay({WINDOW_PROBE_EXECUTABLE}, log), 0) << readTextFile(log);
}

TEST_F(WindowOnDisplayTest, AResizedWindowKeepsTheFramesShapeBetweenBlackBarsAndTouchesGoThroughIt)
{
    const std::string log = folder + "probe.log";
    EXPECT_EQ(runOnDisplay({WINDOW_PROBE_EXECUTABLE, "letterbox"}, log), 0) << readTextFile(log);
}

TEST_F(WindowOnDisplayTest, TheOverlayIsOnTheWindowAndNeverInTheFrameOrItsFigures)
{
    const std::string log = folder + "probe.log";
    EXPECT_EQ(runOnDisplay({WINDOW_PROBE_EXECUTABLE, "overlay", STORY_BINARY_DIR "/assets"}, log), 0)
        << readTextFile(log);
}

TEST_F(WindowOnDisplayTest, TheWindowLosingFocusSendsTheGameToTheBackgroundUnlessKeptRunning)
{
    for (const bool keepRunning : {false, true}) {
        // Both runs share one scratch folder, so each names its log, events and writable folder
        // after itself.
        const std::string run = folder + (keepRunning ? "kept" : "plain");
        std::vector<std::string> story = {STORY_EXECUTABLE, "--assets", STORY_BINARY_DIR "/assets", "--start",
                                          "ToastBoxShowcase", "--offline",
                                          // Long enough for the focus moves on a loaded machine.
                                          "--frames", "900", "--writable", run + "-w", "--events",
                                          run + ".jsonl"};
        if (keepRunning) {
            story.push_back("--keep-running");
        }
        const std::string log = run + ".log";
        const testing_support::EnvironmentChanges environment = {
            {"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
        // Started without waiting, because the game has to be running while the probe works on the
        // focus.
        const pid_t child = testing_support::startChild(story, environment, log, log);
        ASSERT_GT(child, 0);
        const std::string focusLog = run + "-focus.log";
        // A failed probe does not end the test here, so the game is still waited for below.
        EXPECT_EQ(testing_support::runChild({WINDOW_PROBE_EXECUTABLE, "focus", "Story"}, environment,
                                            focusLog, focusLog),
                  0)
            << readTextFile(focusLog);
        // The event log is read only after the game has ended, when nothing more is written to it.
        ASSERT_EQ(testing_support::waitForChild(child), 0) << readTextFile(log);

        std::vector<std::string> calls;
        std::istringstream lines(readTextFile(run + ".jsonl"));
        for (std::string line; std::getline(lines, line);) {
            // A plain text search: it relies on the log having no spaces around the colons.
            if (line.find("\"type\":\"native\"") != std::string::npos &&
                line.find("\"by\":\"window\"") != std::string::npos) {
                calls.push_back(line.find("applicationDidEnterBackground") != std::string::npos
                                    ? "background"
                                    : "foreground");
            }
        }
        // The whole list is compared, so a second switch or the wrong order fails a plain run, and
        // a single switch fails the kept one.
        const std::vector<std::string> expected =
            keepRunning ? std::vector<std::string>{} : std::vector<std::string>{"background", "foreground"};
        EXPECT_EQ(calls, expected) << (keepRunning ? "--keep-running" : "a plain run");
    }
}

TEST_F(WindowOnDisplayTest, TheStoryWindowDrawsTheFramesAHeadlessRunDraws)
{
    const std::vector<std::string> common = {
        "--assets", STORY_BINARY_DIR "/assets", "--start", "ToastBoxShowcase", "--frames", "70", "--offline"};
    // The two runs differ in their writable folder and picture file, so neither finds what the
    // other saved; the scene and frame count come from common.
    std::vector<std::string> windowed = {STORY_EXECUTABLE, "--writable", folder + "w1", "--shot-at",
                                         "1:" + folder + "window.png"};
    windowed.insert(windowed.end(), common.begin(), common.end());
    std::vector<std::string> headless = {STORY_EXECUTABLE, "--headless", "--writable",
                                         folder + "w2",    "--shot-at",  "1:" + folder + "headless.png"};
    headless.insert(headless.end(), common.begin(), common.end());

    const std::string windowLog = folder + "window.log";
    ASSERT_EQ(runOnDisplay(windowed, windowLog), 0) << readTextFile(windowLog);
    const std::string headlessLog = folder + "headless.log";
    // No environment changes here: this run is not pointed at the test's display.
    ASSERT_EQ(testing_support::runChild(headless, {}, headlessLog, headlessLog), 0)
        << readTextFile(headlessLog);

    int width = 0, height = 0, headlessWidth = 0, headlessHeight = 0;
    const std::vector<uint8_t> window = pixelsOf(folder + "window.png", &width, &height);
    const std::vector<uint8_t> offscreen = pixelsOf(folder + "headless.png", &headlessWidth, &headlessHeight);
    ASSERT_FALSE(window.empty()) << readTextFile(windowLog);
    ASSERT_EQ(width, 1280) << "the window fits the display at the design size";
    ASSERT_EQ(height, 720);
    // The loop below indexes both pictures with one offset, so their sizes must agree first. A
    // headless picture that could not be read leaves 0 here and stops the test.
    ASSERT_EQ(headlessWidth, width);
    ASSERT_EQ(headlessHeight, height);
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        // Counts pixels, not channels: one that is off in three channels adds 1. Going through
        // them all lets a failure tell how much of the picture differs.
        differing += std::memcmp(&window[i], &offscreen[i], 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "pixels that differ between the window and the headless run";
}
