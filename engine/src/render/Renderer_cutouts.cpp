// Cut-outs: a sprite with a picture clipped to a mask under it (a jigsaw piece: its
// frame over the part of the picture its mask lets through) costs a stencil level,
// two stencil clears and three runs a frame. A cut-out that has stood still for a
// frame is drawn once into a pair of slots of one atlas, at the very pixel places it
// has in the frame less a whole-pixel shift: the clipped picture into one, the frame
// into the other, both fully opaque as drawn. From then on each is shown from there
// with one quad sampled texel for texel, at the opacity of its part: the same
// arithmetic as drawing the part itself over what is below, so a cut-out fading out
// stays cached. Cut-outs at rest batch together and need no stencil. One that changes
// otherwise from frame to frame (dragged, turning) is drawn the usual way, unless the
// atlas is drawn in that frame for others already; so is one too large for a slot,
// and any cut-out while the atlas cannot be made.
//
// What a cut-out looks like is summed up in a signature (every place, picture, frame
// rectangle, colour and blend that goes into drawing it, all but the opacities of
// the frame and the picture); its slots are drawn again only when that changes.
// Slots go to the cut-outs drawn most lately.
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/ClippedQuad.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Sprite.h"
#include "render/CutOutCache.h"
#include "render/DrawQueue.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

// The atlas: slots of a size that holds a jigsaw piece of the 1280 x 720 frame.
constexpr int kAtlasWidth = 2048;
constexpr int kAtlasHeight = 2048;
constexpr int kSlotSize = 340;
// Slot pairs side by side: the clipped picture on the left, the frame on the right.
constexpr int kPairColumns = kAtlasWidth / (2 * kSlotSize);
constexpr int kSlotCount = 18; // pairs, as CutOutCache holds them
// A cut-out not drawn for this many frames lets go of its slot and record.
constexpr uint64_t kForgetAfterFrames = 600;

struct CutOutParts {
    Sprite* frame = nullptr;
    ClippingNode* cut = nullptr;
    Sprite* mask = nullptr;
};

bool isLoneSprite(Node* node)
{
    return dynamic_cast<Sprite*>(node) && node->getChildren().empty();
}

// A sprite whose one child is a clipping node with a lone sprite for its mask and
// lone sprites inside.
bool cutOutParts(Node* node, CutOutParts* parts)
{
    // Most nodes are told apart by their children alone, before any cast.
    if (node->getChildren().size() != 1) {
        return false;
    }
    auto* frame = dynamic_cast<Sprite*>(node);
    if (!frame) {
        return false;
    }
    auto* cut = dynamic_cast<ClippingNode*>(frame->getChildren()[0]);
    if (!cut || cut->isInverted() || !cut->hasContent() || !cut->getStencil() ||
        !isLoneSprite(cut->getStencil())) {
        return false;
    }
    // Hidden parts, and pictures of different opacities, are left to the usual walk.
    if (!cut->isVisible() || !cut->getStencil()->isVisible()) {
        return false;
    }
    for (Node* child : cut->getChildren()) {
        if (!isLoneSprite(child) || !child->isVisible() ||
            child->getDisplayedOpacity() != cut->getChildren()[0]->getDisplayedOpacity()) {
            return false;
        }
    }
    *parts = CutOutParts{frame, cut, static_cast<Sprite*>(cut->getStencil())};
    return true;
}

void addTransform(std::vector<float>* out, const AffineTransform& m)
{
    out->insert(out->end(), {m.a, m.b, m.c, m.d, m.tx, m.ty});
}

