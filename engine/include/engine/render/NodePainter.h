// How each node type of the engine is drawn: sprites (sheet frames, rotated frames,
// flips and trims are in the sprite's quad), colour layers, nine-slice sprites,
// labels (shadow, outline, then the glyphs), progress timers (their triangle fan)
// and skeletons (the region attachments on their bones, in slot drawing order, with
// the slots' colours and blend modes). Every colour is the node's displayed colour
// and opacity, times the type's own (text colour, slot colour). Menu items, menus,
// layers and plain nodes draw nothing themselves: their children do.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class Node;
class Renderer;

class NodePainter {
public:
    // Draws `node` itself (not its children); false when its type draws nothing.
    static bool draw(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld);
};

} // namespace engine
