// What the renderer needs of a window that a host opened with an OpenGL ES 2.0 context
// (the desktop's window): its context made current on this thread, the size of what it
// shows in pixels, and a swap that shows the back buffer. The host owns the surface and
// keeps it until the renderer drawing into it has closed; the engine never learns how
// the window was made.
#pragma once

namespace engine {

class RenderSurface {
public:
    virtual ~RenderSurface() = default;

    // False (with the host's own log line) when the context cannot be made current.
    virtual bool makeCurrent() = 0;
    // The drawable's size in pixels, which follows the window as it is resized.
    virtual void getDrawableSize(int* width, int* height) const = 0;
    virtual void swapBuffers() = 0;
};

} // namespace engine
