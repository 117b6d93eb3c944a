#include "render/DrawQueue.h"

#include "render/GLPrograms.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace engine {
namespace {

// How many batches back a group may travel to find its texture. A busy frame rarely
// gains from more, and every step costs box tests.
constexpr size_t kLookBack = 8;
// Past this many groups a batch is judged by its overall box alone: coarser, never wrong.
constexpr size_t kMaxBoxes = 32;
// 16-bit indices reach this many vertices.
constexpr size_t kMaxBatchVertices = 65536;

} // namespace

DrawQueue::DrawQueue()
{
    glGenBuffers(1, &_vertexBuffer);
    glGenBuffers(1, &_indexBuffer);
}

DrawQueue::~DrawQueue()
{
    glDeleteBuffers(1, &_vertexBuffer);
    glDeleteBuffers(1, &_indexBuffer);
}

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

DrawQueue::Batch& DrawQueue::batchFor(uint32_t texture, const BlendState& blend, bool tinted, const Box& box,
                                      int vertexCount)
{
    const size_t oldest = _used > kLookBack ? _used - kLookBack : 0;
    for (size_t k = _used; k > oldest; --k) {
        Batch& batch = _batches[k - 1];
        if (batch.texture == texture && batch.blend == blend && batch.tinted == tinted &&
            batch.vertices.size() + static_cast<size_t>(vertexCount) <= kMaxBatchVertices) {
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
    batch.blend = blend;
    batch.tinted = tinted;
    batch.vertices.clear();
    batch.indices.clear();
    batch.boxes.clear();
    batch.bounds = box;
    return batch;
}

void DrawQueue::add(uint32_t texture, const BlendState& blend, const Vertex* vertices, int vertexCount,
                    const uint16_t* indices, int indexCount, bool tinted, const Box& bounds)
{
    if (vertexCount <= 0 || indexCount <= 0 || static_cast<size_t>(vertexCount) > kMaxBatchVertices) {
        return;
    }
    // Rasterising covers pixels whose centres fall inside a triangle, so the vertices'
    // box widened by a pixel holds every pixel the group can touch.
    const Box box{bounds.minX - 1.0f, bounds.minY - 1.0f, bounds.maxX + 1.0f, bounds.maxY + 1.0f};

    Batch& batch = batchFor(texture, blend, tinted && texture != 0, box, vertexCount);
    const auto base = static_cast<uint32_t>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), vertices, vertices + vertexCount);
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < vertexCount) {
            batch.indices.push_back(static_cast<uint16_t>(base + indices[i]));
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

DrawQueue::SubmitResult DrawQueue::submit(GLPrograms& programs, const float (&toClip)[4], float threshold)
{
    SubmitResult result;
    if (_used == 0) {
        return result;
    }
    // One upload for the whole run; each batch draws from its own stretch of it.
    _allVertices.clear();
    _allIndices.clear();
    for (size_t k = 0; k < _used; ++k) {
        const Batch& batch = _batches[k];
        _allVertices.insert(_allVertices.end(), batch.vertices.begin(), batch.vertices.end());
        _allIndices.insert(_allIndices.end(), batch.indices.begin(), batch.indices.end());
    }
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_allVertices.size() * sizeof(Vertex)),
                 _allVertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_allIndices.size() * sizeof(uint16_t)),
                 _allIndices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GLPrograms::kPosition);
    glEnableVertexAttribArray(GLPrograms::kColor);

    const bool alphaTest = threshold < 1.0f;
    size_t firstVertex = 0;
    size_t firstIndex = 0;
    BlendState applied;
    bool blendKnown = false;
    uint32_t boundTexture = 0;
    bool texCoords = false;
    bool darkColors = false;
    for (size_t k = 0; k < _used; ++k) {
        const Batch& batch = _batches[k];
        const size_t count = batch.indices.size();
        if (count > 0) {
            if (!blendKnown || applied != batch.blend) {
                if (batch.blend.enabled) {
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(batch.blend.src, batch.blend.dst, batch.blend.srcAlpha,
                                        batch.blend.dstAlpha);
                } else {
                    glDisable(GL_BLEND);
                }
                applied = batch.blend;
                blendKnown = true;
                ++result.blendChanges;
            }
            const bool textured = batch.texture != 0;
            if (programs.use(textured, alphaTest, batch.tinted, toClip, threshold)) {
                ++result.programChanges;
            }
            // Plain colour between two batches of one texture leaves it bound.
            if (textured && batch.texture != boundTexture) {
                glBindTexture(GL_TEXTURE_2D, batch.texture);
                boundTexture = batch.texture;
                ++result.textureBinds;
            }
            if (textured != texCoords) {
                textured ? glEnableVertexAttribArray(GLPrograms::kTexCoord)
                         : glDisableVertexAttribArray(GLPrograms::kTexCoord);
                texCoords = textured;
            }
            if (batch.tinted != darkColors) {
                batch.tinted ? glEnableVertexAttribArray(GLPrograms::kDarkColor)
                             : glDisableVertexAttribArray(GLPrograms::kDarkColor);
                darkColors = batch.tinted;
            }
            const auto* base = reinterpret_cast<const char*>(firstVertex * sizeof(Vertex));
            glVertexAttribPointer(GLPrograms::kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  base + offsetof(Vertex, x));
            glVertexAttribPointer(GLPrograms::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                  base + offsetof(Vertex, r));
            glVertexAttribPointer(GLPrograms::kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  base + offsetof(Vertex, u));
            if (batch.tinted) {
                glVertexAttribPointer(GLPrograms::kDarkColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                      base + offsetof(Vertex, dr));
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(firstIndex * sizeof(uint16_t)));
            ++result.drawCalls;
            result.triangles += static_cast<uint32_t>(count / 3);
        }
        firstVertex += batch.vertices.size();
        firstIndex += count;
    }
    if (texCoords) {
        glDisableVertexAttribArray(GLPrograms::kTexCoord);
    }
    if (darkColors) {
        glDisableVertexAttribArray(GLPrograms::kDarkColor);
    }
    _used = 0;
    return result;
}

} // namespace engine
