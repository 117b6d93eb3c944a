// What a skeleton's pose draws, in drawing order, ready for a renderer: per slot a
// batch of triangles over one atlas page with the slot's blend mode, each vertex in
// the skeleton's space with its texture coordinate and its light and dark colours
// (straight alpha; the dark colour is the slot's two-colour tint, black without one).
// Clipping attachments are applied: triangles after a clipping slot are cut to its
// polygon up to its end slot. Regions and meshes (linked meshes and sequence frames
// included) are built; a batch whose region is missing from the atlas has page -1
// and is only counted in the bounds (the painter skips it, and pages without a picture).
//
// Owned by whoever draws (the skeleton node keeps one). build() reuses its buffers:
// once they have grown to the largest pose, building allocates nothing. Main thread only.
#pragma once

#include "engine/base/Types.h"
#include "engine/skeleton/Skeleton.h"

#include <cstdint>
#include <vector>

namespace engine {

struct SkeletonDrawVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    SkeletonColor light;
    SkeletonColor dark{0.0f, 0.0f, 0.0f, 1.0f};
};

struct SkeletonDrawBatch {
    int page = 0; // index into the atlas's pages; -1 when the region is missing (not drawn)
    SlotBlendMode blendMode = SlotBlendMode::Normal;
    bool premultipliedAlpha = false; // the page's pixels are premultiplied
    bool darkColor = false;          // the slot tints with two colours
    int firstVertex = 0;
    int vertexCount = 0;
    int firstIndex = 0; // indices count from the batch's first vertex
    int indexCount = 0;
};

class SkeletonDrawData {
public:
    // Rebuilds from the skeleton's current pose (world transforms as they are).
    void build(const Skeleton& skeleton);

    const std::vector<SkeletonDrawVertex>& getVertices() const { return _vertices; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }
    const std::vector<SkeletonDrawBatch>& getBatches() const { return _batches; }
    int getVertexCount() const { return _vertexCount; }
    int getIndexCount() const { return _indexCount; }
    int getBatchCount() const { return _batchCount; }
    // The box around every drawn vertex; an empty rectangle at the origin when none.
    Rect getBounds() const;

private:
    SkeletonDrawVertex& addVertex();
    void addIndex(int index);
    void clipTriangle(const SkeletonDrawVertex* corners[3], int batchFirst);

    std::vector<SkeletonDrawVertex> _vertices;
    std::vector<uint16_t> _indices;
    std::vector<SkeletonDrawBatch> _batches;
    int _vertexCount = 0;
    int _indexCount = 0;
    int _batchCount = 0;
    std::vector<float> _world;     // scratch: an attachment's world vertices
    std::vector<float> _clipWorld; // the clipping polygon's world vertices
    const Attachment* _clip = nullptr;
    int _clipEnd = -1;
};

} // namespace engine
