#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/LabelTextureCache.h"
#include "engine/render/RenderTarget.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"
#include "engine/scene/Scene.h"
#include "render/DevicePixels.h"
#include "render/DrawQueue.h"
#include "render/GLPrograms.h"
#include "render/SceneDrawers.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

Renderer* current = nullptr;

// The most of the screen a new window takes.
constexpr double kScreenShare = 0.9;
// The hidden window behind an offscreen context: frames go to a framebuffer object.
constexpr int kOffscreenWindowSide = 16;

// Sets a hint for the next call only when neither the caller nor the environment chose
// (a null value sets nothing).
class DefaultHint {
public:
    DefaultHint(const char* name, const char* value) : _name(name)
    {
        if (value && !SDL_GetHint(name)) {
            SDL_SetHint(name, value);
            _set = true;
        }
    }
    ~DefaultHint()
    {
        if (_set) {
            SDL_ResetHint(_name);
        }
    }
    DefaultHint(const DefaultHint&) = delete;
    DefaultHint& operator=(const DefaultHint&) = delete;

private:
    const char* _name;
    bool _set = false;
};

// Asks SDL for an OpenGL ES 2.0 (or later) context with the view's buffer sizes.
void askForGLES()
{
    const GLContextAttrs attrs = GLView::getGLContextAttrs();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attrs.multisamplingCount > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attrs.multisamplingCount);
}

// The EGL display SDL's offscreen contexts live on, once one was made current.
EGLDisplay keptDisplay = EGL_NO_DISPLAY;

// Holds one more reference on the GL driver, so that terminating the display does
// not unmap it: what it still holds at exit stays reachable, as while it was loaded.
int keepDriverMapped(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    }
    return 0;
}

// At the end of the process, before the leak checker looks: the display is
// terminated, so the GL driver joins its worker threads (llvmpipe keeps a pool of
// them per screen, one or two per core) instead of leaving them running while the
// process exits, where the leak checker's tracer stops and scans every thread.
void releaseGL()
{
    if (keptDisplay == EGL_NO_DISPLAY) {
        return;
    }
    dl_iterate_phdr(keepDriverMapped, nullptr);
    eglMakeCurrent(keptDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(keptDisplay);
    eglReleaseThread();
}

// Once a renderer has opened, SDL video and its GL library stay loaded until the
// process ends. Reopening is then cheap, and the GL driver's own bookkeeping stays
// mapped and reachable: unloaded at every close, it would be reported as leaked by
// leak checkers at exit, hiding real leaks among the driver's. Only its threads are
// stopped at exit (releaseGL).
void keepGLLoaded()
{
    static bool kept = false;
    if (kept) {
        return;
    }
    kept = true;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    askForGLES();
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        log("Renderer: no OpenGL ES library (%s)", SDL_GetError());
    }
    std::atexit(releaseGL);
}

std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "?";
}

} // namespace

std::unique_ptr<Renderer> Renderer::create(const Settings& settings)
{
    if (current) {
        log("Renderer: cannot open a second renderer while one is open");
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer());
    if (!renderer->open(settings)) {
        return nullptr;
    }
    current = renderer.get();
    scene_drawers::install(*renderer);
    return renderer;
}

Renderer* Renderer::getCurrent()
{
    return current;
}

Renderer::Renderer() = default;

bool Renderer::open(const Settings& settings)
{
    _mode = settings.mode;
    bool ok = false;
    switch (_mode) {
    case Mode::Window:
        ok = openWindowContext(settings);
        break;
    case Mode::Offscreen:
        ok = openOffscreenContext();
        break;
    case Mode::CurrentContext: {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        _hostFramebuffer = static_cast<uint32_t>(bound);
        _ownFrame = settings.ownFrame;
        ok = glGetString(GL_VERSION) != nullptr;
        if (!ok) {
            log("Renderer: no GL context is current on this thread");
        }
        break;
    }
    }
    return ok && setUpDevice();
}

bool Renderer::openWindowContext(const Settings& settings)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("Renderer: cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    _videoStarted = true;
    keepGLLoaded();
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (videoDriver &&
        (SDL_strcasecmp(videoDriver, "offscreen") == 0 || SDL_strcasecmp(videoDriver, "dummy") == 0)) {
        log("Renderer: no display to open a window on (SDL's video driver is %s)", videoDriver);
        return false;
    }
    const Size frame = Director::getInstance()->getFrameSize();
    int width = settings.width > 0 ? settings.width : static_cast<int>(std::lround(frame.width));
    int height = settings.height > 0 ? settings.height : static_cast<int>(std::lround(frame.height));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // A window larger than the screen shrinks to fit, keeping its shape.
        const double fit = std::min({1.0, kScreenShare * usable.w / width, kScreenShare * usable.h / height});
        width = static_cast<int>(width * fit);
        height = static_cast<int>(height * fit);
    }
    askForGLES();
    _window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (!_window) {
        log("Renderer: cannot open a %d x %d window on %s: %s", width, height, videoDriver, SDL_GetError());
        return false;
    }
    _glContext = SDL_GL_CreateContext(_window);
    if (!_glContext || SDL_GL_MakeCurrent(_window, _glContext) != 0) {
        log("Renderer: no OpenGL ES 2.0 context for the window: %s", SDL_GetError());
        return false;
    }
    // The desktop loop keeps its own pace; a swap never waits for the screen.
    SDL_GL_SetSwapInterval(0);
    return true;
}

