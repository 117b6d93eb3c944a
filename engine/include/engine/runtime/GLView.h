// The view the game draws into: a named window of a frame size, and the buffer sizes
// asked of its OpenGL ES context. It is a description: the renderer opens the real
// window (or an offscreen surface) from it, or draws on a context the host made.
// Owned by the director once set.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>

namespace engine {

// The buffers of the view's framebuffer. No depth: the renderer draws in scene-graph
// order and never tests depth, and a depth buffer would cost a phone a full-screen
// buffer of memory and bandwidth for nothing.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 0;
    int stencilBits = 8;
    int multisamplingCount = 0;
};

class GLView : public Ref {
public:
    static GLView* create(const std::string& viewName);
    bool init(const std::string& viewName);

    const std::string& getViewName() const { return _viewName; }
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return _frameSize; }

    // Asked before any view opens; the renderer reads them when it creates its context.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

private:
    std::string _viewName;
    Size _frameSize{1280, 720};
};

} // namespace engine
