// The page's canvas as the renderer's window: a WebGL 1 context (OpenGL ES 2.0, as the
// renderer speaks it) with a stencil buffer, made through emscripten's HTML5 API. The
// canvas's drawing buffer follows its size on the page times the device pixel ratio;
// the frame keeps the shape the game opened with, letterboxed between black bars as
// the desktop window keeps it, and page points go back through the same box.
//
// How it fails: open returns null, with one log line naming the call, when the page
// gives no WebGL context. Owned by the web app; it outlives the renderer. Main thread.
#pragma once

#include "engine/render/RenderSurface.h"

#include <emscripten/html5_webgl.h>

#include <memory>

namespace web {

class WebCanvas : public engine::RenderSurface {
public:
    // `selector` names the canvas ("#canvas"); the frame is `frameWidth` x
    // `frameHeight` pixels of the game's view.
    static std::unique_ptr<WebCanvas> open(const char* selector, int frameWidth, int frameHeight);
    ~WebCanvas() override;
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

    // Makes the drawing buffer match the canvas's place on the page; cheap when nothing changed.
    void fitToPage();

    bool makeCurrent() override;
    void getDrawableSize(int* width, int* height) const override;
    engine::SurfaceBox getFrameBox() const override;
    // The browser shows the drawing buffer when the frame callback returns.
    void swapBuffers() override {}

    // A point of the page (CSS pixels from the canvas's top left) as a point of the game's
    // frame (pixels from its top left); false on a bar.
    bool toFrame(double cssX, double cssY, float* frameX, float* frameY) const;

private:
    WebCanvas() = default;

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE _context = 0;
    const char* _selector = nullptr;
    int _frameWidth = 0;
    int _frameHeight = 0;
    int _width = 0; // the drawing buffer, in device pixels
    int _height = 0;
    double _cssWidth = 0.0;
    double _cssHeight = 0.0;
};

} // namespace web
