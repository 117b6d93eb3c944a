// A node whose children show only where its stencil is drawn. The stencil is a node
// in the clipping node's own space, as a child would be, but it is not a child: it is
// never drawn to the screen, only used as the mask. A stencil picture masks by its
// pixels: with an alpha threshold below 1 only pixels whose alpha is above the
// threshold count (0 lets every pixel that is not fully transparent through); at 1,
// the default, the stencil's whole drawn shape counts, transparent pixels included.
// Inverted, the children show everywhere but there. Clipping nodes inside clipping
// nodes intersect: content shows only where every enclosing mask lets it through.
//
// The clipping node retains its stencil and passes entering, leaving and cleanup on
// to it, so a stencil's actions run while the clipping node is in a running scene.
// Without a stencil (or with one that draws nothing) the children are not shown,
// unless inverted. The renderer does the masking; this node only holds what it needs.
// Main thread only.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    bool init(Node* stencil);

    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil);
    // Kept within 0..1.
    void setAlphaThreshold(float threshold);
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }
    // True when there are children to clip.
    bool hasContent() const { return !_children.empty(); }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;

    ClippingNode();

protected:
    ~ClippingNode() override;

    Node* _stencil = nullptr; // retained
    float _alphaThreshold = 1.0f;
    bool _inverted = false;
};

} // namespace engine
