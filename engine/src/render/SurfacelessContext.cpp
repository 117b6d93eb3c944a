#include "engine/render/SurfacelessContext.h"

#include "engine/base/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace engine {
namespace {

// The surfaceless display the process initialised; it stays up while the process runs
// (contexts share it), and is terminated at exit.
EGLDisplay openedDisplay = EGL_NO_DISPLAY;

// Holds one more reference on the GL driver, so that terminating the display does not
// unmap it: what it still holds at exit stays reachable, as while it was loaded.
int keepDriverMapped(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    }
    return 0;
}

// At the end of the process, before the leak checker looks: the display is terminated,
// so the GL driver joins its worker threads (llvmpipe keeps a pool of them, one or two
// per core) instead of leaving them running while the process exits, where the leak
// checker's tracer stops and scans every thread.
void terminateDisplayAtExit()
{
    dl_iterate_phdr(keepDriverMapped, nullptr);
    eglMakeCurrent(openedDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(openedDisplay);
    eglReleaseThread();
}

bool hasExtension(const char* list, const char* name)
{
    if (!list) {
        return false;
    }
    const size_t length = std::strlen(name);
    // Only a whole word counts: a hit must be bounded by spaces or the ends of the list, otherwise
    // a longer extension name containing this one would match. The search goes on after a partial
    // hit.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// No default framebuffer, so nothing to ask of its buffers.
EGLConfig plainConfig(EGLDisplay display)
{
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) {
        log("SurfacelessContext: no EGL configuration for OpenGL ES 2.0 (0x%04x)", eglGetError());
        return nullptr;
    }
    return config;
}

// The buffers a phone's GL view asks for: RGBA 8888 and an 8-bit stencil, with as
// little depth as the device packs with a stencil (the renderer never tests depth;
// Mesa's software rasteriser has stencil only beside 24 bits of depth). The list
// eglChooseConfig gives puts deeper colour first, so the match is picked from it.
EGLConfig surfaceConfig(EGLDisplay display)
{
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT,
                              EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_STENCIL_SIZE,
                              8,
                              EGL_NONE};
    EGLConfig configs[256];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, 256, &count) || count < 1) {
        log("SurfacelessContext: no EGL configuration for an RGBA 8888 pbuffer with stencil (0x%04x)",
            eglGetError());
        return nullptr;
    }
    EGLConfig best = nullptr;
    EGLint bestDepth = 0;
    for (EGLint i = 0; i < count; ++i) {
        const auto value = [&](EGLint attribute) {
            EGLint v = -1;
            eglGetConfigAttrib(display, configs[i], attribute, &v);
            return v;
        };
        const bool exact = value(EGL_RED_SIZE) == 8 && value(EGL_GREEN_SIZE) == 8 &&
                           value(EGL_BLUE_SIZE) == 8 && value(EGL_ALPHA_SIZE) == 8 &&
                           value(EGL_STENCIL_SIZE) == 8;
        if (exact && (!best || value(EGL_DEPTH_SIZE) < bestDepth)) {
            best = configs[i];
            bestDepth = value(EGL_DEPTH_SIZE);
        }
    }
    if (!best) {
        log("SurfacelessContext: no EGL configuration of exactly RGBA 8888 with an 8-bit stencil");
    }
    return best;
}

} // namespace

std::unique_ptr<SurfacelessContext> SurfacelessContext::create()
{
    return open(0, 0);
}

std::unique_ptr<SurfacelessContext> SurfacelessContext::createWithSurface(int width, int height)
{
    if (width <= 0 || height <= 0) {
        log("SurfacelessContext: refused a surface of %d x %d", width, height);
        return nullptr;
    }
    return open(width, height);
}

std::unique_ptr<SurfacelessContext> SurfacelessContext::open(int surfaceWidth, int surfaceHeight)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        log("SurfacelessContext: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return nullptr;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        log("SurfacelessContext: EGL has no eglGetPlatformDisplayEXT");
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        log("SurfacelessContext: cannot initialise the surfaceless EGL display (0x%04x)", eglGetError());
        return nullptr;
    }
    if (openedDisplay == EGL_NO_DISPLAY) {
        openedDisplay = display;
        std::atexit(terminateDisplayAtExit);
    }
    std::unique_ptr<SurfacelessContext> context(new SurfacelessContext());
    context->_display = display;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        !eglBindAPI(EGL_OPENGL_ES_API)) {
        log("SurfacelessContext: EGL cannot make an OpenGL ES context current without a surface");
        return nullptr;
    }
    const bool withSurface = surfaceWidth > 0;
    EGLConfig config = withSurface ? surfaceConfig(display) : plainConfig(display);
    if (!config) {
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context->_context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context->_context == EGL_NO_CONTEXT) {
        context->_context = nullptr;
        log("SurfacelessContext: cannot create an OpenGL ES 2.0 context (0x%04x)", eglGetError());
        return nullptr;
    }
    if (withSurface) {
        const EGLint surfaceAttribs[] = {EGL_WIDTH, surfaceWidth, EGL_HEIGHT, surfaceHeight, EGL_NONE};
        context->_surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
        if (context->_surface == EGL_NO_SURFACE) {
            context->_surface = nullptr;
            log("SurfacelessContext: cannot create a %d x %d pbuffer surface (0x%04x)", surfaceWidth,
                surfaceHeight, eglGetError());
            return nullptr;
        }
    }
    if (!context->makeCurrent()) {
        return nullptr;
    }
    return context;
}

SurfacelessContext::~SurfacelessContext()
{
    if (!_display) {
        return;
    }
    if (_context) {
        if (eglGetCurrentContext() == _context) {
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(_display, _context);
    }
    if (_surface) {
        eglDestroySurface(_display, _surface);
    }
    // The display stays initialised: other contexts of the process may share it. It is
    // terminated at exit.
}

bool SurfacelessContext::makeCurrent()
{
    if (!eglMakeCurrent(_display, _surface, _surface, _context)) {
        log("SurfacelessContext: cannot make the context current (0x%04x)", eglGetError());
        return false;
    }
    return true;
}

} // namespace engine
