/*
 * Makes a scene as large as the host's visible area, whose middle anchor does not shift its
 * position.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/SceneHost.h"

namespace engine {

Scene* Scene::create()
{
    return createAutoreleased<Scene>();
}

bool Scene::init()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(SceneHost::get()->getVisibleSize());
    return true;
}

} // namespace engine
