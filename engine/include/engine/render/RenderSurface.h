// What the renderer needs of a window that a host opened with an OpenGL ES 2.0 context
// (the desktop's window): its context made current on this thread, the size of what it
// shows in pixels, and a swap that shows the back buffer. The host owns the surface and
// keeps it until the renderer drawing into it has closed; the engine never learns how
// the window was made. A surface may keep the frame to a box inside its drawable (a
// resized window that keeps the frame's shape): the renderer then draws and reads back
// only inside that box and leaves the rest black.
#pragma once

namespace engine {

// A box of the drawable in pixels, from its lower left.
struct SurfaceBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class RenderSurface {
public:
    virtual ~RenderSurface() = default;

    // False (with the host's own log line) when the context cannot be made current.
    virtual bool makeCurrent() = 0;
    // The drawable's size in pixels, which follows the window as it is resized.
    virtual void getDrawableSize(int* width, int* height) const = 0;
    // Where the frame goes in the drawable; all of it unless the surface says otherwise.
    virtual SurfaceBox getFrameBox() const
    {
        SurfaceBox box;
        getDrawableSize(&box.width, &box.height);
        return box;
    }
    virtual void swapBuffers() = 0;
};

} // namespace engine
