/*
 * Sets up layers that cover the visible area, and coloured layers whose size can be given or
 * changed later. The coloured kind runs the plain setup first and then replaces its size, and it
 * keeps its colour in the node's own colour and opacity.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/SceneHost.h"

namespace engine {

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(SceneHost::get()->getVisibleSize());
    return true;
}

LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    const Size size = SceneHost::get()->getVisibleSize();
    return create(color, size.width, size.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createAutoreleasedWith<LayerColor>(
        [&](LayerColor* layer) { return layer->initWithColor(color, width, height); });
}

bool LayerColor::init()
{
    const Size size = SceneHost::get()->getVisibleSize();
    // Alpha 0 leaves a layer created without a colour fully transparent until its opacity is
    // raised.
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Layer::init()) {
        return false;
    }
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    // Has to come after Layer::init(), which sets the size to the whole visible area.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}
void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}
void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

} // namespace engine
