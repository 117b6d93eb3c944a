/*
 * Holds the page's WebGL context and converts between three sizes: CSS pixels on the page, device
 * pixels of the drawing buffer, and the game's fixed frame. fitToPage refreshes the first two,
 * getFrameBox places the frame within the buffer, and toFrame takes a page point through both
 * steps. Drawing and point mapping use the sizes of the last fitToPage call, so it has to run
 * again whenever the canvas may have changed.
 */
#include "web/WebCanvas.h"

#include "desktop/Letterbox.h"
#include "engine/base/Log.h"

#include <emscripten/html5.h>

#include <cmath>

namespace web {

std::unique_ptr<WebCanvas> WebCanvas::open(const char* selector, int frameWidth, int frameHeight)
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = true; // clipping nodes draw their masks into it
    attributes.antialias = false;
    attributes.premultipliedAlpha = true;
    // Kept so that a screenshot read after the frame callback sees the frame.
    attributes.preserveDrawingBuffer = true;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector, &attributes);
    if (context <= 0) {
        engine::log("web: emscripten_webgl_create_context(%s) failed (%d): the page has no WebGL 1", selector,
                    static_cast<int>(context));
        return nullptr;
    }
    std::unique_ptr<WebCanvas> canvas(new WebCanvas());
    canvas->_context = context;
    // Only the pointer is kept, so the text has to outlive the canvas, as a string literal does.
    canvas->_selector = selector;
    canvas->_frameWidth = frameWidth;
    canvas->_frameHeight = frameHeight;
    canvas->fitToPage();
    return canvas;
}

WebCanvas::~WebCanvas()
{
    if (_context > 0) {
        emscripten_webgl_destroy_context(_context);
    }
}

void WebCanvas::fitToPage()
{
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(_selector, &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    // Rounded to the nearest device pixel: 411.4 CSS pixels at ratio 2.625 are 1079.9, so 1080. A
    // canvas with no size on the page still gets a buffer of 1 by 1.
    const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
    _cssWidth = cssWidth;
    _cssHeight = cssHeight;
    // Setting a canvas's size clears its contents even when the numbers are the same, so it is
    // done only on a change.
    if (width != _width || height != _height) {
        _width = width;
        _height = height;
        emscripten_set_canvas_element_size(_selector, width, height);
    }
}

bool WebCanvas::makeCurrent()
{
    if (emscripten_webgl_make_context_current(_context) != EMSCRIPTEN_RESULT_SUCCESS) {
        engine::log("web: emscripten_webgl_make_context_current failed");
        return false;
    }
    return true;
}

void WebCanvas::getDrawableSize(int* width, int* height) const
{
    *width = _width;
    *height = _height;
}

engine::SurfaceBox WebCanvas::getFrameBox() const
{
    return desktop::Letterbox::fit(_width, _height, _frameWidth, _frameHeight);
}

bool WebCanvas::toFrame(double cssX, double cssY, float* frameX, float* frameY) const
{
    if (_cssWidth <= 0.0 || _cssHeight <= 0.0) {
        return false;
    }
    // CSS pixels become buffer pixels first: x 90 on a canvas 360 wide with a buffer 1080 wide
    // gives 270.
    const float x = static_cast<float>(cssX * _width / _cssWidth);
    const float y = static_cast<float>(cssY * _height / _cssHeight);
    return desktop::Letterbox::toFrame(getFrameBox(), _height, static_cast<float>(_frameWidth),
                                       static_cast<float>(_frameHeight), x, y, false, frameX, frameY);
}

} // namespace web
