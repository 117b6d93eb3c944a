/*
 * Gathers triangle groups into batches on the CPU and draws a run of them from one shared upload.
 * `add` either opens a batch for a group with bands or lets `batchFor` find one the group may join
 * without changing the picture. `hideUnder` works from the batch the last `add` chose, so it has
 * to follow that call directly; it cuts earlier batches down to bands. `submit` walks the live
 * batches in order, passes banded ones to `drawBanded`, and sets the live count to zero while the
 * batches keep their storage.
 */
#include "render/DrawQueue.h"

#include "render/CoveredArea.h"
#include "render/GLPrograms.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// How many batches back a group may travel to find its texture. A busy frame rarely
// gains from more, and every step costs box tests.
constexpr size_t kLookBack = 8;
// Past this many groups a batch is judged by its overall box alone: coarser, never wrong.
constexpr size_t kMaxBoxes = 32;
// A picture is cut into bands around what hides it when at least 1 / this of its
// pixels are hidden.
constexpr double kWorthHiding = 4.0;
// What a draw call is worth in pixels, about, on a phone's GPU.
constexpr double kPixelsPerDrawCall = 16384.0;
// 16-bit indices reach this many vertices.
constexpr size_t kMaxBatchVertices = 65536;

// Boxes that lie apart give an inverted box: x from 0 to 10 against 20 to 30 yields minX 20 and
// maxX 10, which `isEmpty` recognises.
DrawQueue::Box intersection(const DrawQueue::Box& a, const DrawQueue::Box& b)
{
    return DrawQueue::Box{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX),
                          std::min(a.maxY, b.maxY)};
}

bool isEmpty(const DrawQueue::Box& box)
{
    return box.minX >= box.maxX || box.minY >= box.maxY;
}

// `box` without `hole`: up to four bands (above, below, left, right), appended to `out`.
int subtract(const DrawQueue::Box& box, const DrawQueue::Box& hole, DrawQueue::Box* out)
{
    if (!box.intersects(hole)) {
        out[0] = box;
        return 1;
    }
    int n = 0;
    // A box of 0,0 to 100,100 with a hole of 20,30 to 60,70 leaves 0,0 to 100,30 above, 0,70 to
    // 100,100 below, 0,30 to 20,70 left and 60,30 to 100,70 right. The side bands keep to the
    // hole's rows, so no two bands share an area. Where the hole reaches past an edge of the box,
    // the band on that side is inverted and drops out below.
    const DrawQueue::Box parts[4] = {
        {box.minX, box.minY, box.maxX, hole.minY},
        {box.minX, hole.maxY, box.maxX, box.maxY},
        {box.minX, std::max(box.minY, hole.minY), hole.minX, std::min(box.maxY, hole.maxY)},
        {hole.maxX, std::max(box.minY, hole.minY), box.maxX, std::min(box.maxY, hole.maxY)},
    };
    for (const DrawQueue::Box& part : parts) {
        const DrawQueue::Box cut = intersection(part, box);
        if (!isEmpty(cut)) {
            out[n++] = cut;
        }
    }
    return n;
}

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

// A false answer lets `batchFor` place a group before this batch in the drawing order, so any
// doubt has to end in true. The overall box is tried first because a miss there spares the tests
// against the single boxes.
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
    // With 20 live batches the search covers 19 down to 12. `k` stays one above the index it looks
    // at, so the unsigned counter can end at 0 without wrapping.
    const size_t oldest = _used > kLookBack ? _used - kLookBack : 0;
    for (size_t k = _used; k > oldest; --k) {
        Batch& batch = _batches[k - 1];
        // This comes before the overlap test: a group may join a batch it overlaps, because its
        // indices go to the end and are drawn after what is there. The vertex limit keeps the
        // highest index at 65,535, the most 16 bits can hold.
        if (!batch.sealed && batch.texture == texture && batch.blend == blend && batch.tinted == tinted &&
            batch.vertices.size() + static_cast<size_t>(vertexCount) <= kMaxBatchVertices) {
            return batch;
        }
        // Going further back would draw the group beneath something it was queued to cover, so the
        // search ends and a new batch is opened.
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
    batch.bandCount = 0;
    batch.banded = false;
    batch.sealed = false;
    return batch;
}

