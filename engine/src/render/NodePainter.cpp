/*
 * Turns one scene node into renderer calls. NodePainter::draw picks a helper by the node's dynamic
 * type; the helper works out the shape in node space, asks the renderer whether its box is culled
 * under the world transform, and submits it with the node's displayed colour and opacity mixed in.
 * The result is true only when something was submitted, so an unhandled type, an empty shape and a
 * culled one all give false. Vertices sit in buffers that are gone or overwritten soon after a
 * draw call, so the renderer must be done with them when that call returns.
 */
#include "engine/render/NodePainter.h"

#include "engine/render/DeviceTextureCache.h"
#include "engine/render/LabelTextureCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonDrawData.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

// Slot blend modes and the renderer's names for them.
struct SlotBlend {
    SlotBlendMode slot;
    BlendMode mode;
};
// slotBlend searches these rows in order. A slot mode without a row here is drawn with
// BlendState::NORMAL.
constexpr SlotBlend kSlotBlends[] = {
    {SlotBlendMode::Normal, BlendMode::Normal},
    {SlotBlendMode::Additive, BlendMode::Additive},
    {SlotBlendMode::Multiply, BlendMode::Multiply},
    {SlotBlendMode::Screen, BlendMode::Screen},
};

// Labels are drawn from white pictures with straight alpha.
const BlendFunc kStraightAlpha = BlendFunc::ALPHA_NON_PREMULTIPLIED;

// Clamping comes before rounding so that the cast cannot wrap: 200 times 1.5 is 300 and gives 255,
// and a negative factor gives 0.
uint8_t scaled(uint8_t value, float factor)
{
    return static_cast<uint8_t>(std::lround(std::clamp(static_cast<float>(value) * factor, 0.0f, 255.0f)));
}

// Adding 127 before the division rounds to the nearest value: 100 times 130 is 13000, which gives
// 51 where plain division would give 50. A factor of 255 leaves the other value unchanged.
uint8_t product(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127u) / 255u);
}

Color4B displayedColor(const Node* node)
{
    const Color3B& c = node->getDisplayedColor();
    return Color4B(c.r, c.g, c.b, node->getDisplayedOpacity());
}

// Alpha is multiplied like the colour channels, so tinting with white at some alpha changes the
// opacity alone.
Color4B tinted(const Color4B& a, const Color4B& b)
{
    return Color4B(product(a.r, b.r), product(a.g, b.g), product(a.b, b.b), product(a.a, b.a));
}

