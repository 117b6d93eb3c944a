/*
 * Draws the nodes that need more than the renderer's usual walk: each drawer casts the node to its
 * own type and returns false for others. The clipping and scroll drawers open a state on the
 * renderer, draw the subtree through it and close the state again. Their early returns all come
 * before the state is opened, and whatever is opened must be closed before returning, or the clip
 * would spill onto nodes drawn later. Draw nodes push no state and hand over their triangles in
 * batches.
 */
#include "render/SceneDrawers.h"

#include "engine/render/Renderer.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace scene_drawers {
namespace {

// A batch's vertices are counted in 16 bits.
constexpr int kMaxBatchVertices = 65535 / 3 * 3;

// Whether a mask shows nothing that can be drawn now: a lone visible sprite (the usual
// stencil) whose picture lies wholly outside the clip holds everything under its
// clipping node out of sight.
bool maskCulled(Renderer& renderer, Node* stencil, const AffineTransform& clipToWorld)
{
    // False means only that the mask was not shown to be out of sight: a stencil of another type,
    // a hidden one or one with children takes the full path.
    auto* sprite = dynamic_cast<Sprite*>(stencil);
    if (!sprite || !sprite->isVisible() || !sprite->getChildren().empty()) {
        return false;
    }
    const TexQuad& quad = sprite->getQuad();
    // Taking the extremes of all four corners keeps the size from going negative when a quad is
    // mirrored.
    const float minX =
        std::min({quad.bl.position.x, quad.br.position.x, quad.tl.position.x, quad.tr.position.x});
    const float minY =
        std::min({quad.bl.position.y, quad.br.position.y, quad.tl.position.y, quad.tr.position.y});
    const float maxX =
        std::max({quad.bl.position.x, quad.br.position.x, quad.tl.position.x, quad.tr.position.x});
    const float maxY =
        std::max({quad.bl.position.y, quad.br.position.y, quad.tl.position.y, quad.tr.position.y});
    return renderer.culls(Rect(minX, minY, maxX - minX, maxY - minY),
                          clipToWorld * sprite->getNodeToParentTransform());
}

// Multiplies two channels where 255 stands for 1, rounding to nearest: 200 by 130 gives 26127 /
// 255 = 102, where plain division would give 101. A factor of 255 changes nothing.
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

// The other drawers are plain functions that keep nothing for a renderer, so only the render
// textures have something to let go of.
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
    // An inverted node without a stencil goes on: its level stays empty, and an empty inverted
    // mask lets everything show.
    if (!stencil && !clip->isInverted()) {
        return true; // an empty mask shows nothing
    }
    if (!clip->isInverted() && maskCulled(renderer, stencil, nodeToWorld)) {
        return true;
    }
    // The result can be ignored: with no level left the mask draws leave no trace, the subtree is
    // drawn unclipped, and popStencil still matches because the level was counted.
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
    // The subtree is clipped to this same box, so when the box is out of sight nothing below can
    // show, and the flush in pushScissor is spared.
    if (renderer.culls(Rect(Vec2::ZERO, view->getViewSize()), nodeToWorld)) {
        return true;
    }
    renderer.pushScissor(Rect(Vec2::ZERO, view->getViewSize()), nodeToWorld);
    renderer.drawSubtree(node, nodeToWorld);
    renderer.popScissor();
    return true;
}

// Returns true only when triangles were handed to the renderer; an empty or culled node gives
// false, as a node of another type does.
bool drawDrawNode(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)
{
    auto* shapes = dynamic_cast<DrawNode*>(node);
    if (!shapes) {
        return false;
    }
    const std::vector<DrawNodeVertex>& triangles = shapes->getTriangles();
    // The bounds below start from the first vertex, so there has to be one.
    if (triangles.empty()) {
        return false;
    }
    float minX = triangles[0].position.x, minY = triangles[0].position.y;
    float maxX = minX, maxY = minY;
    for (const DrawNodeVertex& v : triangles) {
        minX = std::min(minX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxX = std::max(maxX, v.position.x);
        maxY = std::max(maxY, v.position.y);
    }
    if (renderer.culls(Rect(minX, minY, maxX - minX, maxY - minY), nodeToWorld)) {
        return false;
    }
    const Color3B& tint = shapes->getDisplayedColor();
    const uint8_t opacity = shapes->getDisplayedOpacity();
    std::vector<DrawVertex> vertices;
    std::vector<uint16_t> indices;
    // 65535 is a multiple of 3, so no triangle is split between batches: 70002 vertices go as
    // 65535 and 4467. Indices start again at 0 in each batch and reach 65534 at most, which fits
    // 16 bits.
    for (size_t start = 0; start < triangles.size(); start += kMaxBatchVertices) {
        const size_t count = std::min(triangles.size() - start, static_cast<size_t>(kMaxBatchVertices));
        vertices.resize(count);
        indices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const DrawNodeVertex& v = triangles[start + i];
            // The node's tint scales the colour channels and its opacity only the alpha; the
            // texture coordinates stay empty because no texture is passed.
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
