/*
 * Runs the game inside a browser page: start builds one Page from the URL parameters and hands it
 * to the browser's frame callback, where browserFrame calls runFrame once or more and then draws.
 * The event log, observers, host, canvas, renderer, sound and input are in place before the game
 * launches, so what happens during launch is already recorded. An unknown scene name or a failed
 * canvas, renderer or launch returns before the frame loop is registered; a run that ends later
 * goes through Page::end. Results reach the page as fields on Module.
 */
#include "web/WebApp.h"

#include "desktop/Autoplayer.h"
#include "desktop/Config.h"
#include "desktop/EventLog.h"
#include "desktop/SceneDirectory.h"
#include "desktop/ScriptRunner.h"
#include "desktop/autoplay/Look.h"
#include "web/WebAudioBackend.h"
#include "web/WebCanvas.h"
#include "web/WebHost.h"
#include "web/WebInput.h"

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "app/HostBridge.h"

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

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
// library_story.js
int story_page_parameter(const char* name, char* out, int size);
void story_sync_settings();
}

namespace web {
namespace {

constexpr const char* kAssets = "/assets/";
// IndexedDB behind it: the settings survive a reload.
constexpr const char* kSavedFolder = "/storage/";
// An autoplayed page always plays a first start, whatever a page played by hand saved.
constexpr const char* kAutoplayFolder = "/autoplay/";
constexpr const char* kPageConfig = "/web-config.json";
constexpr const char* kShotFile = "/shot.png";
// What the page answers when the game asks which app it is.
constexpr const char* kPackageId = "org.storygame.web";
// The longest step of game time one browser frame may take: a tab that was hidden for
// a minute does not jump a minute ahead.
constexpr double kLongestStep = 0.1;

// A negative length from the page selects the fallback; zero or more returns what was written, so
// a parameter can come back as an empty string.
std::string parameter(const char* name, const std::string& fallback = "")
{
    char value[512];
    const int length = story_page_parameter(name, value, sizeof value);
    return length < 0 ? fallback : std::string(value);
}

// The whole text has to be a number: "12" gives 12, while "12x" leaves strtol stopped at the x and
// gives the fallback, as does an empty text.
int numberParameter(const char* name, int fallback)
{
    const std::string text = parameter(name);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' ? fallback : static_cast<int>(value);
}

void setExit(int code)
{
    EM_ASM({ Module.storyExit = $0; }, code);
}

// Everything one page runs, alive as long as the page.
struct Page {
    bool autoplay = false;
    bool fixedStep = false;
    int speed = 1;
    // No run reaches this frame number, so without shotAt no screenshot is taken.
    uint64_t shotFrame = UINT64_MAX;
    desktop::EventLog events;
    AppDelegate app;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<WebCanvas> canvas;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<WebInput> input;
    std::unique_ptr<desktop::Autoplayer> autoplayer;
    WebAudioBackend* sound = nullptr; // owned by AudioBackend
    std::shared_ptr<int> awaited = std::make_shared<int>(0);
    std::shared_ptr<std::string> missing = std::make_shared<std::string>();
    uint64_t frame = 0;
    double lastTime = 0.0;
    bool over = false;

