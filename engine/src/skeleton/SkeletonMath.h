// Numbers the skeleton's sources share: angles are kept in degrees and turned to
// radians only for the trigonometry, and a path's curves are measured in straight
// pieces (the path constraint and the sizes the skeleton sets aside for it agree).
#pragma once

#include <cstddef>

namespace engine::skeleton_math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kRadiansPerDegree = kPi / 180.0f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
constexpr size_t kPathSegmentsPerCurve = 10;

} // namespace engine::skeleton_math
