#include "desktop/DesktopApp.h"

#include "app/AppConfig.h"
#include "demo-server/DemoServer.h"
#include "desktop/Autoplayer.h"
#include "desktop/Config.h"
#include "desktop/DesktopHost.h"
#include "desktop/DesktopOverlay.h"
#include "desktop/DesktopWindow.h"
#include "desktop/EventLog.h"
#include "desktop/Folders.h"
#include "desktop/MixerAudioBackend.h"
#include "desktop/SceneDirectory.h"
#include "desktop/ScriptRunner.h"
#include "desktop/WindowControls.h"
#include "desktop/WindowInput.h"

#include "app/AppDelegate.h"
#include "app/HostBridge.h"

#include "engine/audio/AudioLog.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/store/UserDefault.h"
#include "engine/timing/Scheduler.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <strings.h>
#include <unistd.h>

namespace desktop {
namespace {

bool isLoopbackAddress(const std::string& url)
{
    for (const char* prefix :
         {"http://127.0.0.1", "http://localhost", "https://127.0.0.1", "https://localhost"}) {
        if (url.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The maker's server: --server names one; otherwise, when the configuration points
// at loopback, a demo server started here on a free port stands in for it. The
// command line's --config values still win. Returns the demo server, kept for the run.
std::unique_ptr<demo::DemoServer> connectServer(const Options& options, Config* config)
{
    std::unique_ptr<demo::DemoServer> server;
    std::string base = options.server;
    if (base.empty() && isLoopbackAddress(config->get(Config::kInitServer))) {
        server = std::make_unique<demo::DemoServer>();
        std::string error;
        if (server->start(0, &error)) {
            base = server->baseUrl();
            engine::log("story: demo server on %s", base.c_str());
        } else {
            engine::log("story: the demo server did not start (%s); keeping the configured addresses",
                        error.c_str());
            server.reset();
        }
    }
    if (!base.empty()) {
        for (const auto& [key, value] : demo::DemoServer::configurationFor(base)) {
            config->set(key, value);
        }
        for (const auto& [key, value] : options.configValues) {
            config->set(key, value);
        }
    }
    return server;
}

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

// Said whatever --quiet asks: the player must know, though the game goes on.
void warn(const std::string& message)
{
    std::fprintf(stderr, "story: %s\n", message.c_str());
    processEventLog().logLine("story: " + message);
}

// Why no window opened, and what to run instead: a machine without a display still
// plays the story offscreen.
std::string noWindowMessage()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (!x11 || !*x11) && (!wayland || !*wayland);
    std::string message =
        noDisplay ? "there is no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)"
                  : "cannot open a window";
    message += "; to play offscreen on simulated time instead, run for example\n"
               "    ./run --headless --seconds 30 --shot-at 5:story.png\n"
               "(--help lists the options)";
    return message;
}

// A window needs a screen; SDL's offscreen and dummy video drivers have none.
bool noDisplayChosen()
{
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
}

// Opens the window (kept in `window`, which outlives the renderer), makes the game's
// view its size and plays sound for real (or silently, with a log line, when there is
// no sound device). Null when no window opens.
std::unique_ptr<engine::Renderer> openWindow(std::unique_ptr<DesktopWindow>* window,
                                             MixerAudioBackend** sound)
{
    *window = DesktopWindow::open("Story");
    if (!*window) {
        return nullptr;
    }
    engine::Renderer::Settings settings;
    settings.mode = engine::Renderer::Mode::Window;
    settings.surface = window->get();
    std::unique_ptr<engine::Renderer> renderer = engine::Renderer::create(settings);
    if (!renderer) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize((*window)->getWindow(), &width, &height);
    // The desktop brings its own view, as the phone's activity does; the game keeps it.
    engine::GLView* view = engine::GLView::create("story");
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    engine::Director::getInstance()->setOpenGLView(view);
    renderer->installAsSceneDrawer();

    engine::AudioBackend::shutdown();
    if (std::unique_ptr<MixerAudioBackend> mixer = MixerAudioBackend::create()) {
        *sound = mixer.get();
        engine::AudioBackend::install(std::move(mixer));
    } else {
        engine::log("story: no sound device; the game plays silently");
    }
    return renderer;
}

// Writes the frame that has just run to each file. Offscreen nothing draws by itself,
// so the frame is drawn here first; a window has drawn it already (or, paused, shows
// the last one drawn).
bool writeShots(engine::Renderer* renderer, bool windowed, const std::vector<std::string>& files,
                std::string* error)
{
    if (files.empty() || !renderer) {
        return true;
    }
    engine::Director* director = engine::Director::getInstance();
    if (!windowed) {
        renderer->drawScene(director->getRunningScene());
    }
    for (const std::string& file : files) {
        if (!renderer->saveScreenshot(file)) {
            *error = "cannot write the screenshot " + file;
            return false;
        }
        engine::log("story: wrote the screenshot %s", file.c_str());
    }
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

    Folders folders;
    if (!folders.setUp(_options, &error)) {
        return fail(2, error);
    }
    const std::string& assets = folders.assets;
    const std::string& writable = folders.writable;

    Config config = Config::loadFromAssets();
    for (const auto& [key, value] : _options.configValues) {
        if (!config.has(key)) {
            return fail(2,
                        "--config: config.json has no key \"" + key + "\" (it has " + config.keyList() + ")");
        }
        config.set(key, value);
    }
    if (_options.printConfig) {
        std::printf("%s\n", config.toJson().c_str());
        return 0;
    }
    if (!folders.hasFirstAssets(&error)) {
        return fail(2, error);
    }
    if (!folders.writeProblem.empty()) {
        warn(folders.writeProblem);
    }
    const std::unique_ptr<demo::DemoServer> demoServer = connectServer(_options, &config);
    for (const auto& [key, value] : config.values()) {
        AppConfig::getInstance()->set(key, value);
    }
    engine::log("story: assets %s, writable %s, init server %s", assets.c_str(), writable.c_str(),
                config.get(Config::kInitServer).c_str());

    if (_options.seed) {
        engine::setFixedRandomSeed(*_options.seed);
    }
    std::srand(engine::randomSeed());

    const bool windowed = !_options.headless && !noDisplayChosen();
    engine::Director* director = engine::Director::getInstance();
    director->setSceneSwitchObserver(
        [&events](engine::Scene* scene) { events.scene(SceneDirectory::nameOf(scene)); });
    engine::UserDefault::setWriteObserver(
        [&events](const std::string& key, const std::string& value) { events.setting(key, value); });
    engine::UserDefault::setFlushObserver([&events](bool ok) { events.flush(ok); });
    // Answers awaited: a headless run keeps to wall time while there are some (below).
    auto awaited = std::make_shared<int>(0);
    engine::HttpClient::setSendObserver([&events, awaited](engine::HttpRequest& request) {
        const bool post = request.getRequestType() == engine::HttpRequest::Type::POST;
        events.request(post ? "POST" : "GET", request.getUrl(),
                       std::string(request.getRequestData(), request.getRequestDataSize()));
        // A report nobody waits for still counts: were the run to race past it, the
        // end of the run would cancel it before the server heard it.
        engine::HttpRequest::ResponseCallback heard = request.getResponseCallback();
        ++*awaited;
        request.setResponseCallback(
            [awaited, heard](engine::HttpClient* client, engine::HttpResponse* response) {
                --*awaited;
                if (heard) {
                    heard(client, response);
                }
            });
    });

    AppDelegate app;
    DesktopHost::Settings settings;
    settings.online = !_options.offline;
    settings.versionCode = _options.versionCode;
    settings.packageId = _options.packageId;
    settings.storePage = config.get(Config::kStorePage);
    settings.openLinks = _options.openLinks;
    DesktopHost host(settings, &app, &events);
    ScriptRunner script(std::move(inputs), &host, &events);

    std::vector<ShotRequest> shots = _options.shots;
    std::stable_sort(shots.begin(), shots.end(), [](const ShotRequest& a, const ShotRequest& b) {
        return frameForTime(a.t) < frameForTime(b.t);
    });
    const uint64_t lastShot = shots.empty() ? 0 : frameForTime(shots.back().t);
    uint64_t limit = UINT64_MAX;
    if (_options.frames) {
        limit = *_options.frames;
        if (!shots.empty() && lastShot >= limit) {
            char when[32];
            std::snprintf(when, sizeof when, "%g", shots.back().t);
            return fail(2, std::string("the shot at ") + when + " s comes after the end of the run");
        }
    } else if (_options.autoplay) {
        // The autoplayer ends the run when its story is over.
    } else if (!windowed && !script.hasQuit()) {
        limit =
            std::max({frameForTime(kDefaultSeconds), script.lastFrame() + frameForTime(1.0), lastShot + 1});
    }

    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    MixerAudioBackend* sound = nullptr;
    if (windowed) {
        renderer = openWindow(&window, &sound);
        if (!renderer) {
            return fail(1, noWindowMessage());
        }
    } else if (!shots.empty() || script.hasShots() || !_options.gallery.empty() || _options.drawEveryFrame) {
        engine::Renderer::Settings offscreen;
        renderer = engine::Renderer::create(offscreen);
        if (!renderer) {
            return fail(1, "cannot draw offscreen for the screenshots");
        }
    }
    if (renderer) {
        engine::log("story: drawing with %s", renderer->getDescription().c_str());
        if (_options.noStillPictures) {
            renderer->setStillPicturesEnabled(false);
        }
    }

    HostBridge::install(&host);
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

    std::unique_ptr<Autoplayer> autoplayer;
    if (_options.autoplay) {
        Autoplayer::Settings play;
        play.loops = _options.loops;
        play.printTimeline = _options.events.empty();
        if (!_options.gallery.empty()) {
            play.gallery = absoluteFolder(_options.gallery);
            if (!engine::FileUtils::getInstance()->createDirectory(play.gallery)) {
                HostBridge::install(nullptr);
                return fail(2, "cannot create the gallery folder '" + play.gallery + "'");
            }
        }
        autoplayer = std::make_unique<Autoplayer>(play, &events);
    }
    const uint64_t wallStart = SDL_GetPerformanceCounter();
    // Strict: the first missing asset ends the run after its frame.
    auto missing = std::make_shared<std::string>();
    if (_options.strict) {
        engine::setMissingAssetHandler([missing](const std::string& kind, const std::string& name) {
            if (missing->empty()) {
                *missing = kind + ": " + name;
            }
        });
    }

    WindowInput input(&events, window.get());
    WindowControls controls(_options, window.get(), sound, &host);
    DesktopOverlay overlay;
    std::vector<std::string> keyShots;
    double frameMilliseconds = 0.0;
    FramePacer pacer(EventLog::kFrameSeconds);
    size_t nextShot = 0;
    uint64_t frame = 0;
    for (; frame < limit; ++frame) {
        events.setFrame(frame);
        const uint64_t frameStart = SDL_GetPerformanceCounter();
        bool open = true;
        for (SDL_Event event; windowed && open && SDL_PollEvent(&event);) {
            const WindowCommand command = input.handle(event);
            open = command != WindowCommand::Close;
            controls.apply(command, frame, &overlay, &keyShots);
        }
        if (!open) {
            break;
        }
        host.tick(frame);
        if (!script.applyDue(frame)) {
            break;
        }
        if (autoplayer && !autoplayer->step(frame)) {
            break;
        }
        director->mainLoop(static_cast<float>(EventLog::kFrameSeconds));
        events.recordNewSounds();
        if (!missing->empty()) {
            break;
        }

        std::vector<std::string> files = script.takeShots();
        files.insert(files.end(), keyShots.begin(), keyShots.end());
        keyShots.clear();
        if (autoplayer) {
            for (std::string& file : autoplayer->takeShots()) {
                files.push_back(std::move(file));
            }
        }
        if (_options.drawEveryFrame && !windowed && renderer) {
            if (files.empty()) {
                renderer->drawScene(director->getRunningScene());
            }
            // Offscreen the frame ends with a flush, where a window swaps.
            renderer->present();
        }
        for (; nextShot < shots.size() && frameForTime(shots[nextShot].t) <= frame; ++nextShot) {
            files.push_back(shots[nextShot].file);
        }
        if (!writeShots(renderer.get(), windowed, files, &error)) {
            HostBridge::install(nullptr);
            return fail(2, error);
        }
        if (windowed) {
            overlay.draw(renderer.get(), host, frame, frameMilliseconds);
            renderer->present();
            frameMilliseconds = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) * 1000.0 /
                                static_cast<double>(SDL_GetPerformanceFrequency());
            pacer.wait();
        } else if (*awaited > 0) {
            // Simulated time would race past a real server's answer: while the game
            // waits for one, a frame takes its real time, as on a phone, or ends when
            // an answer comes.
            pacer.waitForAnswer(director->getScheduler());
        }
    }
    events.setFrame(frame);

    int code = 0;
    if (!missing->empty()) {
        engine::setMissingAssetHandler(nullptr);
        std::fprintf(stderr, "story: strict: missing %s\n", missing->c_str());
        engine::log("story: strict: missing %s", missing->c_str());
        code = 1;
    }
    if (autoplayer) {
        const double wall = static_cast<double>(SDL_GetPerformanceCounter() - wallStart) /
                            static_cast<double>(SDL_GetPerformanceFrequency());
        if (_options.events.empty()) {
            std::fputs(autoplayer->timeline(wall).c_str(), stdout);
            std::fflush(stdout);
        }
        if (autoplayer->failed()) {
            std::fprintf(stderr, "story: autoplay: %s\n", autoplayer->failure().c_str());
            engine::log("story: autoplay: %s", autoplayer->failure().c_str());
            code = 1;
        }
    }

    HostBridge::install(nullptr);
    engine::UserDefault::destroyInstance();
    if (windowed) {
        // Closes the sound device while the window is still there.
        engine::AudioBackend::shutdown();
    }
    return code;
}

} // namespace desktop
