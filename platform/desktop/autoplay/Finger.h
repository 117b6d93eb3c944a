// The autoplayer's finger: the touches planned for coming frames, each at a frame and
// a point of the screen (design coordinates), handed to the director's input queue
// (and the event log) when their frame starts, as the window's and a script's are.
// One finger (id 0), as a child plays. Owned by the autoplayer; main thread only.
#pragma once

#include "desktop/ScriptRunner.h"

#include "engine/base/Types.h"

#include <cstdint>
#include <vector>

namespace engine {
class Node;
} // namespace engine

namespace desktop {

class EventLog;

class Finger {
public:
    using Type = ScriptInput::Type;

    // Frames in `seconds` of simulated time, rounded down.
    static uint64_t frames(double seconds);

    // The frame about to start: what is planned for it is applied by apply().
    uint64_t now() const { return _now; }
    void setNow(uint64_t frame) { _now = frame; }

    // A touch of `type` at `point`, `after` frames from now.
    void touch(Type type, engine::Vec2 point, uint64_t after = 0);
    // Down and up a moment later, `delay` seconds from now.
    void tap(engine::Vec2 point, double delay = 0.0);
    // The middle of the node's content.
    void tapNode(const engine::Node* node, double delay = 0.0);
    // Put down at the path's first point, moved to each next one `framesPerMove` frames
    // apart and lifted at the last a period after. The frame of the lifting, counted
    // from now; 0 for an empty path (nothing planned).
    uint64_t trace(const std::vector<engine::Vec2>& path, uint64_t framesPerMove = 1);
    // A straight trace: put down at `from`, carried to `to` in `moves` even moves.
    uint64_t drag(engine::Vec2 from, engine::Vec2 to, int moves, uint64_t framesPerMove);
    // No new plan before `after` frames from now (the child looks a moment).
    void restFor(uint64_t after);

    // Touches planned and not yet applied.
    bool busy() const { return _next < _touches.size(); }
    // Neither busy nor resting: free to plan the next move.
    bool free() const { return !busy() && _now >= _restUntil; }
    // Forgets what is planned and not applied, and any rest (the scene it was meant
    // for has gone). A finger that is down stays down, as a child's would when the
    // screen changes.
    void forget();

    // Applies the touches due by the start of the frame now.
    void apply(EventLog* events);

private:
    struct Touch {
        uint64_t frame;
        Type type;
        engine::Vec2 point;
    };

    uint64_t _now = 0;
    uint64_t _restUntil = 0;
    std::vector<Touch> _touches;
    size_t _next = 0;
};

} // namespace desktop
