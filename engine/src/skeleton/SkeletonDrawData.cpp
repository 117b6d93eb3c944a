/*
 * Turns a posed skeleton into batches of vertices and indices, walking the slots in draw order.
 * Each visible slot gives at most one batch, with world positions taken from the skeleton and
 * indices counted from the batch's first vertex. A clipping attachment draws nothing itself but
 * cuts the triangles of the slots after it, up to and including its end slot. The buffers are kept
 * between builds and only grow, so the counts, not the vector sizes, tell what is valid.
 */
#include "engine/skeleton/SkeletonDrawData.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A triangle cut by the three sides of another has at most six corners.
constexpr int kMaxClipped = 9;

// Blends position and texture coordinates only; the colours come from a. That is enough because
// all corners of a batch share the same colours.
SkeletonDrawVertex lerp(const SkeletonDrawVertex& a, const SkeletonDrawVertex& b, float t)
{
    SkeletonDrawVertex v = a;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.u = a.u + (b.u - a.u) * t;
    v.v = a.v + (b.v - a.v) * t;
    return v;
}

SkeletonColor times(const SkeletonColor& a, const SkeletonColor& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

} // namespace

// Doubles the storage when it is full, starting at 64. The reference is good only until the next
// call, which may move the vertices.
SkeletonDrawVertex& SkeletonDrawData::addVertex()
{
    if (static_cast<size_t>(_vertexCount) >= _vertices.size()) {
        _vertices.resize(std::max<size_t>(64, _vertices.size() * 2));
    }
    return _vertices[static_cast<size_t>(_vertexCount++)];
}

void SkeletonDrawData::addIndex(int index)
{
    if (static_cast<size_t>(_indexCount) >= _indices.size()) {
        _indices.resize(std::max<size_t>(96, _indices.size() * 2));
    }
    // Indices are 16 bits wide. Clipping can push a batch beyond that range, and build then
    // discards the whole batch.
    _indices[static_cast<size_t>(_indexCount++)] = static_cast<uint16_t>(index);
}

// Cuts one triangle against each triangle of the clipping shape and appends the parts that lie
// inside. A triangle that spans two clip triangles comes out as two separate parts. batchFirst is
// needed to make the new indices relative to the batch.
void SkeletonDrawData::clipTriangle(const SkeletonDrawVertex* corners[3], int batchFirst)
{
    const std::vector<uint16_t>& pieces = _clip->clipTriangles;
    const float* w = _clipWorld.data();
    for (size_t t = 0; t + 2 < pieces.size(); t += 3) {
        float px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            px[k] = w[pieces[t + static_cast<size_t>(k)] * 2];
            py[k] = w[pieces[t + static_cast<size_t>(k)] * 2 + 1];
        }
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
        // A clip triangle without area has no inside, so it can contribute nothing.
        if (area == 0.0f) {
            continue;
        }
        // Makes the inside test independent of winding. For (0,0), (4,0), (0,4) the area value is
        // 16 and the sign is 1; listed the other way round it is -16 and the sign flips the test
        // back.
        const float side = area > 0.0f ? 1.0f : -1.0f;
        SkeletonDrawVertex polygons[2][kMaxClipped];
        int count = 3;
        for (int k = 0; k < 3; ++k) {
            polygons[0][k] = *corners[k];
        }
        int from = 0;
        // Each edge trims the polygon left by the previous one, with the two buffers swapping
        // roles as input and output. The loop stops early once nothing is left.
        for (int e = 0; e < 3 && count > 0; ++e) {
            const float ex = px[(e + 1) % 3] - px[e], ey = py[(e + 1) % 3] - py[e];
            auto inside = [&](const SkeletonDrawVertex& v) {
                return (ex * (v.y - py[e]) - ey * (v.x - px[e])) * side;
            };
            const SkeletonDrawVertex* in = polygons[from];
            SkeletonDrawVertex* out = polygons[1 - from];
            int n = 0;
            // One pass can write two vertices, a kept corner and a crossing point, so room for
            // both is checked first.
            for (int i = 0; i < count && n + 2 <= kMaxClipped; ++i) {
                const SkeletonDrawVertex& a = in[i];
                const SkeletonDrawVertex& b = in[(i + 1) % count];
                const float da = inside(a), db = inside(b);
                if (da >= 0.0f) {
                    out[n++] = a;
                }
                if ((da >= 0.0f) != (db >= 0.0f)) {
                    // The distances have different signs here, so the divisor cannot be zero. With
                    // da = 3 and db = -1 the crossing lies at 3 / 4 = 0.75 of the way from a to b.
                    out[n++] = lerp(a, b, da / (da - db));
                }
            }
            count = n;
            from = 1 - from;
        }
        if (count < 3) {
            continue;
        }
        const int base = _vertexCount - batchFirst;
        for (int i = 0; i < count; ++i) {
            addVertex() = polygons[from][i];
        }
        // The remaining polygon is convex, so a fan from its first corner covers it: five corners
        // give triangles 0 1 2, 0 2 3 and 0 3 4.
        for (int i = 1; i + 1 < count; ++i) {
            addIndex(base);
            addIndex(base + i);
            addIndex(base + i + 1);
        }
    }
}

