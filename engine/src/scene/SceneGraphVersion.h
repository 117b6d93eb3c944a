// A count of the changes to any scene graph that can change the order in which
// input listeners are asked: a child added or removed, a z-order changed, a node
// entering or leaving a running scene, a listener added or removed. Whoever keeps
// something derived from that order (the event dispatcher) keeps it until the count
// moves. Main thread only.
#pragma once

#include <cstdint>

namespace engine {

inline uint64_t& sceneGraphVersion()
{
    static uint64_t version = 0;
    return version;
}

inline void sceneGraphChanged()
{
    ++sceneGraphVersion();
}

} // namespace engine
