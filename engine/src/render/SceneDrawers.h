// The drawing of the node types that wrap their children in drawing state (clipping
// nodes in a stencil level, scroll views in a scissor box), that draw into pictures
// outside the walk of the frame (render textures) or that draw plain-coloured
// triangles of their own (draw nodes). The renderer installs them when it opens and
// takes them out again when it closes. Main thread (the GL thread) only.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class Node;
class Renderer;

namespace scene_drawers {

// Adds the subtree drawers and registers the render textures' drawer with `renderer`.
void install(Renderer& renderer);
// Lets go of everything made for `renderer` (the render textures' device pictures).
void uninstall(Renderer& renderer);

// A clipping node: its stencil into a stencil level, then its subtree inside the mask.
bool drawClippingNode(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld);
// A scroll view clipping to its bounds: its subtree inside a scissor box of its view.
bool drawScrollView(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld);
// A draw node's triangles (the node itself, not its children).
bool drawDrawNode(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld);

// The render textures' drawer for `renderer`, registered by install.
void installRenderTextureDrawer(Renderer& renderer);
void uninstallRenderTextureDrawer(Renderer& renderer);
// Copies every render texture's picture into memory, for a context about to be lost.
void keepRenderTextures(Renderer& renderer);

} // namespace scene_drawers
} // namespace engine
