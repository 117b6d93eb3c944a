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
    };

    // A box in target pixels.
    struct Box {
        float minX, minY, maxX, maxY;
        bool intersects(const Box& o) const
        {
            return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY;
        }
    };

    DrawQueue();
    ~DrawQueue();
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    // Triangles of `texture` (0: vertex colour only) under `blend`, `indices` three to a
    // triangle into `vertices`; indices past the vertices are dropped. `tinted` draws
    // them with their dark colours (two-colour tint); only textured triangles can be.
    // `bounds`: the box of the vertices, which the caller has worked out already.
    void add(uint32_t texture, const BlendState& blend, const Vertex* vertices, int vertexCount,
             const uint16_t* indices, int indexCount, bool tinted, const Box& bounds);
    // Draws every batch in order with `programs` (`toClip` for the target, the alpha
    // test when `threshold` is below 1) and empties the queue.
    SubmitResult submit(GLPrograms& programs, const float (&toClip)[4], float threshold);
    bool empty() const { return _used == 0; }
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
        bool overlaps(const Box& box) const;
    };

    Batch& batchFor(uint32_t texture, const BlendState& blend, bool tinted, const Box& box, int vertexCount);

    // Batches are kept between runs so their buffers are reused; the first `_used` are live.
    std::vector<Batch> _batches;
    size_t _used = 0;
    std::vector<Vertex> _scratch;
    std::vector<Vertex> _allVertices;
    std::vector<uint16_t> _allIndices;
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
};

} // namespace engine
