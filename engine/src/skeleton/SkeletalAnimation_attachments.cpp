// The timelines that change what a slot's attachment shows: deform keys (mesh vertex
// offsets) and sequence keys (which frame of a sequence attachment).
#include "engine/skeleton/SkeletalAnimation.h"

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "skeleton/TimelineMixing.h"

#include <algorithm>

namespace engine {

using namespace timeline_mixing;

// --- DeformTimeline --------------------------------------------------------------

namespace {

// Makes each key's value its own number, so that sampling the timeline yields a position among the
// keys: 2.25 means a quarter of the way from key 2 to key 3.
std::vector<float> keyIndices(int count)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[static_cast<size_t>(i)] = static_cast<float>(i);
    }
    return v;
}

} // namespace

DeformTimeline::DeformTimeline(int slot, const Attachment* attachment, std::vector<float> times,
                               std::vector<std::vector<float>> vertices)
    : CurveTimeline(static_cast<int>(times.size()), 1), _slot(slot), _attachment(attachment),
      _vertices(std::move(vertices))
{
    // The curve animates the key position instead of the vertices, so one channel with its easing
    // serves the whole mesh. `times` is copied into the base class through setFrame and not moved,
    // as its size is still needed afterwards.
    const std::vector<float> indices = keyIndices(static_cast<int>(times.size()));
    for (size_t i = 0; i < times.size(); ++i) {
        setFrame(static_cast<int>(i), times[i], &indices[i]);
    }
    _vertices.resize(times.size());
}

void DeformTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    Slot& slot = skeleton.getSlots()[static_cast<size_t>(_slot)];
    // Offsets fit only the geometry they were keyed for, so nothing happens while the slot shows
    // something else. An attachment timeline for this slot must therefore run earlier in the list
    // to count in the same pass.
    if (!slot.attachment || slot.attachment->deformSource() != _attachment || getFrameCount() == 0) {
        return;
    }
    const Attachment& geometry = slot.attachment->geometry();
    const int length = geometry.deformLength;
    if (length <= 0 || static_cast<size_t>(length) > slot.deform.size()) {
        return;
    }
    const uint32_t property = skeleton.getData().deformProperty(_slot);
    float position;
    if (!sample(time, &position)) {
        position = -1.0f; // before the first key: the setup vertices
    }
    // The setup value of deform float i: the vertex itself unweighted, no offset weighted.
    auto setupAt = [&](int i) { return geometry.weighted ? 0.0f : geometry.local[static_cast<size_t>(i)]; };
    // A key may hold fewer floats than the mesh, even none; the rest count as zero offset.
    // Weighted meshes keep the bare offset, others the moved vertex.
    auto keyAt = [&](int frame, int i) {
        const std::vector<float>& key = _vertices[static_cast<size_t>(frame)];
        const float offset = static_cast<size_t>(i) < key.size() ? key[static_cast<size_t>(i)] : 0.0f;
        return geometry.weighted ? offset : geometry.local[static_cast<size_t>(i)] + offset;
    };
    const int last = getFrameCount() - 1;
    // A position of 2.25 gives frame 2 and fraction 0.25. The cap at the last key keeps the index
    // within _vertices.
    int frame = position < 0.0f ? -1 : std::min(static_cast<int>(position), last);
    const float fraction = frame < 0 ? 0.0f : position - static_cast<float>(frame);
    // The buffer is a usable starting point for a mix only if it was last filled for this same
    // attachment at this length.
    const bool hadDeform = slot.deformSource == _attachment && slot.deformCount == length;
    float base = 1.0f;
    if (mix.blend) {
        uint32_t& stamp = skeleton.propertyStamps()[property];
        // An older stamp means nothing has written this deform since the frame began, so the mix
        // starts from the setup vertices. The old stamp has to be read before the next line
        // replaces it.
        const bool fromSetup = stamp < mix.frameStart || !hadDeform;
        stamp = mix.stamp;
        // Only the sign is used: negative starts the mix from setup, positive from the buffer.
        base = fromSetup ? -1.0f : 1.0f;
    }
    float* deform = slot.deform.data();
    for (int i = 0; i < length; ++i) {
        float target;
        if (frame < 0) {
            target = setupAt(i);
        } else if (frame >= last || fraction <= 0.0f) {
            target = keyAt(frame, i);
        } else {
            const float a = keyAt(frame, i);
            target = a + (keyAt(frame + 1, i) - a) * fraction;
        }
        if (mix.blend && mix.alpha < 1.0f) {
            const float from = base < 0.0f ? setupAt(i) : deform[i];
            // From 10 towards 20 with an alpha of 0.25 gives 12.5. At full alpha the target simply
            // replaces the old value.
            target = from + (target - from) * mix.alpha;
        }
        deform[i] = target;
    }
    // Records what the buffer now holds, which the next call checks before mixing on top of it.
    slot.deformSource = _attachment;
    slot.deformCount = length;
}

void DeformTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    out.push_back(data.deformProperty(_slot));
}

// --- SequenceTimeline ------------------------------------------------------------

SequenceTimeline::SequenceTimeline(int slot, const Attachment* attachment, std::vector<Key> keys)
    : _slot(slot), _attachment(attachment), _keys(std::move(keys))
{
}

int SequenceTimeline::frameAt(const Key& key, float time, int count)
{
    if (count <= 0) {
        return 0;
    }
    int index = key.index;
    if (key.mode != Mode::Hold && key.delay > 0.0f) {
        // The small addition keeps rounding from showing a frame late: 2.99999 steps count as 3.
        const float steps = (time - key.time) / key.delay + 0.0001f;
        // Converting a float too large for int is undefined, so the step count is capped first.
        index += steps > 1e8f ? 100000000 : static_cast<int>(std::max(steps, 0.0f));
    }
    // Length of one trip there and back, with neither end shown twice. Four frames give 6: 0, 1,
    // 2, 3, 2, 1.
    const int pingpong = count * 2 - 2;
    switch (key.mode) {
    case Mode::Hold:
        break;
    case Mode::Once:
        index = std::min(count - 1, index);
        break;
    case Mode::Loop:
        index %= count;
        break;
    case Mode::Pingpong:
        // A single frame has a trip of length 0, which must not reach the modulo.
        index = pingpong == 0 ? 0 : index % pingpong;
        if (index >= count) {
            // On the way back the index is mirrored: with four frames, 4 becomes 6 - 4 = 2.
            index = pingpong - index;
        }
        break;
    case Mode::OnceReverse:
        index = std::max(count - 1 - index, 0);
        break;
    case Mode::LoopReverse:
        index = count - 1 - index % count;
        break;
    case Mode::PingpongReverse:
        // The shift by count - 1 starts the trip at the last frame: with four frames, indices 0,
        // 1, 2 give 3, 2, 1.
        index = pingpong == 0 ? 0 : (index + count - 1) % pingpong;
        if (index >= count) {
            index = pingpong - index;
        }
        break;
    }
    return std::min(std::max(index, 0), count - 1);
}

void SequenceTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    if (mix.blend) {
        skeleton.propertyStamps()[skeleton.getData().sequenceProperty(_slot)] = mix.stamp;
    }
    if (!mix.applyDiscrete) {
        return;
    }
    Slot& slot = skeleton.getSlots()[static_cast<size_t>(_slot)];
    if (!slot.attachment || slot.attachment->deformSource() != _attachment) {
        return;
    }
    int frame = -1;
    // The walk stops at the first later key, so keys must be in rising time order.
    while (frame + 1 < static_cast<int>(_keys.size()) && _keys[static_cast<size_t>(frame + 1)].time <= time) {
        ++frame;
    }
    // Before the first key, -1 is stored in place of a frame number.
    slot.sequenceIndex =
        frame < 0 ? -1 : frameAt(_keys[static_cast<size_t>(frame)], time, slot.attachment->sequence.count);
}

void SequenceTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    out.push_back(data.sequenceProperty(_slot));
}

} // namespace engine
