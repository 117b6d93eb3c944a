// An OpenGL ES 2.0 context without any display or window, made current on the calling
// thread: Mesa's surfaceless EGL platform (EGL_PLATFORM_SURFACELESS_MESA). For drawing
// where no window exists: the offscreen Renderer makes one of its own, and a process
// that stands in for a phone's GL view opens one, then a Renderer in CurrentContext
// mode with Settings::ownFrame, since such a context has no default framebuffer.
// `createWithSurface` gives it one: a pbuffer surface of RGBA 8888 with an 8-bit
// stencil (and the least depth the device packs with one), the buffers of a phone's
// view; framebuffer 0 is then that surface, as on a phone. The context and its surface
// go (and are made not current) with the object. Both `create`s return null with one
// log line saying which EGL step failed.
#pragma once

#include <memory>
#include <string>

namespace engine {

class SurfacelessContext {
public:
    static std::unique_ptr<SurfacelessContext> create();
    static std::unique_ptr<SurfacelessContext> createWithSurface(int width, int height);
    ~SurfacelessContext();
    SurfacelessContext(const SurfacelessContext&) = delete;
    SurfacelessContext& operator=(const SurfacelessContext&) = delete;

    // Makes the context current on this thread again; false with a log line.
    bool makeCurrent();

private:
    SurfacelessContext() = default;
    // No surface when `surfaceWidth` is 0.
    static std::unique_ptr<SurfacelessContext> open(int surfaceWidth, int surfaceHeight);

    void* _display = nullptr; // EGLDisplay
    void* _context = nullptr; // EGLContext
    void* _surface = nullptr; // EGLSurface: the pbuffer, or none
};

} // namespace engine
