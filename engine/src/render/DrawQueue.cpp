#include "render/DrawQueue.h"

#include <SDL.h>

#include <algorithm>

namespace engine {
namespace {

// How many batches back a group may travel to find its texture. A busy frame rarely
// gains from more, and every step costs box tests.
constexpr size_t kLookBack = 8;
// Past this many groups a batch is judged by its overall box alone: coarser, never wrong.
constexpr size_t kMaxBoxes = 32;

} // namespace

bool DrawQueue::Batch::overlaps(const Box& box) const
{
    if (!bounds.intersects(box)) {
        return false;
    }
    if (boxes.size() > kMaxBoxes) {
        return true;
    }
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.intersects(box); });
}

DrawQueue::Batch& DrawQueue::batchFor(SDL_Texture* texture, int blendMode, const Box& box)
{
    const size_t oldest = _used > kLookBack ? _used - kLookBack : 0;
    for (size_t k = _used; k > oldest; --k) {
        Batch& batch = _batches[k - 1];
        if (batch.texture == texture && batch.blendMode == blendMode) {
            return batch;
        }
        if (batch.overlaps(box)) {
            break;
        }
    }
    if (_used == _batches.size()) {
        _batches.emplace_back();
    }
    Batch& batch = _batches[_used++];
    batch.texture = texture;
    batch.blendMode = blendMode;
    batch.vertices.clear();
    batch.indices.clear();
    batch.boxes.clear();
    batch.bounds = box;
    return batch;
}

void DrawQueue::add(SDL_Texture* texture, int blendMode, const Vertex* vertices, int vertexCount,
                    const uint16_t* indices, int indexCount)
{
    if (vertexCount <= 0 || indexCount <= 0) {
        return;
    }
    // Rasterising covers pixels whose centres fall inside a triangle, so the vertices'
    // box widened by a pixel holds every pixel the group can touch.
    Box box{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (int i = 1; i < vertexCount; ++i) {
        box.minX = std::min(box.minX, vertices[i].x);
        box.minY = std::min(box.minY, vertices[i].y);
        box.maxX = std::max(box.maxX, vertices[i].x);
        box.maxY = std::max(box.maxY, vertices[i].y);
    }
    box.minX -= 1.0f;
    box.minY -= 1.0f;
    box.maxX += 1.0f;
    box.maxY += 1.0f;

    Batch& batch = batchFor(texture, blendMode, box);
    const int base = static_cast<int>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), vertices, vertices + vertexCount);
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < vertexCount) {
            batch.indices.push_back(base + indices[i]);
        }
    }
    if (batch.boxes.size() <= kMaxBoxes) {
        batch.boxes.push_back(box);
    }
    batch.bounds = Box{std::min(batch.bounds.minX, box.minX), std::min(batch.bounds.minY, box.minY),
                       std::max(batch.bounds.maxX, box.maxX), std::max(batch.bounds.maxY, box.maxY)};
}

DrawQueue::Vertex* DrawQueue::scratch(int count)
{
    _scratch.resize(static_cast<size_t>(std::max(count, 0)));
    return _scratch.data();
}

DrawQueue::SubmitResult DrawQueue::submit(SDL_Renderer* renderer)
{
    static_assert(sizeof(Vertex) == sizeof(SDL_Vertex) &&
                      offsetof(Vertex, r) == offsetof(SDL_Vertex, color) &&
                      offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord),
                  "DrawQueue::Vertex must be laid out as SDL_Vertex");
    SubmitResult result;
    for (size_t k = 0; k < _used; ++k) {
        const Batch& batch = _batches[k];
        if (batch.indices.empty()) {
            continue;
        }
        // Untextured batches blend by the renderer's draw blend mode.
        const auto mode = static_cast<SDL_BlendMode>(batch.blendMode);
        const bool accepted = batch.texture ? SDL_SetTextureBlendMode(batch.texture, mode) == 0
                                            : SDL_SetRenderDrawBlendMode(renderer, mode) == 0;
        if (!accepted) {
            result.blendModeRefused = true;
            if (batch.texture) {
                SDL_SetTextureBlendMode(batch.texture, SDL_BLENDMODE_BLEND);
            } else {
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            }
        }
        SDL_RenderGeometry(renderer, batch.texture,
                           reinterpret_cast<const SDL_Vertex*>(batch.vertices.data()),
                           static_cast<int>(batch.vertices.size()), batch.indices.data(),
                           static_cast<int>(batch.indices.size()));
        ++result.drawCalls;
        result.triangles += static_cast<uint32_t>(batch.indices.size() / 3);
    }
    _used = 0;
    return result;
}

} // namespace engine
