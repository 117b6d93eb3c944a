// The one rule for deadlines on the frame clock. Frame steps are floats summed in
// doubles, so 60 steps of 1/60 s can fall a hair short of one second; a deadline
// reached within this margin counts as reached. "At least X seconds later" holds for
// an event exactly X later: a frame settles what falls due at its time (actions and
// timed callbacks) before it hands out its input, so a touch 0.1 s after the one that
// armed a 0.1 s delay finds the delay over.
#pragma once

namespace engine {

constexpr double kTimeEpsilon = 1e-6;

} // namespace engine
