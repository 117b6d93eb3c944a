// What the timelines of an animation share when they apply a key: how a value mixes
// with what the frame's earlier tracks or the setup pose left (recording the value
// under a track's first write, for mixing out later), and which key is current.
// Internal to the skeleton module.
#pragma once

#include "engine/skeleton/SkeletalAnimation.h"
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace timeline_mixing {

// The value a property takes from one application: blended from its setup value
// when nothing wrote it earlier in this frame, else from what is there. The first
// write on a track also records the value under it, for mixing out later.
inline float mixFloat(Skeleton& skeleton, uint32_t property, float current, float setup, float target,
                      const MixContext& mix)
{
    if (!mix.blend) {
        return target;
    }
    uint32_t& stamp = skeleton.propertyStamps()[property];
    const float base = stamp < mix.frameStart ? setup : current;
    if (stamp < mix.trackStart) {
        skeleton.mixBases()[property] = base;
    }
    stamp = mix.stamp;
    return mix.alpha >= 1.0f ? target : base + (target - base) * mix.alpha;
}

inline float mixAngle(Skeleton& skeleton, uint32_t property, float current, float setup, float target,
                      const MixContext& mix)
{
    if (!mix.blend) {
        return target;
    }
    uint32_t& stamp = skeleton.propertyStamps()[property];
    const float base = stamp < mix.frameStart ? setup : current;
    if (stamp < mix.trackStart) {
        skeleton.mixBases()[property] = base;
    }
    stamp = mix.stamp;
    return mix.alpha >= 1.0f ? target : base + shortestAngle(base, target) * mix.alpha;
}

// The last of `times` at or before `time`, or -1.
inline int lastAtOrBefore(const std::vector<float>& times, float time)
{
    return static_cast<int>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
}

} // namespace timeline_mixing
} // namespace engine
