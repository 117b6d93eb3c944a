#include "GameView.h"

#include "JniAudioHost.h"
#include "JniFileSource.h"
#include "JniSupport.h"

#include "engine/audio/HostAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"
#include "engine/store/UserDefault.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using engine::log;

// The static is a pointer that is never deleted, so no destructor of the view runs at process
// exit.
GameView& GameView::instance()
{
    static GameView* const view = new GameView();
    return *view;
}

void GameView::setUpHostServices()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string writable;
    callActivity(HostActivity::kWritablePath, [&](JNIEnv* env, jobject activity, jmethodID id) {
        const LocalRef<jstring> path(env, static_cast<jstring>(env->CallObjectMethod(activity, id)));
        if (!env->ExceptionCheck() && path) {
            writable = stringFromJava(env, path.get()).value_or("");
        }
        return true;
    });
    if (writable.empty()) {
        log("GameView: the host gave no writable folder; keeping %s", files->getWritablePath().c_str());
    } else {
        files->setWritablePath(writable);
    }
    files->setAssetSource(std::make_unique<JniFileSource>());
    files->setSearchPaths({""});

    auto audio = std::make_unique<engine::HostAudioBackend>(std::make_unique<JniAudioHost>());
    _audio = audio.get();
    engine::AudioBackend::install(std::move(audio));
}

void GameView::openRenderer()
{
    // Whatever the old renderer had made went with the lost context; the new context
    // holds no objects yet, so letting the old one delete its names there is harmless.
    _renderer.reset();
    engine::Renderer::Settings settings;
    settings.mode = engine::Renderer::Mode::CurrentContext;
    // A context without a surface of its own (no default framebuffer) draws into a
    // framebuffer of the renderer's.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Name 0 is the context's default framebuffer. If it is bound but not complete there is no
    // surface to draw to; a host framebuffer with another name is used as it is.
    settings.ownFrame = bound == 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE;
    _renderer = engine::Renderer::create(settings);
    if (!_renderer) {
        log("GameView: no renderer on the host's context; frames are not drawn");
        return;
    }
    _renderer->installAsSceneDrawer();
}

void GameView::surfaceCreated()
{
    _haveLastFrame = false;
    if (_launched) {
        openRenderer();
        return;
    }
    setUpHostServices();
    engine::Director* director = engine::Director::getInstance();
    // The host brings the view: the launch keeps it and its frame size.
    if (!director->getOpenGLView()) {
        engine::GLView* view = engine::GLView::create("My Game");
        view->setFrameSize(AppDelegate::kDesignWidth, AppDelegate::kDesignHeight);
        director->setOpenGLView(view);
    }
    openRenderer();
    _launched = _app.applicationDidFinishLaunching();
    if (!_launched) {
        log("GameView: the game did not launch");
        return;
    }
    _glThread = std::this_thread::get_id();
    static const bool hooked = std::atexit(&GameView::processEnding) == 0;
    if (!hooked) {
        log("GameView: no exit handler; quitting will not commit the settings or finish the activity");
    }
}

void GameView::processEnding()
{
    const GameView& view = instance();
    if (!view._launched || std::this_thread::get_id() != view._glThread) {
        return;
    }
    // A write whose commit failed (a full disk) is still pending; this is its last chance.
    engine::UserDefault::getInstance()->flush();
    // Without this Android sees the process of a live activity die, and may start the
    // activity again; the host finishes it before the process goes.
    callActivity(HostActivity::kFinishActivity, [](JNIEnv* env, jobject activity, jmethodID id) {
        env->CallVoidMethod(activity, id);
        return true;
    });
}

void GameView::surfaceChanged(int width, int height)
{
    if (width <= 0 || height <= 0) {
        log("GameView: ignored a surface of %d x %d", width, height);
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    if (engine::GLView* view = director->getOpenGLView()) {
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    }
    director->setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

void GameView::drawFrame(int64_t nanoTime)
{
    if (!_launched) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    float dt = static_cast<float>(director->getAnimationInterval());
    if (_haveLastFrame) {
        const double seconds = static_cast<double>(nanoTime - _lastFrameTime) * 1e-9;
        dt = static_cast<float>(std::clamp(seconds, 0.0, static_cast<double>(kMaxFrameSeconds)));
    }
    _haveLastFrame = true;
    _lastFrameTime = nanoTime;
    _lastDt = dt;
    director->mainLoop(dt);
    if (_renderer) {
        // The host swaps after this whether a frame was drawn or not.
        _renderer->present();
    }
}

void GameView::touches(engine::EventTouch::EventCode code, const int* ids, const float* xs, const float* ys,
                       int count)
{
    if (!_launched) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    for (int i = 0; i < count; ++i) {
        // A NaN or infinite coordinate drops that one touch; the others in the batch are still
        // queued in order.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            continue;
        }
        director->queueTouch(code, ids[i], director->convertToGL(engine::Vec2(xs[i], ys[i])));
    }
}

void GameView::backKey()
{
    if (!_launched) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    // The host reports one event, so press and release are queued together and the key is not left
    // held down.
    director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, true);
    director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, false);
}

void GameView::pause()
{
    if (!_launched || _inBackground) {
        return;
    }
    _inBackground = true;
    if (_renderer) {
        // The context may go while the app is away, and what was drawn into render
        // textures (the sketch's cover) with it; the surface is still here now.
        _renderer->keepRenderTextures();
    }
    _app.applicationDidEnterBackground();
}

void GameView::resume()
{
    // The host resumes once at its start too, before any surface: nothing to do then.
    if (!_launched || !_inBackground) {
        return;
    }
    _inBackground = false;
    _haveLastFrame = false; // the time spent in the background is not game time
    _app.applicationWillEnterForeground();
}

void GameView::soundFinished(int id)
{
    // Another backend may have been installed since, so _audio is used only while it is still the
    // installed one; otherwise it could point to a destroyed object.
    if (_audio && engine::AudioBackend::get() == _audio) {
        _audio->finished(id);
    }
}

void GameView::reset()
{
    _renderer.reset();
    // Shuts audio down only if the installed backend is the one made here. The comparison needs
    // _audio, so it is cleared afterwards.
    if (_audio && engine::AudioBackend::get() == _audio) {
        engine::AudioBackend::shutdown();
    }
    _audio = nullptr;
    engine::FileUtils::getInstance()->setAssetSource(nullptr);
    _launched = false;
    _inBackground = false;
    _haveLastFrame = false;
    _lastDt = 0.0f;
}
