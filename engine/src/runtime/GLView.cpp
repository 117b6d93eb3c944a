/*
 * Holds a view's name and frame size, plus one set of context attributes shared by the whole
 * process.
 */
#include "engine/runtime/GLView.h"

namespace engine {
namespace {

GLContextAttrs& contextAttrs()
{
    static GLContextAttrs attrs;
    return attrs;
}

} // namespace

GLView* GLView::create(const std::string& viewName)
{
    return createAutoreleased<GLView>(viewName);
}

bool GLView::init(const std::string& viewName)
{
    _viewName = viewName;
    return true;
}

void GLView::setFrameSize(float width, float height)
{
    // A size with a zero or negative side is ignored and the previous one stays.
    if (width > 0 && height > 0) {
        _frameSize = Size(width, height);
    }
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs)
{
    contextAttrs() = attrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return contextAttrs();
}

} // namespace engine