// The box around `count` points (node space), read through `place`.
template <typename Point, typename Place> Rect boxAround(const Point* points, int count, Place place)
{
    // Without points there is no first one to start from, so the box is a default Rect.
    if (count <= 0) {
        return Rect();
    }
    // Starting from the first point, not from zero, keeps the origin out of the box: x values 3
    // and 5 give a box at 3 with width 2.
    Vec2 low = place(points[0]);
    Vec2 high = low;
    for (int i = 1; i < count; ++i) {
        const Vec2 p = place(points[i]);
        low = Vec2(std::min(low.x, p.x), std::min(low.y, p.y));
        high = Vec2(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    return Rect(low.x, low.y, high.x - low.x, high.y - low.y);
}

Vec2 placeOf(const DrawVertex& v)
{
    return v.position;
}

Rect quadBox(const TexQuad& quad)
{
    const Vec2 corners[4] = {quad.bl.position, quad.br.position, quad.tl.position, quad.tr.position};
    return boxAround(corners, 4, [](const Vec2& p) { return p; });
}

// Takes the cross product of the bottom and left edges, which is zero when either has no length or
// both lie on one line. Only zero is refused, so a mirrored quad, whose product is negative, still
// counts. The top right corner is not looked at.
bool hasArea(const TexQuad& quad)
{
    const Vec2 x = quad.br.position - quad.bl.position;
    const Vec2 y = quad.tl.position - quad.bl.position;
    return x.x * y.y - x.y * y.x != 0.0f;
}

bool drawSprite(Renderer& renderer, Sprite* sprite, const AffineTransform& world)
{
    const TexQuad& quad = sprite->getQuad();
    if (!hasArea(quad) || renderer.culls(quadBox(quad), world)) {
        return false;
    }
    const TexVertex corners[4] = {quad.bl, quad.br, quad.tl, quad.tr};
    renderer.drawQuad(sprite->getTexture(), sprite->getBlendFunc(), world, corners, displayedColor(sprite));
    return true;
}

bool drawLayerColor(Renderer& renderer, LayerColor* layer, const AffineTransform& world)
{
    const Size& size = layer->getContentSize();
    if (size.width <= 0.0f || size.height <= 0.0f || renderer.culls(Rect(Vec2::ZERO, size), world)) {
        return false;
    }
    // Texture v runs downwards while node y runs upwards, so the bottom corners get 1 and the top
    // ones 0. The corner order is the same as in drawSprite.
    const TexVertex corners[4] = {{Vec2(0, 0), Vec2(0, 1)},
                                  {Vec2(size.width, 0), Vec2(1, 1)},
                                  {Vec2(0, size.height), Vec2(0, 0)},
                                  {Vec2(size.width, size.height), Vec2(1, 0)}};
    renderer.drawQuad(nullptr, layer->getBlendFunc(), world, corners, displayedColor(layer));
    return true;
}

// Gathers the parts into one vertex list, so the whole sprite costs a single draw call. Parts
// squeezed to no area are left out, and the arrays have room for the case where none is.
bool drawScale9(Renderer& renderer, Scale9Sprite* sprite, const AffineTransform& world)
{
    constexpr int kParts = Scale9Sprite::kPartCount;
    std::array<DrawVertex, kParts * 4> vertices;
    std::array<uint16_t, kParts * 6> indices;
    const Color4B color = displayedColor(sprite);
    int count = 0;
    int indexCount = 0;
    for (const TexQuad& part : sprite->getParts()) {
        if (!hasArea(part)) {
            continue;
        }
        // Indices count from the part's first vertex in the shared list: the second part kept
        // starts at 4 and gets 4, 5, 6, 6, 5, 7.
        const auto base = static_cast<uint16_t>(count);
        for (const TexVertex* corner : {&part.bl, &part.br, &part.tl, &part.tr}) {
            vertices[static_cast<size_t>(count++)] = DrawVertex{corner->position, corner->texCoord, color};
        }
        // Two triangles share the diagonal from bottom right to top left.
        for (const int i : {0, 1, 2, 2, 1, 3}) {
            indices[static_cast<size_t>(indexCount++)] = static_cast<uint16_t>(base + i);
        }
    }
    if (indexCount == 0) {
        return false;
    }
    if (renderer.culls(boxAround(vertices.data(), count, placeOf), world)) {
        return false;
    }
    renderer.drawTriangles(sprite->getTexture(), sprite->getBlendFunc(), world, vertices.data(), count,
                           indices.data(), indexCount);
    return true;
}

bool drawProgress(Renderer& renderer, ProgressTimer* timer, const AffineTransform& world)
{
    Sprite* sprite = timer->getSprite();
    const int count = timer->getVertexCount();
    if (!sprite || count < 3) {
        return false;
    }
    const TexVertex* fan = timer->getVertices();
    if (renderer.culls(boxAround(fan, count, [](const TexVertex& v) { return v.position; }), world)) {
        return false;
    }
    // The timer's own colour and its sprite's both apply.
    const Color4B color = tinted(displayedColor(timer), displayedColor(sprite));
    std::array<DrawVertex, ProgressTimer::kMaxVertices> vertices;
    std::array<uint16_t, (ProgressTimer::kMaxVertices - 2) * 3> indices;
    int indexCount = 0;
    for (int i = 0; i < count; ++i) {
        vertices[static_cast<size_t>(i)] = DrawVertex{fan[i].position, fan[i].texCoord, color};
        if (i >= 2) {
            // Unrolls the fan into separate triangles around point 0: four points give 0, 1, 2 and
            // 0, 2, 3. That is three indices for each point after the second, which is how the
            // index array is sized.
            for (const int corner : {0, i - 1, i}) {
                indices[static_cast<size_t>(indexCount++)] = static_cast<uint16_t>(corner);
            }
        }
    }
    renderer.drawTriangles(sprite->getTexture(), sprite->getBlendFunc(), world, vertices.data(), count,
                           indices.data(), indexCount);
    return true;
}

// Draws back to front: shadow, outline, then glyphs, since each later quad must cover the earlier
// ones. All share the picture's box, the shadow's being moved by its offset.
bool drawLabel(Renderer& renderer, Label* label, const AffineTransform& world)
{
    const LabelTextureCache::Picture* picture = renderer.getLabelTextures().get(label);
    if (!picture) {
        return false;
    }
    Rect bounds = picture->box;
    if (label->isShadowEnabled()) {
        // The shadow is the same box, moved.
        const Size& offset = label->getShadowOffset();
        // Grows the box to hold both the text and its shadow, so a label whose shadow alone is on
        // screen is not culled. An offset of (-3, 2) moves the origin by (-3, 0) and adds 3 to the
        // width and 2 to the height.
        bounds.origin += Vec2(std::min(offset.width, 0.0f), std::min(offset.height, 0.0f));
        bounds.size.width += std::fabs(offset.width);
        bounds.size.height += std::fabs(offset.height);
    }
    if (renderer.culls(bounds, world)) {
        return false;
    }
    const Color4B node = displayedColor(label);
    // Shadow and outline keep their own colours and only fade with the node; the glyphs below take
    // the node's colour as well.
    const Color4B opacityOnly(255, 255, 255, node.a);
    if (label->isShadowEnabled()) {
        // The shadow takes the blurred picture if there is one, else the outline, else the bare
        // glyphs; zero means that picture is absent.
        const uint32_t silhouette =
            picture->blurred ? picture->blurred : (picture->outline ? picture->outline : picture->glyphs);
        const Size& offset = label->getShadowOffset();
        Rect box = picture->box;
        box.origin += Vec2(offset.width, offset.height);
        renderer.drawDeviceQuad(silhouette, kStraightAlpha, world, box,
                                tinted(label->getShadowColor(), opacityOnly));
    }
    if (picture->outline) {
        renderer.drawDeviceQuad(picture->outline, kStraightAlpha, world, picture->box,
                                tinted(label->getOutlineColor(), opacityOnly));
    }
    renderer.drawDeviceQuad(picture->glyphs, kStraightAlpha, world, picture->box,
                            tinted(label->getTextColor(), node));
    return true;
}

BlendState slotBlend(SlotBlendMode mode)
{
    for (const SlotBlend& row : kSlotBlends) {
        if (row.slot == mode) {
            return BlendState::of(row.mode);
        }
    }
    return BlendState::NORMAL;
}

// A skeleton's draw data (see SkeletonDrawData), one call per slot batch. The
// renderer takes one straight colour per vertex: the two-colour tint's dark colour
// is not drawn (the light colour is).
bool drawSkeleton(Renderer& renderer, SkeletonAnimation* node, const AffineTransform& world)
{
    const SkeletonData& data = node->getSkeletonData();
    if (!data.atlas) {
        return false;
    }
    const SkeletonDrawData& draw = node->getDrawData();
    // One test on the whole skeleton spares the work on its batches; the batches are tested singly
    // further down.
    if (draw.getVertexCount() > 0 && renderer.culls(draw.getBounds(), world)) {
        return false;
    }
    const std::vector<AtlasPage>& pages = data.atlas->getPages();
    const Color4B nodeColor = displayedColor(node);
    const float nodeAlpha = static_cast<float>(nodeColor.a) / 255.0f;
    // Reused from frame to frame: drawing allocates only while a larger skeleton grows it.
    static std::vector<DrawVertex> vertices;
    bool drew = false;
    for (int i = 0; i < draw.getBatchCount(); ++i) {
        const SkeletonDrawBatch& batch = draw.getBatches()[static_cast<size_t>(i)];
        // A batch whose page is out of range or has no texture is skipped alone, and the others
        // still draw.
        if (batch.page < 0 || static_cast<size_t>(batch.page) >= pages.size() ||
            !pages[static_cast<size_t>(batch.page)].texture) {
            continue;
        }
        const AtlasPage& page = pages[static_cast<size_t>(batch.page)];
        // A page the atlas calls premultiplied holds premultiplied pixels: the device
        // copy must not multiply them again.
        if (page.premultipliedAlpha && !page.texture->hasPremultipliedAlpha()) {
            // Setting the flag also makes the test above fail from then on, so the device copy is
            // not dropped again every frame.
            page.texture->setPremultipliedAlpha(true);
            DeviceTextureCache::invalidate(page.texture.get());
        }
        // The buffer never shrinks and may hold leftovers of a larger batch, so the code below
        // goes by batch.vertexCount, not by the buffer's size.
        if (vertices.size() < static_cast<size_t>(batch.vertexCount)) {
            vertices.resize(static_cast<size_t>(batch.vertexCount));
        }
        bool visible = false;
        for (int v = 0; v < batch.vertexCount; ++v) {
            // Each batch is copied to the front of the buffer, so its indices must count from its
            // own first vertex, not from the start of the draw data.
            const SkeletonDrawVertex& in = draw.getVertices()[static_cast<size_t>(batch.firstVertex + v)];
            const float alpha = in.light.a * nodeAlpha;
            // One vertex with some alpha is enough to draw the batch; a fully transparent one is
            // skipped.
            visible = visible || alpha > 0.0f;
            vertices[static_cast<size_t>(v)] =
                DrawVertex{Vec2(in.x, in.y), Vec2(in.u, in.v),
                           Color4B(scaled(nodeColor.r, in.light.r), scaled(nodeColor.g, in.light.g),
                                   scaled(nodeColor.b, in.light.b), scaled(255, alpha)),
                           Color3B(scaled(255, in.dark.r), scaled(255, in.dark.g), scaled(255, in.dark.b))};
        }
        // A slot batch of a skeleton reaching past the frame's edge may lie wholly outside.
        if (!visible || renderer.culls(boxAround(vertices.data(), batch.vertexCount, placeOf), world)) {
            continue;
        }
        renderer.drawTriangles(page.texture.get(), slotBlend(batch.blendMode), world, vertices.data(),
                               batch.vertexCount, &draw.getIndices()[static_cast<size_t>(batch.firstIndex)],
                               batch.indexCount);
        drew = true;
    }
    return drew;
}

} // namespace

// The first matching cast wins, so a subclass of a listed type is painted as that type unless it
// is tested earlier. A null node fails every cast and gives false.
bool NodePainter::draw(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)
{
    // The most common types first: a frame is mostly sprites and labels.
    if (auto* sprite = dynamic_cast<Sprite*>(node)) {
        return drawSprite(renderer, sprite, nodeToWorld);
    }
    if (auto* label = dynamic_cast<Label*>(node)) {
        return drawLabel(renderer, label, nodeToWorld);
    }
    if (auto* layer = dynamic_cast<LayerColor*>(node)) {
        return drawLayerColor(renderer, layer, nodeToWorld);
    }
    if (auto* sprite = dynamic_cast<Scale9Sprite*>(node)) {
        return drawScale9(renderer, sprite, nodeToWorld);
    }
    if (auto* timer = dynamic_cast<ProgressTimer*>(node)) {
        return drawProgress(renderer, timer, nodeToWorld);
    }
    if (auto* skeleton = dynamic_cast<SkeletonAnimation*>(node)) {
        return drawSkeleton(renderer, skeleton, nodeToWorld);
    }
    return false;
}

} // namespace engine
