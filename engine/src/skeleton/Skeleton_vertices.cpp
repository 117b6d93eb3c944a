// Where the attachments of Skeleton lie in the skeleton's space: regions' corners,
// vertex attachments' vertices (weighted, unweighted, deformed), and the region a
// sequence shows now.
#include "engine/skeleton/Skeleton.h"

#include <algorithm>

namespace engine {

// Both start and count are in floats, two to a vertex, and out is filled from its beginning
// whatever start is. A region ignores them and writes eight floats, so out must have room for
// that. When the result is false, out has not been touched.
bool Skeleton::computeWorldVertices(int slotIndex, const Attachment& attachment, int start, int count,
                                    float* out) const
{
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= _slots.size()) {
        return false;
    }
    const Slot& slot = _slots[static_cast<size_t>(slotIndex)];
    const Bone& bone = _bones[static_cast<size_t>(slot.bone)];
    if (attachment.type == AttachmentType::Region) {
        const SequenceData& sequence = attachment.sequence;
        const float* corners = attachment.corners;
        // Frame corners are used only if there are exactly eight floats for each frame; otherwise
        // the attachment's own corners serve for every frame.
        if (sequence.count > 0 && sequence.corners.size() == 8 * static_cast<size_t>(sequence.count)) {
            // A negative index means that no frame is chosen and the setup frame shows. An index
            // past the end stays on the last frame: with count 4, index 9 gives frame 3.
            const int frame = slot.sequenceIndex < 0 ? sequence.setupIndex
                                                     : std::min(slot.sequenceIndex, sequence.count - 1);
            corners = &sequence.corners[8 * static_cast<size_t>(frame)];
        }
        for (int i = 0; i < 8; i += 2) {
            out[i] = bone.a * corners[i] + bone.b * corners[i + 1] + bone.worldX;
            out[i + 1] = bone.c * corners[i] + bone.d * corners[i + 1] + bone.worldY;
        }
        return true;
    }
    const Attachment& g = attachment.geometry();
    const int total = g.vertexCount * 2;
    if (total == 0 || start < 0 || count < 0 || start + count > total) {
        return false;
    }
    // The slot may still hold a deform made for another attachment, so both the length and the
    // source must match before it is used.
    const bool deformed = slot.deformCount == g.deformLength && slot.deformCount > 0 &&
                          slot.deformSource == attachment.deformSource();
    const float* deform = deformed ? slot.deform.data() : nullptr;
    if (!g.weighted) {
        // For unweighted vertices the deform holds whole positions that replace the local ones; in
        // the weighted loop below it holds offsets to add.
        const float* v = deform ? deform : g.local.data();
        for (int i = start; i < start + count; i += 2) {
            const float x = v[i], y = v[i + 1];
            out[i - start] = bone.a * x + bone.b * y + bone.worldX;
            out[i - start + 1] = bone.c * x + bone.d * y + bone.worldY;
        }
        return true;
    }
    // Skip the influences of the vertices before `start`.
    size_t influence = 0;
    // Vertices have differing numbers of influences, so the first one has to be found by summing.
    // With counts 2, 3, 1 and start 4, the first vertex is 2 and its influences begin at 5.
    const int firstVertex = start / 2;
    for (int v = 0; v < firstVertex; ++v) {
        influence += static_cast<size_t>(g.influenceCount[static_cast<size_t>(v)]);
    }
    for (int v = firstVertex, o = 0; v < (start + count) / 2; ++v, o += 2) {
        float wx = 0.0f, wy = 0.0f;
        const int n = g.influenceCount[static_cast<size_t>(v)];
        // The influence index runs on from vertex to vertex and steps three arrays together: one
        // bone, three floats (x, y, weight) and two deform floats for each influence.
        for (int k = 0; k < n; ++k, ++influence) {
            const Bone& b = _bones[static_cast<size_t>(g.influenceBones[influence])];
            float x = g.influences[influence * 3];
            float y = g.influences[influence * 3 + 1];
            const float weight = g.influences[influence * 3 + 2];
            if (deform) {
                x += deform[influence * 2];
                y += deform[influence * 2 + 1];
            }
            // Each bone places the point in the skeleton's space and the weights blend the
            // results. They are not divided by their sum, so they must add up to 1 in the data.
            wx += (b.a * x + b.b * y + b.worldX) * weight;
            wy += (b.c * x + b.d * y + b.worldY) * weight;
        }
        out[o] = wx;
        out[o + 1] = wy;
    }
    return true;
}

// The pointer put in uvs refers to storage inside the attachment and is valid only as long as that
// is unchanged.
const AtlasRegion* Skeleton::currentRegion(const Slot& slot, const Attachment& attachment,
                                           const float** uvs) const
{
    const SequenceData& sequence = attachment.sequence;
    const bool region = attachment.type == AttachmentType::Region;
    if (sequence.count <= 0 || sequence.regions.empty()) {
        *uvs = region ? attachment.uvs : attachment.meshUVs.data();
        return attachment.region;
    }
    // Must choose the frame just as computeWorldVertices does, or the corners of one frame would
    // be drawn with the region of another.
    const int index =
        slot.sequenceIndex < 0 ? sequence.setupIndex : std::min(slot.sequenceIndex, sequence.count - 1);
    // Frames lie one after another in sequence.uvs: for a mesh with 10 floats, frame 2 starts at
    // 20. If the array is too short for all frames, the attachment's own coordinates are used,
    // though the region still follows the frame.
    const size_t stride = region ? 8 : attachment.meshUVs.size();
    *uvs = sequence.uvs.size() >= stride * static_cast<size_t>(sequence.count)
               ? &sequence.uvs[stride * static_cast<size_t>(index)]
               : (region ? attachment.uvs : attachment.meshUVs.data());
    return sequence.regions[static_cast<size_t>(index)];
}

} // namespace engine