// `opacity`: what the sprite's opacity does to the picture drawn (-1: nothing, it is
// drawn at its composite).
void addSprite(std::vector<float>* out, Sprite* sprite, float opacity)
{
    const auto texture = reinterpret_cast<uintptr_t>(sprite->getTexture());
    const TexQuad& q = sprite->getQuad();
    const Color3B& c = sprite->getDisplayedColor();
    const BlendFunc& blend = sprite->getBlendFunc();
    float key[4];
    static_assert(sizeof(uintptr_t) <= sizeof key, "a pointer fits the key");
    std::memset(key, 0, sizeof key);
    std::memcpy(key, &texture, sizeof texture);
    out->insert(out->end(), key, key + 4);
    for (const TexVertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        out->insert(out->end(), {v->position.x, v->position.y, v->texCoord.x, v->texCoord.y});
    }
    out->insert(out->end(), {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                             opacity, static_cast<float>(sprite->isVisible()), static_cast<float>(blend.src),
                             static_cast<float>(blend.dst), static_cast<float>(sprite->getLocalZOrder())});
}

// The alpha the mask is drawn with: without an alpha test between 0 and 1 only
// whether it shows at all matters.
uint8_t maskAlpha(const CutOutParts& parts)
{
    const float threshold = parts.cut->getAlphaThreshold();
    const uint8_t opacity = parts.mask->getDisplayedOpacity();
    return threshold <= 0.0f || threshold >= 1.0f ? (opacity > 0 ? 255 : 0) : opacity;
}

// A sprite's quad as NodePainter draws it, with `alpha` for its opacity.
void drawSpriteQuad(Renderer& renderer, Sprite* sprite, const AffineTransform& world, uint8_t alpha)
{
    const TexQuad& q = sprite->getQuad();
    const Vec2 x = q.br.position - q.bl.position;
    const Vec2 y = q.tl.position - q.bl.position;
    if (alpha == 0 || x.x * y.y - x.y * y.x == 0.0f) {
        return;
    }
    const Color3B& c = sprite->getDisplayedColor();
    const TexVertex corners[4] = {q.bl, q.br, q.tl, q.tr};
    renderer.drawQuad(sprite->getTexture(), sprite->getBlendFunc(), world, corners,
                      Color4B(c.r, c.g, c.b, alpha));
}

// A sprite's quad as drawSpriteQuad draws it, opaque, cut to `slot`: `toPixels` takes it
// to target pixels, less `shift`, and the pass draws places as they come.
void drawSpriteQuadIn(Renderer& renderer, Sprite* sprite, const AffineTransform& toPixels, const Vec2& shift,
                      const Rect& slot)
{
    const TexQuad& q = sprite->getQuad();
    const Color3B& c = sprite->getDisplayedColor();
    const Color4B colour(c.r, c.g, c.b, 255);
    DrawVertex corners[4];
    int i = 0;
    for (const TexVertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        // As the renderer places a corner: through its transform, then the whole-pixel shift.
        corners[i++] = DrawVertex{toPixels.apply(v->position) - shift, v->texCoord, colour};
    }
    const ClippedQuad cut = clipQuadToBox(corners, slot);
    if (cut.count > 0) {
        renderer.drawTriangles(sprite->getTexture(), sprite->getBlendFunc(), AffineTransform::IDENTITY,
                               cut.corners, cut.count, ClippedQuad::kFanIndices, cut.fanIndexCount());
    }
}

// Everything that goes into drawing the cut-out through `toPixels` (its node to pixels).
void signatureOf(const CutOutParts& parts, const AffineTransform& toPixels, std::vector<float>* out)
{
    out->clear();
    addTransform(out, toPixels);
    addSprite(out, parts.frame, -1.0f);
    addTransform(out, parts.cut->getNodeToParentTransform());
    const float threshold = parts.cut->getAlphaThreshold();
    out->insert(out->end(), {threshold, static_cast<float>(parts.cut->getLocalZOrder())});
    addTransform(out, parts.mask->getNodeToParentTransform());
    addSprite(out, parts.mask, static_cast<float>(maskAlpha(parts)));
    for (Node* child : parts.cut->getChildren()) {
        addTransform(out, child->getNodeToParentTransform());
        addSprite(out, static_cast<Sprite*>(child), -1.0f);
    }
}

