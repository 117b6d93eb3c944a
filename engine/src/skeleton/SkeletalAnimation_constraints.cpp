// The timelines of constraints: IK, transform, path and physics values, and the
// physics reset keys.
#include "engine/skeleton/SkeletalAnimation.h"

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "skeleton/TimelineMixing.h"

#include <algorithm>

namespace engine {

using namespace timeline_mixing;

// --- ConstraintTimeline ----------------------------------------------------------

ConstraintTimeline::ConstraintTimeline(Kind kind, int constraint, std::vector<int> channels, int frameCount)
    : CurveTimeline(frameCount, static_cast<int>(channels.size())), _kind(kind), _constraint(constraint),
      _channelsKeyed(std::move(channels))
{
}

// The first call sizes all three lists for every key; keys not set get a bend of 1 and both
// switches off. Until then the lists stay empty, and apply leaves the constraint's switches alone.
void ConstraintTimeline::setIkSwitches(int frame, int bendDirection, bool compress, bool stretch)
{
    if (frame < 0 || frame >= getFrameCount()) {
        return;
    }
    const auto n = static_cast<size_t>(getFrameCount());
    _bend.resize(n, 1);
    _compress.resize(n, 0);
    _stretch.resize(n, 0);
    _bend[static_cast<size_t>(frame)] = bendDirection;
    _compress[static_cast<size_t>(frame)] = compress;
    _stretch[static_cast<size_t>(frame)] = stretch;
}

uint32_t ConstraintTimeline::property(const SkeletonData& data, int constraint, int channel) const
{
    switch (_kind) {
    case Kind::Ik:
        return data.ikProperty(constraint, channel);
    case Kind::Transform:
        return data.transformProperty(constraint, channel);
    case Kind::Path:
        return data.pathProperty(constraint, channel);
    case Kind::Physics:
        break;
    }
    return data.physicsProperty(constraint, channel);
}

// Returns the live field of a channel and writes its setup value to `setup`, so apply can treat
// all kinds alike. Neither index is checked here.
float* ConstraintTimeline::value(Skeleton& skeleton, int constraint, int channel, float* setup) const
{
    const auto i = static_cast<size_t>(constraint);
    switch (_kind) {
    case Kind::Ik: {
        IkConstraint& c = skeleton.getIkConstraints()[i];
        *setup = channel == 0 ? c.data->mix : c.data->softness;
        return channel == 0 ? &c.mix : &c.softness;
    }
    case Kind::Transform: {
        TransformConstraint& c = skeleton.getTransformConstraints()[i];
        const TransformConstraintData& d = *c.data;
        // Both arrays are indexed by channel, so they must keep the same order, which is also the
        // numbering that keyed channels use.
        float* values[] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
        const float setups[] = {d.mixRotate, d.mixX, d.mixY, d.mixScaleX, d.mixScaleY, d.mixShearY};
        *setup = setups[channel];
        return values[channel];
    }
    case Kind::Path: {
        PathConstraint& c = skeleton.getPathConstraints()[i];
        const PathConstraintData& d = *c.data;
        float* values[] = {&c.position, &c.spacing, &c.mixRotate, &c.mixX, &c.mixY};
        const float setups[] = {d.position, d.spacing, d.mixRotate, d.mixX, d.mixY};
        *setup = setups[channel];
        return values[channel];
    }
    case Kind::Physics:
        break;
    }
    PhysicsConstraint& c = skeleton.getPhysicsConstraints()[i];
    const PhysicsConstraintData& d = *c.data;
    float* values[] = {&c.inertia, &c.strength, &c.damping, &c.massInverse, &c.wind, &c.gravity, &c.mix};
    const float setups[] = {d.inertia, d.strength, d.damping, d.massInverse, d.wind, d.gravity, d.mix};
    *setup = setups[channel];
    return values[channel];
}

void ConstraintTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    // sample writes one float per channel, so a timeline may key at most 8 channels. The largest
    // kind here, physics, has 7.
    float v[8];
    const bool keyed = sample(time, v);
    // A negative index addresses every physics constraint: with three of them the loop covers 0, 1
    // and 2. Otherwise it runs once.
    const int first = _constraint >= 0 ? _constraint : 0;
    const int end =
        _constraint >= 0 ? _constraint + 1 : static_cast<int>(skeleton.getPhysicsConstraints().size());
    const SkeletonData& data = skeleton.getData();
    for (int c = first; c < end; ++c) {
        for (size_t k = 0; k < _channelsKeyed.size() && k < 8; ++k) {
            const int channel = _channelsKeyed[k];
            float setup = 0.0f;
            float* current = value(skeleton, c, channel, &setup);
            // Keys hold whole values, not offsets, so before the first key the target is the setup
            // value itself.
            const float target = keyed ? v[k] : setup;
            *current = mixFloat(skeleton, property(data, c, channel), *current, setup, target, mix);
        }
        // The switches cannot be blended, so they follow the discrete flag and hold their key's
        // value until the next key.
        if (_kind == Kind::Ik && !_bend.empty() && mix.applyDiscrete) {
            IkConstraint& ik = skeleton.getIkConstraints()[static_cast<size_t>(c)];
            int frame = -1;
            if (keyed) {
                // A successful sample means the first key has been reached, so the search can
                // start at 0.
                frame = 0;
                while (frame + 1 < getFrameCount() && getTime(frame + 1) <= time) {
                    ++frame;
                }
            }
            ik.bendDirection = frame < 0 ? ik.data->bendDirection : _bend[static_cast<size_t>(frame)];
            ik.compress = frame < 0 ? ik.data->compress : _compress[static_cast<size_t>(frame)] != 0;
            ik.stretch = frame < 0 ? ik.data->stretch : _stretch[static_cast<size_t>(frame)] != 0;
        }
    }
}

// Covers the same constraints as apply, but counts them in the skeleton data, since no posed
// skeleton is available here.
void ConstraintTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    const int first = _constraint >= 0 ? _constraint : 0;
    const int end = _constraint >= 0 ? _constraint + 1 : static_cast<int>(data.physicsConstraints.size());
    for (int c = first; c < end; ++c) {
        for (int channel : _channelsKeyed) {
            out.push_back(property(data, c, channel));
        }
    }
}

// --- PhysicsResetTimeline --------------------------------------------------------

PhysicsResetTimeline::PhysicsResetTimeline(int constraint, std::vector<float> times)
    : _constraint(constraint), _times(std::move(times))
{
}

void PhysicsResetTimeline::apply(Skeleton&, float, const MixContext&) const
{
    // Resets happen when time passes a key: the animation state calls them with the
    // stretch of time played (SkeletalAnimation::applyPhysicsResets).
}

// Only raises a flag on each matching constraint; nothing is recomputed here. A negative index
// matches all of them, and an index past the end matches none.
void PhysicsResetTimeline::resetIn(Skeleton& skeleton) const
{
    auto& all = skeleton.getPhysicsConstraints();
    for (size_t i = 0; i < all.size(); ++i) {
        if (_constraint < 0 || static_cast<size_t>(_constraint) == i) {
            all[i].reset = true;
        }
    }
}

bool PhysicsResetTimeline::keyedBetween(float from, float to) const
{
    for (float t : _times) {
        // The start is excluded and the end included, so stretches played back to back hit a key
        // once: a key at 1.0 fires for 0.5 to 1.0 but not again for 1.0 to 1.5. An empty or
        // backward stretch hits nothing, so playback that wraps round must be passed as separate
        // stretches.
        if (t > from && t <= to) {
            return true;
        }
    }
    return false;
}

} // namespace engine
