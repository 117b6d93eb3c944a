// The triangles of one frame, gathered into as few draw calls as the picture allows.
// Triangles of one texture and blend mode form a batch. A new triangle group joins
// the batch of its texture and blend mode even when other batches came after it, as
// long as nothing in those later batches touches the pixels the group covers: draws
// of different pixels give the same frame in either order, so only overlapping draws
// keep the order they were queued in. Changing textures costs far more than a few
// more triangles on every OpenGL device, most of all on a software rasteriser.
//
// What a group covers is judged by its box in target pixels, widened by a pixel, so
// the reordering never changes a pixel. Only a few batches back are searched, which
// bounds the work per group. Positions arrive in target pixels; the queue owns only
// its buffers, and `submit` hands everything to SDL in order. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class DrawQueue {
public:
    // A corner in target pixels, laid out as SDL_Vertex.
    struct Vertex {
        float x, y;
        uint8_t r, g, b, a;
        float u, v;
    };

    struct SubmitResult {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        // SDL refused a blend mode (its software renderer knows only its few
        // standard ones); those batches were drawn with plain alpha blending.
        bool blendModeRefused = false;
    };

    // Triangles of `texture` (null: vertex colour only) with SDL blend mode
    // `blendMode`, `indices` three to a triangle into `vertices`; indices past the
    // vertices are dropped.
    void add(SDL_Texture* texture, int blendMode, const Vertex* vertices, int vertexCount,
             const uint16_t* indices, int indexCount);
    // Draws every batch in order into the renderer's current target and empties the queue.
    SubmitResult submit(SDL_Renderer* renderer);
    // Forgets everything queued (it would be drawn over entirely).
    void discard() { _used = 0; }
    // A buffer of `count` vertices for the caller to fill and hand to add(); it stays
    // valid until the next call of scratch().
    Vertex* scratch(int count);

private:
    struct Box {
        float minX, minY, maxX, maxY;
        bool intersects(const Box& o) const
        {
            return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY;
        }
    };
    struct Batch {
        SDL_Texture* texture = nullptr;
        int blendMode = 0;
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        std::vector<Box> boxes; // one per group, until there are too many to test one by one
        Box bounds{};
        bool overlaps(const Box& box) const;
    };

    Batch& batchFor(SDL_Texture* texture, int blendMode, const Box& box);

    // Batches are kept between frames so their buffers are reused; the first `_used` are live.
    std::vector<Batch> _batches;
    size_t _used = 0;
    std::vector<Vertex> _scratch;
};

} // namespace engine
