/*
 * Sets up an OpenGL ES 2.0 context that needs no window or drawing surface, using EGL's
 * surfaceless platform. The steps in create depend on each other: the platform extension, the
 * display, the API binding, the configuration, the context, and finally making it current. A
 * failure at any step is logged and gives null. Once the display is initialised the half-built
 * object is owned by a unique_ptr, so an early return lets the destructor clean up whatever exists
 * by then.
 */
#include "engine/render/SurfacelessContext.h"

#include "engine/base/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace engine {
namespace {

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

} // namespace

std::unique_ptr<SurfacelessContext> SurfacelessContext::create()
{
    // Without a display this asks for the client extensions. EGL may answer null, which
    // hasExtension treats as an empty list.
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
    std::unique_ptr<SurfacelessContext> context(new SurfacelessContext());
    context->_display = display;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        !eglBindAPI(EGL_OPENGL_ES_API)) {
        log("SurfacelessContext: EGL cannot make an OpenGL ES context current without a surface");
        return nullptr;
    }
    // The surface type defaults to window support, so 0 is given explicitly to accept
    // configurations that offer no surfaces at all.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &configs) || configs < 1) {
        log("SurfacelessContext: no EGL configuration for OpenGL ES 2.0 (0x%04x)", eglGetError());
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context->_context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context->_context == EGL_NO_CONTEXT) {
        context->_context = nullptr;
        log("SurfacelessContext: cannot create an OpenGL ES 2.0 context (0x%04x)", eglGetError());
        return nullptr;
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
        // EGL puts off destroying a context while it is current, so it is unbound first, and only
        // if it is this one.
        if (eglGetCurrentContext() == _context) {
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(_display, _context);
    }
    // The display stays initialised: other contexts of the process may share it.
}

bool SurfacelessContext::makeCurrent()
{
    if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context)) {
        log("SurfacelessContext: cannot make the context current (0x%04x)", eglGetError());
        return false;
    }
    return true;
}

} // namespace engine