bool Renderer::openOffscreenContext()
{
    {
        // Offscreen means no display is needed, whatever this machine has.
        DefaultHint driver(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log("Renderer: cannot start SDL video: %s", SDL_GetError());
            return false;
        }
    }
    _videoStarted = true;
    keepGLLoaded();
    askForGLES();
    _window =
        SDL_CreateWindow("offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kOffscreenWindowSide,
                         kOffscreenWindowSide, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!_window) {
        log("Renderer: cannot open an offscreen surface on %s: %s", SDL_GetCurrentVideoDriver(),
            SDL_GetError());
        return false;
    }
    _glContext = SDL_GL_CreateContext(_window);
    if (!_glContext || SDL_GL_MakeCurrent(_window, _glContext) != 0) {
        log("Renderer: no offscreen OpenGL ES 2.0 context: %s", SDL_GetError());
        return false;
    }
    keptDisplay = eglGetCurrentDisplay();
    _ownFrame = true;
    return true;
}

bool Renderer::setUpDevice()
{
    _description = glString(GL_RENDERER) + ", " + glString(GL_VERSION);
    _programs = GLPrograms::create();
    if (!_programs) {
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    _textures = std::make_unique<DeviceTextureCache>(maxSize);
    _labels = std::make_unique<LabelTextureCache>();
    _queue = std::make_unique<DrawQueue>();
    resetDeviceState();
    if (!_ownFrame) {
        glBindFramebuffer(GL_FRAMEBUFFER, _hostFramebuffer);
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        _stencilBits = bits;
    }
    if (!ensureFrame()) {
        return false;
    }
    // A frame read back before anything was drawn is black, not whatever the memory held.
    drawScene(nullptr);
    return true;
}

Renderer::~Renderer()
{
    if (_installed) {
        Director::getInstance()->setSceneDrawer(nullptr);
    }
    if (_glContext) {
        SDL_GL_MakeCurrent(_window, _glContext);
    }
    scene_drawers::uninstall(*this);
    _frame.reset();
    _labels.reset();
    _textures.reset();
    _queue.reset();
    _programs.reset();
    if (_glContext) {
        SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(_glContext);
    }
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    if (_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (current == this) {
        current = nullptr;
    }
}

void Renderer::resetDeviceState()
{
    // A context shared with a host (a phone's GL view) may have been used by it between
    // our frames: the state every draw relies on is set again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glActiveTexture(GL_TEXTURE0);
    _programs->forgetCurrent();
}

void Renderer::installAsSceneDrawer()
{
    Director::getInstance()->setSceneDrawer([this](Scene* scene) { drawScene(scene); });
    _installed = true;
}

bool Renderer::ensureFrame()
{
    const Size size = Director::getInstance()->getFrameSize();
    int width = std::max(1, static_cast<int>(std::lround(size.width)));
    int height = std::max(1, static_cast<int>(std::lround(size.height)));
    if (_mode == Mode::Window) {
        SDL_GL_GetDrawableSize(_window, &width, &height);
    }
    if (!_ownFrame) {
        _frameWidth = width;
        _frameHeight = height;
        return width > 0 && height > 0;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (maxSize > 0) {
        width = std::min(width, static_cast<int>(maxSize));
        height = std::min(height, static_cast<int>(maxSize));
    }
    if (_frame && _frame->getWidth() == width && _frame->getHeight() == height) {
        return true;
    }
    _frame = RenderTarget::create(*this, width, height);
    if (!_frame) {
        _frameWidth = _frameHeight = 0;
        return false;
    }
    _frameWidth = width;
    _frameHeight = height;
    _stencilBits = _frame->hasStencil() ? 8 : 0;
    return true;
}

void Renderer::beginFramePass()
{
    Pass pass;
    pass.framebuffer = _ownFrame ? _frame->getFramebuffer() : _hostFramebuffer;
    pass.width = _frameWidth;
    pass.height = _frameHeight;
    // A framebuffer object keeps its top row first, as the device keeps a window's
    // back buffer inside; so a window and a headless frame rasterise alike.
    pass.flipY = _ownFrame;
    pass.stencilBits = _stencilBits;
    placeDesignArea(&pass);
    _passes.clear();
    _passes.push_back(pass);
}

void Renderer::placeDesignArea(Pass* pass)
{
    // The frame may be smaller than the director's (a device's size limit).
    const Director* director = Director::getInstance();
    const Size frame = director->getFrameSize();
    const float kx = static_cast<float>(pass->width) / frame.width;
    const float ky = static_cast<float>(pass->height) / frame.height;
    const DesignViewport viewport = director->getDesignViewport();
    // y turned downwards: design y 0 is the frame's bottom row.
    AffineTransform toPixels;
    toPixels.a = kx * viewport.scaleX;
    toPixels.d = -ky * viewport.scaleY;
    toPixels.tx = kx * viewport.origin.x;
    toPixels.ty = static_cast<float>(pass->height) - ky * viewport.origin.y;
    pass->worldToPixels = toPixels;

    // Nothing is drawn outside the design area where it does not fill the frame (the
    // bars of show all); where it fills or overflows it, the frame's edge clips anyway.
    const Size design = director->getDesignResolutionSize();
    const Vec2 low = toPixels.apply(Vec2(0, design.height));
    const Vec2 high = toPixels.apply(Vec2(design.width, 0));
    const PixelBox area{static_cast<int>(std::lround(low.x)), static_cast<int>(std::lround(low.y)),
                        static_cast<int>(std::lround(high.x - low.x)),
                        static_cast<int>(std::lround(high.y - low.y))};
    const bool fills =
        area.x <= 0 && area.y <= 0 && area.x + area.w >= pass->width && area.y + area.h >= pass->height;
    pass->scissors.clear();
    pass->baseClip = !fills;
    if (!fills) {
        pass->scissors.push_back(area);
    }
}

void Renderer::drawScene(Scene* scene)
{
    if (_inFrame || !ensureFrame()) {
        return;
    }
    _inFrame = true;
    if (_mode == Mode::CurrentContext) {
        resetDeviceState();
    }
    beginFramePass();
    _clearColor = Color4B(0, 0, 0, 255);
    _clearPending = true;

    _stats.nodesDrawn = 0;
    _stats.drawCalls = 0;
    _stats.triangles = 0;
    if (scene) {
        visit(scene, AffineTransform::IDENTITY);
    }
    flush();
    // Nodes that left levels or boxes open (a drawer that failed half-way) end with the frame.
    _passes.clear();
    _inFrame = false;
    _frameDrawn = true;
    _labels->endFrame();
    ++_stats.frames;
    _stats.textureUploads = _textures->getUploadCount();
    _stats.labelRenders = _labels->getRenderCount();
}

void Renderer::present()
{
    if (_mode != Mode::Window) {
        glFlush();
        return;
    }
    if (!_frameDrawn) {
        // The back buffer holds nothing after a swap: draw the scene again (it has not
        // moved: nothing was drawn because the director is paused).
        drawScene(Director::getInstance()->getRunningScene());
    }
    SDL_GL_SwapWindow(_window);
    _frameDrawn = false;
}

void Renderer::finish()
{
    glFinish();
}

bool Renderer::readFramebuffer(uint32_t framebuffer, int width, int height, bool flipY,
                               std::vector<uint8_t>* rgba)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    rgba->assign(rowBytes * static_cast<size_t>(height), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    DevicePixels::clearErrors();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Renderer: cannot read %d x %d pixels back: GL error 0x%04x", width, height, error);
        return false;
    }
    if (!flipY) {
        // The default framebuffer keeps its bottom row first.
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < height / 2; ++y) {
            uint8_t* a = rgba->data() + rowBytes * static_cast<size_t>(y);
            uint8_t* b = rgba->data() + rowBytes * static_cast<size_t>(height - 1 - y);
            std::swap_ranges(a, a + rowBytes, b);
        }
    }
    return true;
}

bool Renderer::readPixels(std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (_frameWidth <= 0 || _frameHeight <= 0 || _inFrame) {
        return false;
    }
    if (_mode == Mode::Window && !_frameDrawn) {
        drawScene(Director::getInstance()->getRunningScene());
    }
    const uint32_t framebuffer = _ownFrame ? _frame->getFramebuffer() : _hostFramebuffer;
    if (!readFramebuffer(framebuffer, _frameWidth, _frameHeight, _ownFrame, rgba)) {
        return false;
    }
    *width = _frameWidth;
    *height = _frameHeight;
    return true;
}

bool Renderer::readPixels(RenderTarget* target, std::vector<uint8_t>* rgba)
{
    if (!target) {
        return false;
    }
    flush();
    const bool ok =
        readFramebuffer(target->getFramebuffer(), target->getWidth(), target->getHeight(), true, rgba);
    if (!_passes.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, _passes.back().framebuffer);
    }
    return ok;
}

bool Renderer::saveScreenshot(const std::string& path)
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!readPixels(&pixels, &width, &height)) {
        log("Renderer: no frame to write to %s", path.c_str());
        return false;
    }
    // A screen has no transparency; what blending left in the alpha channel is not a picture's.
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        log("Renderer: cannot write the screenshot %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!written) {
        log("Renderer: cannot write the screenshot %s: %s", path.c_str(), IMG_GetError());
    }
    return written;
}

} // namespace engine
