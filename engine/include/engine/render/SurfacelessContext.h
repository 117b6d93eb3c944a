// An OpenGL ES 2.0 context without any display or window, made current on the calling
// thread: Mesa's surfaceless EGL platform (EGL_PLATFORM_SURFACELESS_MESA). For drawing
// where no window exists: the offscreen Renderer makes one of its own, and a process
// that stands in for a phone's GL view opens one, then a Renderer in CurrentContext
// mode with Settings::ownFrame, since such a context has no default framebuffer. The
// context goes (and is made not current) with the object. `create` returns null with
// one log line saying which EGL step failed.
#pragma once

#include <memory>
#include <string>

namespace engine {

class SurfacelessContext {
public:
    static std::unique_ptr<SurfacelessContext> create();
    ~SurfacelessContext();
    SurfacelessContext(const SurfacelessContext&) = delete;
    SurfacelessContext& operator=(const SurfacelessContext&) = delete;

    // Makes the context current on this thread again; false with a log line.
    bool makeCurrent();

private:
    SurfacelessContext() = default;

    void* _display = nullptr; // EGLDisplay
    void* _context = nullptr; // EGLContext
};

} // namespace engine