void DrawQueue::add(uint32_t texture, const BlendState& blend, const Vertex* vertices, int vertexCount,
                    const uint16_t* indices, int indexCount, bool tinted, const Box& bounds, const Box* bands,
                    int bandCount)
{
    if (vertexCount <= 0 || indexCount <= 0 || static_cast<size_t>(vertexCount) > kMaxBatchVertices) {
        return;
    }
    // Rasterising covers pixels whose centres fall inside a triangle, so the vertices'
    // box widened by a pixel holds every pixel the group can touch.
    const Box box{bounds.minX - 1.0f, bounds.minY - 1.0f, bounds.maxX + 1.0f, bounds.maxY + 1.0f};
    // The first group of a run replaces the bounds instead of growing them, since `submit` and
    // `discard` leave the old ones in place.
    _runBounds = _used == 0
                     ? bounds
                     : Box{std::min(_runBounds.minX, bounds.minX), std::min(_runBounds.minY, bounds.minY),
                           std::max(_runBounds.maxX, bounds.maxX), std::max(_runBounds.maxY, bounds.maxY)};

    if (bandCount > 0) {
        // A batch of its own, drawn through its bands only.
        if (_used == _batches.size()) {
            _batches.emplace_back();
        }
        Batch& own = _batches[_used++];
        own.texture = texture;
        own.blend = blend;
        own.tinted = tinted && texture != 0;
        own.vertices.clear();
        own.indices.clear();
        own.boxes.clear();
        own.bounds = box;
        own.bandCount = std::min(bandCount, kMaxBands);
        std::copy(bands, bands + own.bandCount, own.bands);
        own.banded = true;
        own.sealed = true;
    }
    Batch& batch = bands && bandCount > 0
                       ? _batches[_used - 1]
                       : batchFor(texture, blend, tinted && texture != 0, box, vertexCount);
    // An index is kept and not a pointer, because growing `_batches` can move its elements.
    _lastBatch = static_cast<size_t>(&batch - _batches.data());
    const auto base = static_cast<uint32_t>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), vertices, vertices + vertexCount);
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < vertexCount) {
            batch.indices.push_back(static_cast<uint16_t>(base + indices[i]));
        }
    }
    // Up to 33 boxes are stored: the 33rd takes the size past `kMaxBoxes`, which tells `overlaps`
    // to go by the overall box, and later groups add no more.
    if (batch.boxes.size() <= kMaxBoxes) {
        batch.boxes.push_back(box);
    }
    batch.bounds = Box{std::min(batch.bounds.minX, box.minX), std::min(batch.bounds.minY, box.minY),
                       std::max(batch.bounds.maxX, box.maxX), std::max(batch.bounds.maxY, box.maxY)};
}

double DrawQueue::hideUnder(const Box& cover, const Box& clip, uint32_t* dropped)
{
    double hidden = 0.0;
    // Batches drawn before the covering group qualify; for batch 10 these are 2 to 9. `_lastBatch`
    // outlives `submit` and `discard`, so the loop also tests `_used` to stay within live batches.
    const size_t oldest = _lastBatch > kLookBack ? _lastBatch - kLookBack : 0;
    for (size_t k = oldest; k < _lastBatch && k < _used; ++k) {
        Batch& batch = _batches[k];
        // Only a lone group that replaces its pixels leaves nothing of them to show
        // through what is drawn over it later.
        if (batch.blend.enabled || batch.boxes.size() != 1 || batch.indices.empty() ||
            !batch.bounds.intersects(cover)) {
            continue;
        }
        // When an earlier cover or the caller has already cut this batch to bands, those are the
        // starting point, so several covers add up.
        const Box whole[1] = {batch.bounds};
        const Box* from = batch.banded ? batch.bands : whole;
        const int fromCount = batch.banded ? batch.bandCount : 1;
        // Each of up to 8 bands can split into 4, hence room for 32 before the count is checked.
        Box bands[kMaxBands * 4];
        int count = 0;
        for (int i = 0; i < fromCount; ++i) {
            count += subtract(from[i], cover, bands + count);
        }
        if (count > kMaxBands) {
            continue;
        }
        // What the triangles covered inside the clip, and in the part now hidden.
        double before = 0.0;
        double under = 0.0;
        for (int i = 0; i < fromCount; ++i) {
            before += areaIn(batch, intersection(from[i], clip));
            under += areaIn(batch, intersection(intersection(from[i], cover), clip));
        }
        // Every band is a draw call more: worth it for a good part of the picture, and
        // for more pixels than a draw call costs, only.
        if (count > 0 && (under * kWorthHiding < before || under < kPixelsPerDrawCall * count)) {
            // Take 262,144 pixels before, 65,536 hidden and 4 bands left: both tests just pass, as
            // 65,536 * 4 equals the first number and 16,384 * 4 the second. With 60,000 hidden the
            // batch is left alone. A count of 0 bypasses both tests, since it adds no draw call.
            continue;
        }
        hidden += under;
        std::copy(bands, bands + count, batch.bands);
        batch.bandCount = count;
        batch.banded = true;
        // A group that joined now would be cut by bands that were worked out for another picture.
        batch.sealed = true;
        if (count == 0) {
            // Without indices `submit` issues no draw for the batch, and a later `hideUnder`
            // passes over it, so it is counted as dropped once. Its vertices are still uploaded.
            batch.indices.clear();
            ++*dropped;
        }
    }
    return hidden;
}

