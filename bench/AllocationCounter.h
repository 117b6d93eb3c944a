// Counts the heap allocations of the bench program while a measured stretch runs:
// the one replaced operator new of engine_bench (AllocationCounter.cpp) bumps the
// counter only while counting is on, so setup work is never counted. Main thread.
#pragma once

#include <cstddef>

namespace bench {

void startCountingAllocations();
// Stops counting and returns the allocations since the start.
size_t stopCountingAllocations();

} // namespace bench
