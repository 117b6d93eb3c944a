/*
 * Runs actions from start to end: an instant one executes in its first step, while an interval one
 * adds up time and passes update a fraction from 0 to 1.
 */
#include "engine/scene/Action.h"

#include "engine/base/FrameTime.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target)
{
    _target = target;
    _originalTarget = target;
}

void Action::stop()
{
    // _originalTarget stays, and ActionManager::removeAction looks there first.
    _target = nullptr;
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float)
{
    update(1.0f);
}

void ActionInstant::update(float)
{
    _done = true;
    execute();
}

bool ActionInterval::initWithDuration(float duration)
{
    _duration = std::max(duration, 0.0f);
    _elapsed = 0.0;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0;
}

bool ActionInterval::isDone() const
{
    return _elapsed + kTimeEpsilon >= _duration;
}

void ActionInterval::step(float dt)
{
    _elapsed += dt;
    float t = 1.0f;
    // A zero duration skips the division, and an action within kTimeEpsilon of its end gets
    // exactly 1.
    if (_duration > 0.0f && !isDone()) {
        t = static_cast<float>(std::clamp(_elapsed / _duration, 0.0, 1.0));
    }
    update(t);
}

} // namespace engine