double DrawQueue::areaIn(const Batch& batch, const Box& box)
{
    if (isEmpty(box)) {
        return 0.0;
    }
    const AreaBox area{box.minX, box.minY, box.maxX, box.maxY};
    double total = 0.0;
    // Triangles are measured one by one, so pixels shared by two of them count twice. An
    // incomplete triple at the end is left out.
    for (size_t t = 0; t + 2 < batch.indices.size(); t += 3) {
        const Vertex& a = batch.vertices[batch.indices[t]];
        const Vertex& b = batch.vertices[batch.indices[t + 1]];
        const Vertex& c = batch.vertices[batch.indices[t + 2]];
        total += clippedTriangleArea(a.x, a.y, b.x, b.y, c.x, c.y, area);
    }
    return total;
}

DrawQueue::Vertex* DrawQueue::scratch(int count)
{
    // Vertices left from an earlier call keep their old values, dark colours included, so the
    // caller has to fill each field.
    _scratch.resize(static_cast<size_t>(std::max(count, 0)));
    return _scratch.data();
}

DrawQueue::SubmitResult DrawQueue::submit(GLPrograms& programs, const float (&toClip)[4], float threshold,
                                          const Clip& clip)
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
    // The blend state on the device is unknown here, so the first batch drawn sets it whatever it
    // is.
    bool blendKnown = false;
    uint32_t boundTexture = 0;
    // Both flags assume that these two attribute arrays are off on entry; the end of the method
    // turns them off again so that this holds for the next run.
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
            // OpenGL ES 2 has no base vertex for indexed draws, so the attribute pointers move
            // instead. After a batch of 8 vertices and 12 indices, the next reads its vertices
            // from byte 192 (24 bytes each) and its indices from byte 24.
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
            if (!batch.banded) {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(firstIndex * sizeof(uint16_t)));
                ++result.drawCalls;
                result.triangles += static_cast<uint32_t>(count / 3);
            } else {
                result += drawBanded(batch, firstIndex, clip);
            }
        }
        // Both offsets advance for batches that were skipped too, because their vertices are part
        // of the upload.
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

DrawQueue::SubmitResult DrawQueue::drawBanded(const Batch& batch, size_t firstIndex, const Clip& clip)
{
    SubmitResult result;
    const size_t count = batch.indices.size();
    bool drew = false;
    for (int i = 0; i < batch.bandCount; ++i) {
        const Box& band = batch.bands[i];
        // Whole pixels, outwards: a band never holds back a pixel of its own.
        const int x0 = std::max(clip.x, static_cast<int>(std::floor(band.minX)));
        const int y0 = std::max(clip.y, static_cast<int>(std::floor(band.minY)));
        const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(band.maxX)));
        const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(band.maxY)));
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        glEnable(GL_SCISSOR_TEST);
        // GL counts scissor rows from the bottom. In a target 100 high, rows 10 to 30 from the top
        // start at 100 - 30 = 70; with `flipY` the 10 is used as it is.
        glScissor(x0, clip.flipY ? y0 : clip.targetHeight - y1, x1 - x0, y1 - y0);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(firstIndex * sizeof(uint16_t)));
        ++result.drawCalls;
        result.triangles += static_cast<uint32_t>(count / 3);
        drew = true;
    }
    // If no band was drawn, the scissor is still the run's own and nothing needs putting back.
    if (drew) {
        // The run's own scissor again for the batches after this one.
        if (clip.scissored) {
            glScissor(clip.x, clip.flipY ? clip.y : clip.targetHeight - clip.y - clip.h, clip.w, clip.h);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    return result;
}

} // namespace engine
