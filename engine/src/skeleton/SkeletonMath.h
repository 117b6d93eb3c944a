// Numbers the skeleton's sources share: angles are kept in degrees and turned to
// radians only for the trigonometry, and a path's curves are measured in straight
// pieces (the path constraint and the sizes the skeleton sets aside for it agree).
// The axes a bone takes from its parent are shared by the world transforms and the
// constraints, which turn world directions back into local rotations through them.
#pragma once

#include <cstddef>

namespace engine {
struct Bone;
}

namespace engine::skeleton_math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kRadiansPerDegree = kPi / 180.0f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
constexpr size_t kPathSegmentsPerCurve = 10;

// The parent's axes as `bone` takes them for its rotation and scale, after its
// transform mode (identity for the root, `parent` null). Its position always goes
// through the parent's full axes.
void effectiveParent(const Bone& bone, const Bone* parent, float& pa, float& pb, float& pc, float& pd);

} // namespace engine::skeleton_math