void SkeletonDrawData::build(const Skeleton& skeleton)
{
    _vertexCount = 0;
    _indexCount = 0;
    _batchCount = 0;
    _clip = nullptr;
    _clipEnd = -1;
    const SkeletonData& data = skeleton.getData();
    const std::vector<Slot>& slots = skeleton.getSlots();
    const std::vector<AtlasPage>* pages = data.atlas ? &data.atlas->getPages() : nullptr;
    for (const int index : skeleton.getDrawOrder()) {
        const Slot& slot = slots[static_cast<size_t>(index)];
        const Attachment* attachment = slot.attachment;
        const bool boneActive = skeleton.isBoneActive(slot.bone);
        // Only one clip is active at a time. A clipping attachment met while another is active
        // fails this test and is passed over without drawing.
        if (attachment && boneActive && attachment->type == AttachmentType::Clipping && !_clip) {
            const int length = attachment->vertexCount * 2;
            if (_clipWorld.size() < static_cast<size_t>(length)) {
                _clipWorld.resize(static_cast<size_t>(length));
            }
            // A clip shape needs at least three points, which is six floats. If this fails no clip
            // starts, and the following slots are drawn whole.
            if (length >= 6 &&
                skeleton.computeWorldVertices(index, *attachment, 0, length, _clipWorld.data())) {
                _clip = attachment;
                _clipEnd = attachment->endSlot;
            }
            continue;
        }
        const bool drawn =
            attachment && boneActive &&
            (attachment->type == AttachmentType::Region || attachment->type == AttachmentType::Mesh ||
             attachment->type == AttachmentType::LinkedMesh);
        const float* uvs = nullptr;
        const AtlasRegion* region = drawn ? skeleton.currentRegion(slot, *attachment, &uvs) : nullptr;
        const bool onPage = region && pages && static_cast<size_t>(region->page) < pages->size();
        const SkeletonColor light = times(slot.color, drawn ? attachment->color : SkeletonColor{});
        if (drawn && uvs) {
            const Attachment& g = attachment->geometry();
            const bool isRegion = attachment->type == AttachmentType::Region;
            const int floats = isRegion ? 8 : g.vertexCount * 2;
            if (_world.size() < static_cast<size_t>(floats)) {
                _world.resize(static_cast<size_t>(floats));
            }
            // The upper limit is 65535 vertices, two floats each, to suit the 16-bit indices.
            if (floats > 0 && floats <= 0xffff * 2 &&
                skeleton.computeWorldVertices(index, *attachment, 0, floats, _world.data())) {
                static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
                const uint16_t* triangles = isRegion ? kQuad : g.triangles.data();
                const size_t triangleCount = isRegion ? 6 : g.triangles.size();
                if (static_cast<size_t>(_batchCount) >= _batches.size()) {
                    _batches.resize(std::max<size_t>(16, _batches.size() * 2));
                }
                SkeletonDrawBatch& batch = _batches[static_cast<size_t>(_batchCount++)];
                // A page of -1 marks a batch that has texture coordinates but no usable atlas
                // page.
                batch.page = onPage ? region->page : -1;
                batch.blendMode = slot.data->blendMode;
                batch.premultipliedAlpha =
                    onPage && (*pages)[static_cast<size_t>(region->page)].premultipliedAlpha;
                batch.darkColor = slot.data->hasDarkColor;
                batch.firstVertex = _vertexCount;
                batch.firstIndex = _indexCount;
                const SkeletonColor dark =
                    slot.data->hasDarkColor ? slot.darkColor : SkeletonColor{0.0f, 0.0f, 0.0f, 1.0f};
                auto corner = [&](int i) {
                    SkeletonDrawVertex v;
                    v.x = _world[static_cast<size_t>(i) * 2];
                    v.y = _world[static_cast<size_t>(i) * 2 + 1];
                    v.u = uvs[i * 2];
                    v.v = uvs[i * 2 + 1];
                    v.light = light;
                    v.dark = dark;
                    return v;
                };
                // Without a clip the shared vertices are copied once and the triangles reuse them.
                // With a clip each triangle is cut on its own, so vertices are not shared and the
                // count can grow.
                if (!_clip) {
                    for (int i = 0; i < floats / 2; ++i) {
                        addVertex() = corner(i);
                    }
                    for (size_t i = 0; i < triangleCount; ++i) {
                        addIndex(triangles[i]);
                    }
                } else {
                    for (size_t i = 0; i + 2 < triangleCount; i += 3) {
                        const SkeletonDrawVertex a = corner(triangles[i]), b = corner(triangles[i + 1]),
                                                 c = corner(triangles[i + 2]);
                        const SkeletonDrawVertex* corners[3] = {&a, &b, &c};
                        clipTriangle(corners, batch.firstVertex);
                    }
                }
                batch.vertexCount = _vertexCount - batch.firstVertex;
                batch.indexCount = _indexCount - batch.firstIndex;
                // Takes the batch back by restoring the counts, for example when the clip removed
                // all of it. The next batch then writes over the same space.
                if (batch.indexCount == 0 || batch.vertexCount > 0xffff) {
                    _vertexCount = batch.firstVertex;
                    _indexCount = batch.firstIndex;
                    --_batchCount;
                }
            }
        }
        // Checked after the slot has been handled, so the end slot itself is still clipped. It
        // also runs for slots that drew nothing; otherwise a hidden end slot would leave the clip
        // on.
        if (_clip && index == _clipEnd) {
            _clip = nullptr;
            _clipEnd = -1;
        }
    }
}

Rect SkeletonDrawData::getBounds() const
{
    if (_vertexCount == 0) {
        return Rect();
    }
    // Starts from the first vertex and not from zero, so the origin is not pulled into the bounds
    // of a shape that lies away from it.
    float minX = _vertices[0].x, maxX = minX, minY = _vertices[0].y, maxY = minY;
    for (int i = 1; i < _vertexCount; ++i) {
        const SkeletonDrawVertex& v = _vertices[static_cast<size_t>(i)];
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace engine
