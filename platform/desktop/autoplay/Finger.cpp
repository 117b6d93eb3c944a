/*
 * Keeps a queue of planned touches sorted by frame and hands over the ones that are due. tap(),
 * trace() and drag() all end in touch(), which counts from _now; apply() sends each due touch to
 * the event log and then to the director. _next divides the applied touches from the waiting ones,
 * and _now must be set for the frame before apply() runs.
 */
#include "desktop/autoplay/Finger.h"

#include "desktop/EventLog.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace desktop {
namespace {

// A tap: down and up three frames apart, a quick finger.
constexpr uint64_t kTapFrames = 3;

engine::EventTouch::EventCode codeOf(Finger::Type type)
{
    switch (type) {
    case Finger::Type::TouchBegan:
        return engine::EventTouch::EventCode::BEGAN;
    case Finger::Type::TouchMoved:
        return engine::EventTouch::EventCode::MOVED;
    case Finger::Type::TouchEnded:
        return engine::EventTouch::EventCode::ENDED;
    default:
        return engine::EventTouch::EventCode::CANCELLED;
    }
}

} // namespace

uint64_t Finger::frames(double seconds)
{
    // Zero and negative times are caught first, because converting a negative double to an
    // unsigned integer is undefined.
    return seconds <= 0.0 ? 0 : static_cast<uint64_t>(seconds / EventLog::kFrameSeconds);
}

void Finger::touch(Type type, engine::Vec2 point, uint64_t after)
{
    // Kept in frame order (planned order within a frame), so that a plan made after
    // another may still come first.
    const Touch touch{_now + after, type, point};
    // The search begins at _next, so nothing is inserted among applied touches. A touch for frame
    // 12 added to 10, 12, 15 lands between 12 and 15.
    const auto at = std::upper_bound(_touches.begin() + static_cast<std::ptrdiff_t>(_next), _touches.end(),
                                     touch, [](const Touch& a, const Touch& b) { return a.frame < b.frame; });
    _touches.insert(at, touch);
}

void Finger::tap(engine::Vec2 point, double delay)
{
    const uint64_t at = frames(delay);
    touch(Type::TouchBegan, point, at);
    touch(Type::TouchEnded, point, at + kTapFrames);
}

void Finger::tapNode(const engine::Node* node, double delay)
{
    const engine::Size size = node->getContentSize();
    tap(node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2)), delay);
}

uint64_t Finger::trace(const std::vector<engine::Vec2>& path, uint64_t framesPerMove)
{
    if (path.empty()) {
        return 0;
    }
    touch(Type::TouchBegan, path.front());
    for (size_t i = 1; i < path.size(); ++i) {
        touch(Type::TouchMoved, path[i], framesPerMove * i);
    }
    // Four points at 2 frames per move: down at 0, moves at 2, 4 and 6, lift at 8.
    const uint64_t end = framesPerMove * path.size();
    touch(Type::TouchEnded, path.back(), end);
    return end;
}

uint64_t Finger::drag(engine::Vec2 from, engine::Vec2 to, int moves, uint64_t framesPerMove)
{
    std::vector<engine::Vec2> path{from};
    for (int i = 1; i <= moves; ++i) {
        // With 4 moves the fractions are 0.25, 0.5, 0.75 and 1. With no moves the finger lifts
        // where it went down.
        path.push_back(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
    }
    return trace(path, framesPerMove);
}

void Finger::restFor(uint64_t after)
{
    _restUntil = _now + after;
}

void Finger::forget()
{
    // Cutting at _next drops only waiting touches and keeps _next a valid index.
    _touches.resize(_next);
    _restUntil = _now;
}

void Finger::apply(EventLog* events)
{
    engine::Director* director = engine::Director::getInstance();
    // Testing for "at or before" also delivers touches whose frame was skipped.
    while (_next < _touches.size() && _touches[_next].frame <= _now) {
        const Touch& touch = _touches[_next++];
        events->touch(ScriptInput::typeName(touch.type), touch.point.x, touch.point.y, 0);
        director->queueTouch(codeOf(touch.type), 0, touch.point);
    }
    if (_next == _touches.size()) {
        _touches.clear();
        _next = 0;
    }
}

} // namespace desktop
