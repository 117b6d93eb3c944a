// A browser page has no display-less GL: every context belongs to a canvas, which the
// page's host makes (platform/web). The offscreen renderer is therefore refused there,
// with the one log line the other failures of this class give.
#include "engine/render/SurfacelessContext.h"

#include "engine/base/Log.h"

namespace engine {

std::unique_ptr<SurfacelessContext> SurfacelessContext::create()
{
    return open(0, 0);
}

std::unique_ptr<SurfacelessContext> SurfacelessContext::createWithSurface(int width, int height)
{
    return open(width, height);
}

std::unique_ptr<SurfacelessContext> SurfacelessContext::open(int, int)
{
    log("SurfacelessContext: a browser page has no surfaceless context; draw into a canvas");
    return nullptr;
}

SurfacelessContext::~SurfacelessContext() = default;

// No object is ever made in a page, so none of these handles is ever set.
bool SurfacelessContext::makeCurrent()
{
    return _display != nullptr && _context != nullptr && _surface != nullptr;
}

} // namespace engine
