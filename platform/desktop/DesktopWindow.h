// The desktop's window: an SDL window with an OpenGL ES 2.0 (or later) context of the
// view's buffer sizes, for a Renderer in window mode to draw into (the renderer asks
// for it as a RenderSurface). It needs a real display: on SDL's offscreen or dummy
// video driver `open` refuses, since headless runs draw on a surfaceless context of
// the renderer's own. A window larger than the screen shrinks to fit, keeping its
// shape. Resized (or fullscreen) it keeps the frame at the shape it opened with, in
// the largest box that fits, with black bars around it (see Letterbox); the frame's
// size in pixels is the director's, so the game's resolution policy never learns of
// the resize. `open` fails with null and one log line with the reason. The window and its
// context go with the object, which must outlive the renderer drawing into it. Main
// thread only.
#pragma once

#include "engine/render/RenderSurface.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace desktop {

class DesktopWindow : public engine::RenderSurface {
public:
    // `width` x `height` pixels before fitting; 0 takes the director's frame size.
    static std::unique_ptr<DesktopWindow> open(const std::string& title, int width = 0, int height = 0);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    bool makeCurrent() override;
    void getDrawableSize(int* width, int* height) const override;
    engine::SurfaceBox getFrameBox() const override;
    void swapBuffers() override;

    // A window point (SDL's mouse coordinates) as a point of the director's frame
    // (pixels from its top left); false on a bar, unless `clamp` takes it to the edge.
    bool toFramePoint(int x, int y, bool clamp, float* frameX, float* frameY) const;
    // Between a window and the whole screen; false (with a log line) when SDL refuses.
    bool toggleFullscreen();
    bool isFullscreen() const;

    SDL_Window* getWindow() const { return _window; }

private:
    DesktopWindow() = default;

    SDL_Window* _window = nullptr; // owned
    void* _glContext = nullptr;    // owned
    bool _videoStarted = false;
    int _shapeWidth = 1; // the size it opened with: the frame's shape
    int _shapeHeight = 1;
};

} // namespace desktop