// Bit for bit: a picture's address read as a float may be anything, NaN included.
bool sameSignature(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The box of a quad's corners through `m`, grown to take in `box`.
void growBox(const TexQuad& q, const AffineTransform& m, float* box, bool* any)
{
    for (const TexVertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        const Vec2 p = m.apply(v->position);
        if (!*any) {
            box[0] = box[2] = p.x;
            box[1] = box[3] = p.y;
            *any = true;
        }
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
}

} // namespace

bool Renderer::drawCutOut(Node* node, const AffineTransform& nodeToWorld)
{
    // Only the frame's own walk: inside a render target's pass a cut-out is drawn as it comes.
    if (_passes.size() != 1 || _passes.back().writingMask) {
        return false;
    }
    CutOutParts parts;
    if (!cutOutParts(node, &parts)) {
        return false;
    }
    if (!_cutOuts) {
        _cutOuts = std::make_unique<CutOutCache>();
    }
    CutOutCache& cache = *_cutOuts;
    if (cache.failed) {
        return false;
    }
    const uint64_t frame = _stats.frames;
    if (frame >= cache.lastSweep + kForgetAfterFrames) {
        cache.lastSweep = frame;
        for (auto it = cache.entries.begin(); it != cache.entries.end();) {
            if (it->second.seenFrame + kForgetAfterFrames < frame) {
                if (it->second.slot >= 0) {
                    cache.owners[it->second.slot] = nullptr;
                }
                it = cache.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    const Pass& framePass = _passes.back();
    const AffineTransform toPixels = framePass.worldToPixels * nodeToWorld;
    signatureOf(parts, toPixels, &cache.signature);
    CutOutCache::Entry& entry = cache.entries[node];
    const bool held =
        entry.slot >= 0 && cache.owners[entry.slot] == node && sameSignature(entry.held, cache.signature);
    const bool changed = entry.seenFrame + 1 != frame || !sameSignature(entry.seen, cache.signature);
    // Changed in this frame and in the one before: on the move.
    const bool moving = changed && entry.changedFrame + 1 == frame;
    if (changed) {
        entry.changedFrame = frame;
    }
    entry.seen = cache.signature;
    entry.seenFrame = frame;
    // On the move: drawn the usual way, unless the atlas is drawn in this frame anyway;
    // then it goes in with the others, which costs no pass more and spares the frame a
    // stencil level and its three calls.
    if (!held && moving && cache.pending.empty()) {
        return false;
    }
    if (!held) {
        // What can show: the frame, and the mask (the picture shows only inside it).
        float box[4] = {};
        bool any = false;
        growBox(parts.frame->getQuad(), toPixels, box, &any);
        growBox(parts.mask->getQuad(),
                toPixels * parts.cut->getNodeToParentTransform() * parts.mask->getNodeToParentTransform(),
                box, &any);
        const int x0 = static_cast<int>(std::floor(box[0])) - 1;
        const int y0 = static_cast<int>(std::floor(box[1])) - 1;
        const int x1 = static_cast<int>(std::ceil(box[2])) + 1;
        const int y1 = static_cast<int>(std::ceil(box[3])) + 1;
        if (x1 - x0 > kSlotSize || y1 - y0 > kSlotSize) {
            return false;
        }
        if (!cache.atlas) {
            cache.atlas = RenderTarget::create(*this, kAtlasWidth, kAtlasHeight);
            applyPass(_passes.back()); // making the target moved the device's state
            if (!cache.atlas || !cache.atlas->hasStencil()) {
                log("Renderer: no atlas for cut-outs: each is drawn through the stencil");
                cache.atlas.reset();
                cache.failed = true;
                return false;
            }
            // Texel for texel: each pixel shows exactly the texel drawn for it.
            cache.atlasTexture = _textures->get(cache.atlas->getTexture());
            glBindTexture(GL_TEXTURE_2D, cache.atlasTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            cache.queue = std::make_unique<DrawQueue>();
        }
        if (entry.slot < 0 || cache.owners[entry.slot] != node) {
            // A free slot, or the one whose cut-out was drawn least lately (not this frame).
            int pick = -1;
            uint64_t oldest = frame;
            for (int i = 0; i < kSlotCount; ++i) {
                Node* owner = cache.owners[i];
                if (!owner) {
                    pick = i;
                    break;
                }
                const auto it = cache.entries.find(owner);
                const uint64_t last = it == cache.entries.end() ? 0 : it->second.seenFrame;
                if (last < oldest) {
                    oldest = last;
                    pick = i;
                }
            }
            if (pick < 0) {
                return false;
            }
            cache.owners[pick] = node;
            entry.slot = pick;
        }
        entry.box = PixelBox{x0, y0, x1 - x0, y1 - y0};
        entry.held = cache.signature;
        // Drawn into its slots with the others of this run, before the run reaches the device.
        cache.pending.push_back(CutOutCache::Pending{node, nodeToWorld, entry.slot, entry.box});
    }

    // The slot's texels onto the pixels they were drawn for.
    const PixelBox& box = entry.box;
    const PixelBox clip = clipBox(_passes.back());
    if (box.x + box.w <= clip.x || box.x >= clip.x + clip.w || box.y + box.h <= clip.y ||
        box.y >= clip.y + clip.h) {
        ++_frameStats.nodesCulled;
        return true;
    }
    // Held to the clip by its corners, which is exact for whole pixels shown texel for
    // texel: the clip then cuts nothing of it, and it can batch across the clip's edge.
    const int x0 = std::max(box.x, clip.x);
    const int y0 = std::max(box.y, clip.y);
    const int x1 = std::min(box.x + box.w, clip.x + clip.w);
    const int y1 = std::min(box.y + box.h, clip.y + clip.h);
    const AffineTransform toWorld = framePass.worldToPixels.inverse();
    const auto corner = [&](int x, int y) {
        return toWorld.apply(Vec2(static_cast<float>(x), static_cast<float>(y)));
    };
    // Each part at its own opacity, in the order the walk draws them.
    const uint8_t pictureAlpha = parts.cut->getChildren()[0]->getDisplayedOpacity();
    const uint8_t frameAlpha = parts.frame->getDisplayedOpacity();
    const bool pictureFirst = parts.cut->getLocalZOrder() < 0;
    for (int step = 0; step < 2; ++step) {
        const int layer = pictureFirst ? step : 1 - step;
        const uint8_t alpha = layer == 0 ? pictureAlpha : frameAlpha;
        if (alpha == 0) {
            continue;
        }
        const int slotX = (entry.slot % kPairColumns) * 2 * kSlotSize + layer * kSlotSize;
        const int slotY = (entry.slot / kPairColumns) * kSlotSize;
        const float u0 = static_cast<float>(slotX + x0 - box.x) / kAtlasWidth;
        const float v0 = static_cast<float>(slotY + y0 - box.y) / kAtlasHeight;
        const float u1 = static_cast<float>(slotX + x1 - box.x) / kAtlasWidth;
        const float v1 = static_cast<float>(slotY + y1 - box.y) / kAtlasHeight;
        const Color4B colour(255, 255, 255, alpha);
        const DrawVertex quad[4] = {{corner(x0, y1), Vec2(u0, v1), colour},
                                    {corner(x1, y1), Vec2(u1, v1), colour},
                                    {corner(x0, y0), Vec2(u0, v0), colour},
                                    {corner(x1, y0), Vec2(u1, v0), colour}};
        static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
        queue(cache.atlasTexture, BlendState::NORMAL, AffineTransform::IDENTITY, quad, 4, kIndices, 6, false);
    }
    ++_frameStats.nodesDrawn;
    return true;
}

void Renderer::drawPendingCutOuts()
{
    CutOutCache& cache = *_cutOuts;
    const Pass& framePass = _passes.back();
    // The atlas's own queue: the frame's run waits, with its figures, until the slots are drawn.
    std::swap(_queue, cache.queue);
    const double framePixels = _queuedPixels;
    const uint32_t frameDraws = _queuedDraws;
    _queuedPixels = 0.0;
    _queuedDraws = 0;

    Pass pass;
    pass.target = cache.atlas.get();
    pass.framebuffer = cache.atlas->getFramebuffer();
    pass.width = kAtlasWidth;
    pass.height = kAtlasHeight;
    pass.flipY = true;
    pass.stencilBits = 8;
    pass.worldToPixels = framePass.worldToPixels;
    _passes.push_back(pass);
    applyPass(_passes.back());
    ++_frameStats.targetPasses;
    // Each pair of slots clear, colour and stencil.
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    for (const CutOutCache::Pending& p : cache.pending) {
        const int slotX = (p.slot % kPairColumns) * 2 * kSlotSize;
        const int slotY = (p.slot / kPairColumns) * kSlotSize;
        glScissor(slotX, slotY, 2 * kSlotSize, kSlotSize); // rows from the top, as the atlas keeps them
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ++_frameStats.stencilClears;
    }
    applyPass(_passes.back());

    // Each place less the shift that puts it into its slot (whole pixels).
    const auto shiftInto = [&](const CutOutCache::Pending& p, int layer) {
        Pass& atlas = _passes.back();
        atlas.shiftX =
            static_cast<float>(p.box.x - ((p.slot % kPairColumns) * 2 * kSlotSize + layer * kSlotSize));
        atlas.shiftY = static_cast<float>(p.box.y - (p.slot / kPairColumns) * kSlotSize);
    };
    // Masks of one alpha threshold share a stencil level; each picture is held to its slot.
    std::vector<CutOutCache::Pending>& pending = cache.pending;
    while (!pending.empty()) {
        const float threshold =
            static_cast<ClippingNode*>(pending.front().node->getChildren()[0])->getAlphaThreshold();
        auto group =
            std::stable_partition(pending.begin(), pending.end(), [&](const CutOutCache::Pending& p) {
                return static_cast<ClippingNode*>(p.node->getChildren()[0])->getAlphaThreshold() != threshold;
            });
        beginStencilMask(threshold, false);
        for (auto it = group; it != pending.end(); ++it) {
            CutOutParts parts;
            cutOutParts(it->node, &parts);
            shiftInto(*it, 0);
            const AffineTransform cutWorld = it->world * parts.cut->getNodeToParentTransform();
            drawSpriteQuad(*this, parts.mask, cutWorld * parts.mask->getNodeToParentTransform(),
                           maskAlpha(parts));
        }
        endStencilMask();
        // The pictures reach past their slots into others whose masks share the level:
        // each is cut to its own slot by its corners, so all of them go in one batch.
        // They arrive in atlas pixels, which the pass then takes as they are.
        Pass& atlas = _passes.back();
        const AffineTransform toAtlas = atlas.worldToPixels;
        atlas.worldToPixels = AffineTransform::IDENTITY;
        atlas.shiftX = atlas.shiftY = 0.0f;
        for (auto it = group; it != pending.end(); ++it) {
            CutOutParts parts;
            cutOutParts(it->node, &parts);
            const int slotX = (it->slot % kPairColumns) * 2 * kSlotSize;
            const int slotY = (it->slot / kPairColumns) * kSlotSize;
            const Vec2 shift(static_cast<float>(it->box.x - slotX), static_cast<float>(it->box.y - slotY));
            // What the slot's picture shows of it: the cut-out's box.
            const Rect slot(static_cast<float>(slotX), static_cast<float>(slotY),
                            static_cast<float>(it->box.w), static_cast<float>(it->box.h));
            const AffineTransform cutWorld = it->world * parts.cut->getNodeToParentTransform();
            for (Node* child : parts.cut->getChildren()) {
                drawSpriteQuadIn(*this, static_cast<Sprite*>(child),
                                 toAtlas * (cutWorld * child->getNodeToParentTransform()), shift, slot);
            }
        }
        atlas.worldToPixels = toAtlas;
        popStencil();
        for (auto it = group; it != pending.end(); ++it) {
            CutOutParts parts;
            cutOutParts(it->node, &parts);
            shiftInto(*it, 1);
            drawSpriteQuad(*this, parts.frame, it->world, 255);
        }
        flush();
        pending.erase(group, pending.end());
    }
    _passes.pop_back();
    std::swap(_queue, cache.queue);
    _queuedPixels = framePixels;
    _queuedDraws = frameDraws;
    applyPass(_passes.back());
}

} // namespace engine
