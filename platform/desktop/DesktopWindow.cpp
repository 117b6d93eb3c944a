/*
 * Opens an SDL window with an OpenGL ES context and translates between window, drawable and game
 * frame coordinates. Opening goes in stages, from SDL video through the window to its context, and
 * the object records each stage so that its destructor can undo just those reached. The
 * proportions fixed at opening are used again for the frame's box and for mouse points, so picture
 * and touches agree after a resize. A successful open leaves the context current, ready for
 * drawing and swapping.
 */
#include "desktop/DesktopWindow.h"

#include "desktop/Letterbox.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace desktop {
namespace {

// The most of the screen a new window takes.
constexpr double kScreenShare = 0.9;

// Asks SDL for an OpenGL ES 2.0 (or later) context with the view's buffer sizes.
void askForGLES()
{
    // SDL applies these attributes when a window and its context are created, so they have to be
    // set before either.
    const engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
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
    // A count of 0 turns multisampling off; a count of 4 asks for one multisample buffer with 4
    // samples.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attrs.multisamplingCount > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attrs.multisamplingCount);
}

// Once a window has opened, SDL video and its GL library stay loaded until the
// process ends. Reopening is then cheap, and the GL driver's own bookkeeping stays
// mapped and reachable: unloaded at every close, it would be reported as leaked by
// leak checkers at exit, hiding real leaks among the driver's.
void keepGLLoaded()
{
    static bool kept = false;
    if (kept) {
        return;
    }
    // Set before the attempt, so a library that fails to load is logged once and not tried again
    // at later opens.
    kept = true;
    // SDL counts starts of a subsystem. This extra one has no matching quit, so closing a window
    // does not bring the count to zero.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The profile comes first because it can decide which GL library SDL loads.
    askForGLES();
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        engine::log("DesktopWindow: no OpenGL ES library (%s)", SDL_GetError());
    }
}

} // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, int width, int height)
{
    // From here on, an early return destroys this object, and its destructor releases what was
    // started so far.
    std::unique_ptr<DesktopWindow> window(new DesktopWindow());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        engine::log("DesktopWindow: cannot start SDL video: %s", SDL_GetError());
        return nullptr;
    }
    window->_videoStarted = true;
    keepGLLoaded();
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    // These drivers can start without any screen, so success of SDL video alone does not mean that
    // a window can be seen.
    if (videoDriver &&
        (SDL_strcasecmp(videoDriver, "offscreen") == 0 || SDL_strcasecmp(videoDriver, "dummy") == 0)) {
        engine::log("DesktopWindow: no display to open a window on (SDL's video driver is %s)", videoDriver);
        return nullptr;
    }
    const engine::Size frame = engine::Director::getInstance()->getFrameSize();
    // A size of zero or less means the game's own frame size, for each side separately.
    width = width > 0 ? width : static_cast<int>(std::lround(frame.width));
    height = height > 0 ? height : static_cast<int>(std::lround(frame.height));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // One factor for both sides keeps the proportions, and the 1.0 prevents enlarging. For
        // 1280 x 1920 on a usable 1920 x 1040 the factors are 1.35 and 0.4875, so the window
        // becomes 624 x 936.
        const double fit = std::min({1.0, kScreenShare * usable.w / width, kScreenShare * usable.h / height});
        width = static_cast<int>(width * fit);
        height = static_cast<int>(height * fit);
    }
    // Kept for the window's whole life as the shape of the picture; resizing does not change it.
    // At least 1, so neither side of the proportion is zero.
    window->_shapeWidth = std::max(width, 1);
    window->_shapeHeight = std::max(height, 1);
    // Asked again for this window, since keepGLLoaded does so only on its first call.
    askForGLES();
    window->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (!window->_window) {
        engine::log("DesktopWindow: cannot open a %d x %d window on %s: %s", width, height, videoDriver,
                    SDL_GetError());
        return nullptr;
    }
    window->_glContext = SDL_GL_CreateContext(window->_window);
    // The context has to be current before the swap interval below is set, as SDL applies that to
    // the current context.
    if (!window->_glContext || !window->makeCurrent()) {
        engine::log("DesktopWindow: no OpenGL ES 2.0 context for the window: %s", SDL_GetError());
        return nullptr;
    }
    // The desktop loop keeps its own pace; a swap never waits for the screen.
    SDL_GL_SetSwapInterval(0);
    return window;
}

DesktopWindow::~DesktopWindow()
{
    // Goes in the reverse order of open: the context is released and deleted while its window
    // still exists, and video is stopped last.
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
}

bool DesktopWindow::makeCurrent()
{
    if (SDL_GL_MakeCurrent(_window, _glContext) != 0) {
        engine::log("DesktopWindow: cannot make the window's context current: %s", SDL_GetError());
        return false;
    }
    return true;
}

void DesktopWindow::getDrawableSize(int* width, int* height) const
{
    SDL_GL_GetDrawableSize(_window, width, height);
}

engine::SurfaceBox DesktopWindow::getFrameBox() const
{
    int width = 0;
    int height = 0;
    getDrawableSize(&width, &height);
    // Worked out from the drawable's present size on each call, so a resize or a switch to
    // fullscreen needs no notification.
    return Letterbox::fit(width, height, _shapeWidth, _shapeHeight);
}

bool DesktopWindow::toFramePoint(int x, int y, bool clamp, float* frameX, float* frameY) const
{
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(_window, &windowWidth, &windowHeight);
    int drawableWidth = 0;
    int drawableHeight = 0;
    getDrawableSize(&drawableWidth, &drawableHeight);
    // A window without area would mean dividing by zero below; frameX and frameY are then left
    // untouched.
    if (windowWidth <= 0 || windowHeight <= 0) {
        return false;
    }
    // Mouse points are the window's; on a high-density screen its drawable has more pixels.
    const float px =
        static_cast<float>(x) * static_cast<float>(drawableWidth) / static_cast<float>(windowWidth);
    // With a window 600 high and a drawable of 1200, a mouse y of 100 becomes 200. The box passed
    // on below is computed as in getFrameBox.
    const float py =
        static_cast<float>(y) * static_cast<float>(drawableHeight) / static_cast<float>(windowHeight);
    const engine::Size frame = engine::Director::getInstance()->getFrameSize();
    return Letterbox::toFrame(Letterbox::fit(drawableWidth, drawableHeight, _shapeWidth, _shapeHeight),
                              drawableHeight, frame.width, frame.height, px, py, clamp, frameX, frameY);
}

bool DesktopWindow::isFullscreen() const
{
    // SDL's desktop fullscreen flag includes the bit of plain fullscreen, so this test is true for
    // either kind.
    return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool DesktopWindow::toggleFullscreen()
{
    // Mode 0 means windowed. The desktop mode keeps the screen's resolution and stretches the
    // window over it.
    const Uint32 mode = isFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(_window, mode) != 0) {
        engine::log("DesktopWindow: cannot %s fullscreen: %s", mode ? "go" : "leave", SDL_GetError());
        return false;
    }
    return true;
}

void DesktopWindow::swapBuffers()
{
    // The context is double buffered, so a drawn frame becomes visible only through this call.
    SDL_GL_SwapWindow(_window);
}

} // namespace desktop
