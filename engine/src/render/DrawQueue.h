// The triangles of one run of draws under one target and clip state, gathered into as
// few draw calls as the picture allows. Triangles of one texture and blend form a
// batch. A new triangle group joins the batch of its texture and blend even when
// other batches came after it, as long as nothing in those later batches touches the
// pixels the group covers: draws of different pixels give the same frame in either
// order, so only overlapping draws keep the order they were queued in. Changing
// textures costs far more than a few more triangles on every GL device, most of all
// on a software rasteriser.
//
// What a group covers is judged by its box in target pixels, widened by a pixel, so
// the reordering never changes a pixel. Only a few batches back are searched, which
// bounds the work per group, and a batch holds at most 65,536 vertices (16-bit
// indices). Positions arrive in target pixels; the queue owns its buffers and one
// vertex and one index buffer on the device, and `submit` draws everything in order
// with the state already set. GL thread only.
//
// A group may be drawn through scissor bands of its own (`add` with bands): the pixels
// it can show are known to lie there (the drawn part of a render target). An opaque
// group that replaces its pixels, alone in its batch, loses the pixels a later opaque
// rectangle replaces again (`hideUnder`): it is then drawn through the bands around
// them, or not at all. Both keep the very triangles and only scissor them, so every
// pixel drawn is the pixel it was; such a batch takes no other group.
#pragma once

#include "engine/render/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class GLPrograms;

class DrawQueue {
public:
    // A corner in target pixels with its premultiplied colour, as the shaders read it,
    // and the dark colour of two-colour tint (premultiplied by the colour's alpha).
    struct Vertex {
        float x, y;
        uint8_t r, g, b, a;
        float u, v;
        uint8_t dr = 0, dg = 0, db = 0, da = 0;
    };

    // What a submit asked of the device.
    struct SubmitResult {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        uint32_t textureBinds = 0;
        uint32_t blendChanges = 0;
        uint32_t programChanges = 0;
        SubmitResult& operator+=(const SubmitResult& o)
        {
            drawCalls += o.drawCalls;
            triangles += o.triangles;
            textureBinds += o.textureBinds;
            blendChanges += o.blendChanges;
            programChanges += o.programChanges;
            return *this;
        }
    };

    // A box in target pixels.
    struct Box {
        float minX, minY, maxX, maxY;
        bool intersects(const Box& o) const
        {
            return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY;
        }
    };

    // The box a scissor holds draws to, in target pixels, y down; and how the target
    // lays out its rows, to set the device's scissor.
    struct Clip {
        int x = 0, y = 0, w = 0, h = 0;
        int targetHeight = 0;
        bool flipY = false;
        bool scissored = false; // the box is in force as the device's scissor (else the target)
    };
    // At most this many bands to a group.
    static constexpr int kMaxBands = 8;

    DrawQueue();
    ~DrawQueue();
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    // Triangles of `texture` (0: vertex colour only) under `blend`, `indices` three to a
    // triangle into `vertices`; indices past the vertices are dropped. `tinted` draws
    // them with their dark colours (two-colour tint); only textured triangles can be.
    // `bounds`: the box of the vertices, which the caller has worked out already.
    // `bands` (with `bandCount` of them, at most kMaxBands): the only boxes the group
    // is drawn in.
    void add(uint32_t texture, const BlendState& blend, const Vertex* vertices, int vertexCount,
             const uint16_t* indices, int indexCount, bool tinted, const Box& bounds,
             const Box* bands = nullptr, int bandCount = 0);
    // `cover`, a box of whole pixels that a group just added will replace with opaque
    // pixels: groups before it that replace their pixels, each alone in its batch, are
    // kept out of it. What the hidden part covered, in pixels inside `clip`, is returned
    // (for the statistics); `dropped` counts the groups left with nothing to draw.
    double hideUnder(const Box& cover, const Box& clip, uint32_t* dropped);
    // Draws every batch in order with `programs` (`toClip` for the target, the alpha
    // test when `threshold` is below 1) and empties the queue.
    // `clip` is the state the run is drawn under; bands are cut by its box.
    SubmitResult submit(GLPrograms& programs, const float (&toClip)[4], float threshold, const Clip& clip);
    bool empty() const { return _used == 0; }
    // The scissor box (target pixels) the queued run is drawn under, which the renderer
    // sets; and the box of every group's vertices queued in it.
    void setRunClip(const Box& box) { _runClip = box; }
    const Box& runClip() const { return _runClip; }
    const Box& runBounds() const { return _runBounds; }
    // Forgets everything queued (it would be drawn over entirely).
    void discard() { _used = 0; }
    // A buffer of `count` vertices for the caller to fill and hand to add(); it stays
    // valid until the next call of scratch().
    Vertex* scratch(int count);

private:
    struct Batch {
        uint32_t texture = 0;
        BlendState blend;
        bool tinted = false;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<Box> boxes; // one per group, until there are too many to test one by one
        Box bounds{};
        // Scissor bands; none: the batch is drawn whole. A banded or hidden batch is sealed.
        Box bands[kMaxBands];
        int bandCount = 0;
        bool banded = false;
        bool sealed = false;
        bool overlaps(const Box& box) const;
    };

    Batch& batchFor(uint32_t texture, const BlendState& blend, bool tinted, const Box& box, int vertexCount);
    // The pixels the batch's triangles cover inside `box`.
    static double areaIn(const Batch& batch, const Box& box);
    // Draws a banded batch, one call per band, with its buffers and state set.
    SubmitResult drawBanded(const Batch& batch, size_t firstIndex, const Clip& clip);

    // Batches are kept between runs so their buffers are reused; the first `_used` are live.
    std::vector<Batch> _batches;
    size_t _used = 0;
    size_t _lastBatch = 0; // the batch the last group went into
    std::vector<Vertex> _scratch;
    std::vector<Vertex> _allVertices;
    std::vector<uint16_t> _allIndices;
    Box _runClip{};
    Box _runBounds{};
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
};

} // namespace engine