    void end(int code);
    bool runFrame(double dt);
    void browserFrame();
};

Page* s_page = nullptr;

// Cancelling the loop prevents further callbacks but does not leave the current one, so runFrame
// returns false after calling this and browserFrame then returns without drawing.
void Page::end(int code)
{
    over = true;
    emscripten_cancel_main_loop();
    if (autoplayer && autoplayer->failed()) {
        engine::log("story: autoplay: %s", autoplayer->failure().c_str());
    }
    events.exit(code);
    setExit(code);
}

// One frame of the game; false when the run is over.
bool Page::runFrame(double dt)
{
    events.setFrame(frame);
    host->tick(frame);
    if (autoplayer && !autoplayer->step(frame)) {
        end(autoplayer->failed() ? 1 : 0);
        return false;
    }
    engine::Director::getInstance()->mainLoop(static_cast<float>(dt));
    events.recordNewSounds();
    // Looked at after the game's step, so a missing asset ends the run on the frame that asked for
    // it, and one missed during launch is caught by the first check.
    if (!missing->empty()) {
        engine::log("story: strict: missing %s", missing->c_str());
        end(1);
        return false;
    }
    if (frame == shotFrame) {
        // Drawn here because the shot need not be the last frame of a browser callback: at speed
        // 10, with no request waiting, frame 25 falls inside the batch 20 to 29, and browserFrame
        // draws only the state after 29.
        renderer->drawScene(engine::Director::getInstance()->getRunningScene());
        if (renderer->saveScreenshot(kShotFile)) {
            EM_ASM({ Module.storyShot = $0; }, static_cast<int>(frame));
        }
    }
    ++frame;
    return true;
}

void Page::browserFrame()
{
    canvas->fitToPage();
    const double now = emscripten_get_now() / 1000.0;
    double dt = desktop::EventLog::kFrameSeconds;
    // lastTime is still 0 on the first callback, which therefore takes one fixed frame; later a
    // gap of 0.25 s is cut to 0.1 s, and a clock that went backwards gives 0.
    if (!fixedStep && lastTime > 0.0) {
        dt = std::clamp(now - lastTime, 0.0, kLongestStep);
    }
    lastTime = now;
    // While the game waits for the server a frame takes its real time, as on a phone;
    // otherwise a fast run may play several frames in one.
    const int frames = *awaited > 0 ? 1 : speed;
    // Each game frame of a batch gets the full dt rather than a share of it, so speed multiplies
    // game time: at speed 4 a 16 ms callback advances the game by 64 ms.
    for (int i = 0; i < frames; ++i) {
        if (!runFrame(dt)) {
            return;
        }
    }
    renderer->drawScene(engine::Director::getInstance()->getRunningScene());
    renderer->present();
    EM_ASM({ Module.storyFrame = $0; }, static_cast<int>(frame));
}

// The page's configuration over the asset pack's: the server that served the page.
void applyPageConfig(desktop::Config* config)
{
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(kPageConfig);
    if (text.empty()) {
        engine::log("web: no %s; keeping the asset pack's addresses", kPageConfig);
        return;
    }
    const desktop::Config page = desktop::Config::parse(text, kPageConfig);
    for (const auto& [key, value] : page.values()) {
        // The page can only replace settings the asset pack already has, and only with something:
        // an unknown key or an empty value is skipped.
        if (config->has(key) && !value.empty()) {
            config->set(key, value);
        }
    }
}

// Has to run before the launch, so that its scenes, settings and requests are seen. The observers
// hold a reference to the page's event log, which stays valid because start never deletes the
// page.
void observe(Page* page, bool saved)
{
    engine::Director* director = engine::Director::getInstance();
    desktop::EventLog& events = page->events;
    director->setSceneSwitchObserver(
        [&events](engine::Scene* scene) { events.scene(desktop::SceneDirectory::nameOf(scene)); });
    engine::UserDefault::setWriteObserver(
        [&events](const std::string& key, const std::string& value) { events.setting(key, value); });
    engine::UserDefault::setFlushObserver([&events, saved](bool ok) {
        events.flush(ok);
        // The page is asked to sync only after a flush that worked, and not at all when an
        // autoplayed run writes to its own folder.
        if (ok && saved) {
            story_sync_settings();
        }
    });
    auto awaited = page->awaited;
    engine::HttpClient::setSendObserver([&events, awaited](engine::HttpRequest& request) {
        const bool post = request.getRequestType() == engine::HttpRequest::Type::POST;
        events.request(post ? "POST" : "GET", request.getUrl(),
                       std::string(request.getRequestData(), request.getRequestDataSize()));
        // The callback is wrapped even when the request had none: otherwise the count would not
        // come back to 0 and browserFrame would stay at one game frame per callback.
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
}

} // namespace

// For tests, through the page: whether a shown node of the class is in the running scene.
extern "C" EMSCRIPTEN_KEEPALIVE int story_showing(const char* className)
{
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (scene == nullptr) {
        return 0;
    }
    const std::string name = className;
    return desktop::look::findNode(scene, [&name](engine::Node* node) {
               return desktop::look::className(node) == name && desktop::look::isShown(node);
           }) != nullptr;
}

void start()
{
    auto* page = new Page(); // the page's for good: the browser calls back into it
    s_page = page;
    page->autoplay = parameter("autoplay") == "1";
    page->fixedStep = page->autoplay || parameter("step") == "fixed";
    page->speed = std::clamp(numberParameter("speed", 1), 1, 600);
    const std::string shotAt = parameter("shotAt");
    if (!shotAt.empty()) {
        page->shotFrame = desktop::frameForTime(std::atof(shotAt.c_str()));
    }

    std::string error;
    if (!page->events.open("/dev/stdout", &error)) {
        engine::log("web: no event log: %s", error.c_str());
    }
    engine::addLogSink([page](const std::string& line) { page->events.logLine(line); });

    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setSearchPaths({kAssets});
    // keep=1: an autoplayed page that plays in the saved folder, as a child at the page would.
    const bool saved = !page->autoplay || parameter("keep") == "1";
    const char* writable = saved ? kSavedFolder : kAutoplayFolder;
    files->createDirectory(writable);
    files->setWritablePath(writable);

    desktop::Config config = desktop::Config::loadFromAssets();
    applyPageConfig(&config);
    for (const auto& [key, value] : config.values()) {
        AppConfig::getInstance()->set(key, value);
    }
    engine::log("story: assets %s, writable %s, init server %s", kAssets, writable,
                config.get(desktop::Config::kInitServer).c_str());

    const int seed = numberParameter("seed", -1);
    // A negative, absent or unreadable seed leaves the random numbers unfixed; 0 is a valid seed.
    // The fixed seed has to be set before randomSeed is asked for the value that seeds std::rand.
    if (seed >= 0) {
        engine::setFixedRandomSeed(static_cast<unsigned>(seed));
    }
    std::srand(engine::randomSeed());

    const desktop::SceneDirectory::Entry* startScene = nullptr;
    if (const std::string name = parameter("start"); !name.empty()) {
        // Looked up before the canvas is opened, so an unknown name ends with code 2 before
        // anything is drawn; the scene itself is created only after the launch.
        startScene = desktop::SceneDirectory::find(name);
        if (!startScene) {
            engine::log("story: no scene named \"%s\"", name.c_str());
            return setExit(2);
        }
    }

    observe(page, saved);
    desktop::DesktopHost::Settings settings;
    settings.storePage = config.get(desktop::Config::kStorePage);
    settings.packageId = kPackageId;
    settings.online = EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
    page->host = std::make_unique<WebHost>(settings, !page->autoplay, &page->app, &page->events);

    page->canvas = WebCanvas::open("#canvas", static_cast<int>(AppDelegate::kDesignWidth),
                                   static_cast<int>(AppDelegate::kDesignHeight));
    if (!page->canvas) {
        return setExit(1);
    }
    engine::Renderer::Settings window;
    window.mode = engine::Renderer::Mode::Window;
    window.surface = page->canvas.get();
    page->renderer = engine::Renderer::create(window);
    if (!page->renderer) {
        engine::log("web: the renderer did not open on the canvas");
        return setExit(1);
    }
    engine::log("story: drawing with %s", page->renderer->getDescription().c_str());
    engine::GLView* view = engine::GLView::create("story");
    // The view has the same size as the frame the canvas was opened with, so points from
    // WebCanvas::toFrame are already in view pixels.
    view->setFrameSize(AppDelegate::kDesignWidth, AppDelegate::kDesignHeight);
    engine::Director::getInstance()->setOpenGLView(view);

    auto sound = std::make_unique<WebAudioBackend>();
    // Taken before ownership moves to AudioBackend: the input's unlock callback reaches the
    // backend through this pointer, so it has to be set before listen.
    page->sound = sound.get();
    engine::AudioBackend::install(std::move(sound));
    page->input = std::make_unique<WebInput>(page->canvas.get(), &page->events, page->host.get(),
                                             [page] { page->sound->unlock(); });
    page->input->listen();

    if (parameter("strict") == "1") {
        auto missing = page->missing;
        engine::setMissingAssetHandler([missing](const std::string& kind, const std::string& name) {
            if (missing->empty()) {
                *missing = kind + ": " + name;
            }
        });
    }

    HostBridge::install(page->host.get());
    page->events.native("applicationDidFinishLaunching", "launch");
    if (!page->app.applicationDidFinishLaunching()) {
        engine::log("story: the game did not launch");
        return setExit(1);
    }
    if (startScene) {
        if (engine::Scene* scene = startScene->create()) {
            engine::Director::getInstance()->replaceScene(scene);
        }
    }
    if (page->autoplay) {
        desktop::Autoplayer::Settings play;
        play.loops = std::max(1, numberParameter("loops", 1));
        play.printTimeline = false;
        page->autoplayer = std::make_unique<desktop::Autoplayer>(play, &page->events);
    }
    // The first 0 asks for the browser's animation frames instead of a set rate; the second makes
    // the call return, so start finishes while the page keeps running. The lambda captures
    // nothing, as a C callback must, and gets the page as its argument.
    emscripten_set_main_loop_arg([](void* user) { static_cast<Page*>(user)->browserFrame(); }, page, 0, 0);
}

} // namespace web
