// A picture that nodes are drawn into: a texture of a pixel size, shown in the scene
// by its sprite (a child at the render texture's position, centred on it; points
// and pixels are the same). `begin` opens drawing into it, each node's `visit` until
// `end` draws that node with its descendants into it, and `clear` fills it with one
// colour. A visited node is drawn through its own transform as if its parent were
// the texture's lower-left corner, whatever its real parent; it need not be in a
// scene. The texture starts fully transparent and keeps what is drawn into it; its
// colours are premultiplied by alpha, and its sprite blends them so.
//
// The scene graph makes no drawing call: the renderer registers the drawer that
// carries the passes out (at once or at its next frame, in the order they were
// made, before the frame that shows the texture). Without a drawer, as in logic
// tests, passes are counted and nothing is drawn. Render textures nest: a `begin`
// inside another's pass opens this one until its `end`, then the outer one is open
// again. Drawing into a texture never touches the frame being drawn.
//
// `create` returns null and logs a line for a size that is not positive. Main thread only.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class RenderTexture;
class Sprite;
class Texture2D;

// What draws into render textures; the renderer registers one while it is open.
// Every call names the target; `visit` calls come only between `begin` and `end`.
class RenderTextureDrawer {
public:
    virtual ~RenderTextureDrawer() = default;
    virtual void begin(RenderTexture* target) = 0;
    virtual void clear(RenderTexture* target, const Color4F& color) = 0;
    virtual void visit(RenderTexture* target, Node* node) = 0;
    virtual void end(RenderTexture* target) = 0;
    // The render texture is being destroyed: what the drawer keeps for it must go.
    virtual void forget(RenderTexture* target) = 0;
};

class RenderTexture : public Node {
public:
    static RenderTexture* create(int width, int height);
    // Without a size there is nothing to draw into: refused.
    bool init() override;
    bool init(int width, int height);
    bool initWithWidthAndHeight(int width, int height) { return init(width, height); }

    // Opens drawing into this texture.
    void begin();
    // Opens drawing and first fills the texture with the colour.
    void beginWithClear(float r, float g, float b, float a);
    // Closes the drawing `begin` opened.
    void end();
    // Fills the whole texture with the colour (all channels 0..1): inside a pass it is
    // a step of that pass, outside one it is a pass of its own.
    void clear(float r, float g, float b, float a);
    bool isDrawing() const { return _drawing; }

    // The sprite that shows the texture (a child of this node).
    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const;
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }

    // Passes closed (a clear outside a pass counts as one) and nodes visited into
    // this texture, since it was made.
    unsigned long getPassCount() const { return _passes; }
    unsigned long getVisitCount() const { return _visits; }

    // The render texture whose pass is open, or null: what a node's visit draws into.
    static RenderTexture* getOpen();
    // Made by the renderer; null takes it away again.
    static void setDrawer(RenderTextureDrawer* drawer);
    static RenderTextureDrawer* getDrawer();

    // Called by Node::visit.
    void visitNode(Node* node);

    RenderTexture();

protected:
    ~RenderTexture() override;

    Sprite* _sprite = nullptr; // a child; also retained, so it outlives its removal
    int _width = 0;
    int _height = 0;
    bool _drawing = false;
    unsigned long _passes = 0;
    unsigned long _visits = 0;
};

} // namespace engine
