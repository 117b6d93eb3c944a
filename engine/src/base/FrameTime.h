// The one rule for deadlines on the frame clock. Frame steps are floats summed in
// doubles, so 60 steps of 1/60 s can fall a hair short of one second; a deadline
// reached within this margin counts as reached.
#pragma once

namespace engine {

constexpr double kTimeEpsilon = 1e-6;

} // namespace engine
