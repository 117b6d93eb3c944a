// Windows on a real X display: an X server without a screen (Xvfb) is started for
// each test, programs open their windows on it, and what the windows show is read
// back from the server or compared with a run that needs no display.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Starts `argv` with the environment changed by `overrides` and its output going to
// `out`; returns the child's pid, or -1.
pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
            const std::string& out, posix_spawn_file_actions_t* extra = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (overrides.count(entry.substr(0, entry.find('='))) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        env.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (std::string& a : copies) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t own;
    posix_spawn_file_actions_t* actions = extra;
    if (!actions) {
        posix_spawn_file_actions_init(&own);
        actions = &own;
    }
    posix_spawn_file_actions_addopen(actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], actions, nullptr, args.data(), envp.data());
    if (!extra) {
        posix_spawn_file_actions_destroy(&own);
    }
    return error == 0 ? pid : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class WindowOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "story-window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        startDisplay();
    }

    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitFor(server);
        }
        std::filesystem::remove_all(folder);
    }

    // Xvfb picks a free display number itself and writes it to a pipe once it accepts
    // clients, so parallel tests never race for one.
    void startDisplay()
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        server = start({XVFB_EXECUTABLE, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                        "1600x1000x24", "-nolisten", "tcp"},
                       {}, folder + "xvfb.log", &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        ASSERT_GT(server, 0) << "cannot start " << XVFB_EXECUTABLE;
        std::string number;
        for (char c = 0; number.empty() || number.back() != '\n';) {
            pollfd wait{ready[0], POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1) << "Xvfb did not start: " << readFile(folder + "xvfb.log");
            ASSERT_EQ(read(ready[0], &c, 1), 1) << "Xvfb stopped: " << readFile(folder + "xvfb.log");
            number += c;
        }
        close(ready[0]);
        display = ":" + number.substr(0, number.size() - 1);
    }

    // Runs a program with its windows on the test's display; returns its exit code.
    int runOnDisplay(const std::vector<std::string>& argv, const std::string& log)
    {
        const pid_t pid = start(
            argv, {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, log);
        return pid > 0 ? waitFor(pid) : -1;
    }

    std::string folder;
    std::string display;
    pid_t server = -1;
};

// The pixels of a PNG, RGBA; empty when it cannot be read.
std::vector<uint8_t> pixelsOf(const std::string& path, int* width, int* height)
{
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return {};
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        return {};
    }
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgba->h; ++y) {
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
    EXPECT_EQ(runOnDisplay({WINDOW_PROBE_EXECUTABLE}, log), 0) << readFile(log);
}

TEST_F(WindowOnDisplayTest, TheStoryWindowDrawsTheFramesAHeadlessRunDraws)
{
    const std::vector<std::string> common = {
        "--assets", STORY_BINARY_DIR "/assets", "--start", "ToastBoxShowcase", "--frames", "70", "--offline"};
    std::vector<std::string> windowed = {STORY_EXECUTABLE, "--writable", folder + "w1", "--shot-at",
                                         "1:" + folder + "window.png"};
    windowed.insert(windowed.end(), common.begin(), common.end());
    std::vector<std::string> headless = {STORY_EXECUTABLE, "--headless", "--writable",
                                         folder + "w2",    "--shot-at",  "1:" + folder + "headless.png"};
    headless.insert(headless.end(), common.begin(), common.end());

    const std::string windowLog = folder + "window.log";
    ASSERT_EQ(runOnDisplay(windowed, windowLog), 0) << readFile(windowLog);
    const pid_t pid = start(headless, {}, folder + "headless.log");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitFor(pid), 0) << readFile(folder + "headless.log");

    int width = 0, height = 0, headlessWidth = 0, headlessHeight = 0;
    const std::vector<uint8_t> window = pixelsOf(folder + "window.png", &width, &height);
    const std::vector<uint8_t> offscreen = pixelsOf(folder + "headless.png", &headlessWidth, &headlessHeight);
    ASSERT_FALSE(window.empty()) << readFile(windowLog);
    ASSERT_EQ(width, 1280) << "the window fits the display at the design size";
    ASSERT_EQ(height, 720);
    ASSERT_EQ(headlessWidth, width);
    ASSERT_EQ(headlessHeight, height);
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        differing += std::memcmp(&window[i], &offscreen[i], 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "pixels that differ between the window and the headless run";
}
