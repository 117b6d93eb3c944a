#include "engine/scene/SceneHost.h"

#include "engine/base/Log.h"

#include <cstdlib>

namespace engine {

namespace {
// Constant-initialised, so it is set before any node can ask, whatever the order in
// which static objects are made.
SceneHost* (*s_provider)() = nullptr;
} // namespace

SceneHost* SceneHost::get()
{
    if (!s_provider) {
        log("SceneHost: no runtime registered; a node cannot live without one");
        std::abort();
    }
    return s_provider();
}

bool SceneHost::setProvider(SceneHost* (*provider)())
{
    s_provider = provider;
    return true;
}

} // namespace engine
