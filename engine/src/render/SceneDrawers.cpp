/*
 * Draws clipping nodes, scroll views and draw nodes through callbacks that install hands to the
 * renderer. Each drawer receives a plain Node, tests its type with dynamic_cast and returns false
 * to decline it or true once it is dealt with. The two subtree drawers draw the children
 * themselves, between a call that sets up stencil or scissor state and one that takes it down
 * again, so both calls must stay paired on every path.
 */
#include "render/SceneDrawers.h"

#include "engine/render/Renderer.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ScrollView.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace scene_drawers {
namespace {

// A batch's vertices are counted in 16 bits.
constexpr int kMaxBatchVertices = 65535 / 3 * 3;

// Multiplies two channels as fractions of 255, rounding to the nearest step: 128 by 128 gives
// (16384 + 127) / 255 = 64, and 255 leaves the other factor unchanged.
uint8_t product(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127u) / 255u);
}

} // namespace

void install(Renderer& renderer)
{
    renderer.addSubtreeDrawer(drawClippingNode);
    renderer.addSubtreeDrawer(drawScrollView);
    renderer.addNodeDrawer(drawDrawNode);
    installRenderTextureDrawer(renderer);
}

void uninstall(Renderer& renderer)
{
    uninstallRenderTextureDrawer(renderer);
}

bool drawClippingNode(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)
{
    auto* clip = dynamic_cast<ClippingNode*>(node);
    if (!clip) {
        return false;
    }
    Node* stencil = clip->getStencil();
    if (!stencil && !clip->isInverted()) {
        return true; // an empty mask shows nothing
    }
    // An inverted node without a stencil also gets here: nothing is drawn into the mask, but the
    // subtree is still drawn under it.
    renderer.beginStencilMask(clip->getAlphaThreshold(), clip->isInverted());
    if (stencil) {
        renderer.drawTree(stencil, nodeToWorld);
    }
    renderer.endStencilMask();
    renderer.drawSubtree(node, nodeToWorld);
    renderer.popStencil();
    return true;
}

bool drawScrollView(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)
{
    auto* view = dynamic_cast<ScrollView*>(node);
    if (!view || !view->isClippingToBounds()) {
        return false;
    }
    renderer.pushScissor(Rect(Vec2::ZERO, view->getViewSize()), nodeToWorld);
    renderer.drawSubtree(node, nodeToWorld);
    renderer.popScissor();
    return true;
}

bool drawDrawNode(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)
{
    auto* shapes = dynamic_cast<DrawNode*>(node);
    if (!shapes) {
        return false;
    }
    const std::vector<DrawNodeVertex>& triangles = shapes->getTriangles();
    if (triangles.empty()) {
        return false;
    }
    const Color3B& tint = shapes->getDisplayedColor();
    const uint8_t opacity = shapes->getDisplayedOpacity();
    std::vector<DrawVertex> vertices;
    std::vector<uint16_t> indices;
    // Long lists are split, so 90000 vertices go out as 65535 and then 24465. The limit is a
    // multiple of three, so no triangle straddles two batches, and indices restart at 0 in each,
    // reaching 65534 at most.
    for (size_t start = 0; start < triangles.size(); start += kMaxBatchVertices) {
        const size_t count = std::min(triangles.size() - start, static_cast<size_t>(kMaxBatchVertices));
        vertices.resize(count);
        indices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const DrawNodeVertex& v = triangles[start + i];
            vertices[i] = DrawVertex{v.position, Vec2(),
                                     Color4B(product(v.color.r, tint.r), product(v.color.g, tint.g),
                                             product(v.color.b, tint.b), product(v.color.a, opacity))};
            indices[i] = static_cast<uint16_t>(i);
        }
        renderer.drawTriangles(nullptr, shapes->getBlendFunc(), nodeToWorld, vertices.data(),
                               static_cast<int>(count), indices.data(), static_cast<int>(count));
    }
    return true;
}

} // namespace scene_drawers
} // namespace engine
