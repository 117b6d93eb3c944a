/*
 * Provides a node that other nodes can be drawn into and that shows the result through a child
 * sprite. Between begin and end it sits on a stack of open targets, and Node::visit sends a node
 * to the innermost one. The drawing itself is left to the drawer given to setDrawer; without one,
 * only the state and counters change. Nested targets should be ended in reverse order of their
 * begin.
 */
#include "engine/scene/RenderTexture.h"

#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

RenderTextureDrawer* gDrawer = nullptr; // not owned: the renderer's
// Render textures whose drawing is open, the innermost last.
std::vector<RenderTexture*> gOpen;

} // namespace

// A node's visit belongs to the render texture: it is the only drawing that happens
// outside the renderer's walk of the scene.
void Node::visit()
{
    // With no render texture open, a visit does nothing.
    if (RenderTexture* target = RenderTexture::getOpen()) {
        target->visitNode(this);
    }
}

RenderTexture* RenderTexture::create(int width, int height)
{
    return createAutoreleased<RenderTexture>(width, height);
}

RenderTexture::RenderTexture() = default;

RenderTexture::~RenderTexture()
{
    // A target destroyed while open must leave the stack, or getOpen would return a dead pointer.
    gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
    if (gDrawer) {
        gDrawer->forget(this);
    }
    if (_sprite) {
        _sprite->release();
    }
}

bool RenderTexture::init()
{
    return init(0, 0);
}

bool RenderTexture::init(int width, int height)
{
    if (width <= 0 || height <= 0) {
        log("RenderTexture: a size of %d x %d pixels has nothing to draw into", width, height);
        return false;
    }
    if (!Node::init()) {
        return false;
    }
    // Transparent to start with; the renderer gives it a device picture to draw into.
    const std::vector<unsigned char> clearPixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
                                                 0);
    Texture2D* texture = Texture2D::createWithRGBA(clearPixels.data(), width, height, true);
    if (!texture) {
        return false;
    }
    _sprite = Sprite::createWithTexture(texture);
    if (!_sprite) {
        return false;
    }
    // A reference of its own beside the one addChild takes, so _sprite stays valid even if the
    // child is removed. The destructor gives it back.
    _sprite->retain();
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    _width = width;
    _height = height;
    addChild(_sprite);
    return true;
}

Texture2D* RenderTexture::getTexture() const
{
    return _sprite ? _sprite->getTexture() : nullptr;
}

void RenderTexture::begin()
{
    if (_drawing) {
        log("RenderTexture: begin while its drawing is open already");
        return;
    }
    _drawing = true;
    gOpen.push_back(this);
    if (gDrawer) {
        gDrawer->begin(this);
    }
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    begin();
    if (_drawing) {
        clear(r, g, b, a);
    }
}

void RenderTexture::end()
{
    if (!_drawing) {
        log("RenderTexture: end without a begin");
        return;
    }
    if (gOpen.empty() || gOpen.back() != this) {
        // Only logged: the erase goes by value, so this target is closed while the others stay
        // open.
        log("RenderTexture: end of a render texture that is not the innermost open one");
    }
    gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
    _drawing = false;
    ++_passes;
    if (gDrawer) {
        gDrawer->end(this);
    }
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    // Outside a begin, clear makes a pass of its own, which end counts. The inner call finds
    // _drawing set and goes straight to the drawer.
    if (!_drawing) {
        begin();
        clear(r, g, b, a);
        end();
        return;
    }
    if (gDrawer) {
        gDrawer->clear(this, Color4F(r, g, b, a));
    }
}

void RenderTexture::visitNode(Node* node)
{
    if (!_drawing || !node) {
        return;
    }
    ++_visits;
    if (gDrawer) {
        gDrawer->visit(this, node);
    }
}

RenderTexture* RenderTexture::getOpen()
{
    return gOpen.empty() ? nullptr : gOpen.back();
}

void RenderTexture::setDrawer(RenderTextureDrawer* drawer)
{
    // The drawer is not owned, so it must be reset to null before the drawer is destroyed; later
    // calls, even a render texture's destructor, would still use it.
    gDrawer = drawer;
}

RenderTextureDrawer* RenderTexture::getDrawer()
{
    return gDrawer;
}

} // namespace engine
