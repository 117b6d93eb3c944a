#include "desktop/DesktopApp.h"

#include "desktop/Config.h"
#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"
#include "desktop/SceneDirectory.h"
#include "desktop/ScriptRunner.h"

#include "app/AppDelegate.h"
#include "app/HostBridge.h"

#include "engine/AudioLog.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace desktop {
namespace {

namespace fs = std::filesystem;

// Lives until the process ends: the exit hook and the log sink write to it after
// run() has returned, while static objects are destroyed.
EventLog& processEventLog()
{
    static EventLog* events = new EventLog();
    return *events;
}

// glibc's exit hook, unlike atexit's, is told the exit code.
void writeExitEvent(int code, void*)
{
    processEventLog().exit(code);
}

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "story: %s\n", message.c_str());
    processEventLog().logLine("story: " + message);
    return code;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// The generated pack, where the build puts it: build/assets/ next to build/platform/desktop/story.
std::string defaultAssetFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "assets/";
    }
    return withSlash((program.parent_path() / ".." / ".." / "assets").lexically_normal().string());
}

std::string defaultWritableFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return withSlash(dataHome) + "storygame/";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return withSlash(home) + ".local/share/storygame/";
    }
    return "/tmp/storygame-" + std::to_string(getuid()) + "/";
}

// Relative folders are taken from the working directory now, whatever changes it later.
std::string absoluteFolder(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return withSlash(error ? path : absolute.lexically_normal().string());
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Points the file utilities at the asset and writable folders. Folders that were asked
// for must be usable; the defaults may be missing, with a log line.
bool setUpFolders(const Options& options, std::string* assets, std::string* writable, std::string* error)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!options.assets.empty()) {
        *assets = absoluteFolder(options.assets);
        if (!isDirectory(*assets)) {
            *error = "the asset folder '" + *assets + "' does not exist";
            return false;
        }
    } else {
        *assets = defaultAssetFolder();
        if (!isDirectory(*assets)) {
            engine::log("story: no asset pack at %s (build the 'assets' target, or give --assets)",
                        assets->c_str());
        }
    }
    files->setSearchPaths({*assets});

    *writable = options.writable.empty() ? defaultWritableFolder() : absoluteFolder(options.writable);
    if (!files->createDirectory(*writable)) {
        if (!options.writable.empty()) {
            *error = "cannot create the writable folder '" + *writable + "'";
            return false;
        }
        engine::log("story: cannot create the writable folder %s; settings will not be kept",
                    writable->c_str());
    }
    files->setWritablePath(*writable);
    return true;
}

} // namespace

DesktopApp::DesktopApp(Options options) : _options(std::move(options)) {}

int DesktopApp::run()
{
    EventLog& events = processEventLog();
    if (!_options.events.empty()) {
        std::string openError;
        if (!events.open(_options.events, &openError)) {
            return fail(2, openError);
        }
        static bool hooked = false;
        if (!hooked) {
            hooked = on_exit(writeExitEvent, nullptr) == 0;
        }
    }
    engine::setLogToStderr(!_options.quiet);
    engine::addLogSink([&events](const std::string& line) { events.logLine(line); });

    std::string error;
    std::vector<ScriptInput> inputs;
    if (!_options.script.empty() && !loadScript(_options.script, &inputs, &error)) {
        return fail(2, error);
    }
    const SceneDirectory::Entry* start = nullptr;
    if (!_options.start.empty()) {
        start = SceneDirectory::find(_options.start);
        if (!start) {
            return fail(2, "no scene named \"" + _options.start + "\" (--list-scenes prints them)");
        }
    }

    std::string assets;
    std::string writable;
    if (!setUpFolders(_options, &assets, &writable, &error)) {
        return fail(2, error);
    }

    Config config = Config::loadFromAssets();
    for (const auto& [key, value] : _options.configValues) {
        config.set(key, value);
    }
    if (_options.printConfig) {
        std::printf("%s\n", config.toJson().c_str());
        return 0;
    }
    engine::log("story: assets %s, writable %s, init server %s", assets.c_str(), writable.c_str(),
                config.get(Config::kInitServer).c_str());

    if (_options.seed) {
        engine::setFixedRandomSeed(*_options.seed);
    }
    std::srand(engine::randomSeed());

    engine::Director* director = engine::Director::getInstance();
    director->setSceneSwitchObserver(
        [&events](engine::Scene* scene) { events.scene(SceneDirectory::nameOf(scene)); });
    engine::UserDefault::setWriteObserver(
        [&events](const std::string& key, const std::string& value) { events.setting(key, value); });

    AppDelegate app;
    DesktopHost::Settings settings;
    settings.online = !_options.offline;
    settings.versionCode = _options.versionCode;
    settings.packageId = _options.packageId;
    settings.storePage = config.get(Config::kStorePage);
    settings.openLinks = _options.openLinks;
    DesktopHost host(settings, &app, &events);
    HostBridge::install(&host);
    ScriptRunner script(std::move(inputs), &host, &events);

    events.native("applicationDidFinishLaunching", "launch");
    if (!app.applicationDidFinishLaunching()) {
        HostBridge::install(nullptr);
        return fail(1, "the game did not launch");
    }
    if (start) {
        engine::Scene* scene = start->create();
        if (!scene) {
            HostBridge::install(nullptr);
            return fail(1, std::string("the scene ") + start->name + " could not be created");
        }
        // Replaces the logo scene before it has entered, so only this one ever runs.
        director->replaceScene(scene);
    }

    uint64_t limit = UINT64_MAX;
    if (_options.frames) {
        limit = *_options.frames;
    } else if (!script.hasQuit()) {
        limit = std::max(frameForTime(kDefaultSeconds), script.lastFrame() + frameForTime(1.0));
    }
    uint64_t frame = 0;
    for (; frame < limit; ++frame) {
        events.setFrame(frame);
        host.tick(frame);
        if (!script.applyDue(frame)) {
            break;
        }
        director->mainLoop(static_cast<float>(EventLog::kFrameSeconds));
        events.recordNewSounds();
    }
    events.setFrame(frame);

    HostBridge::install(nullptr);
    engine::UserDefault::destroyInstance();
    return 0;
}

} // namespace desktop
