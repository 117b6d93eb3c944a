/*
 * Combines actions into larger ones: children run one after another, side by side, a fixed number
 * of times or without end. The timed kinds turn the progress t they receive back into seconds and
 * hand each running child its own progress between 0 and 1. A child goes through startWithTarget,
 * update and stop, and bookkeeping flags keep stop from reaching it twice. Since a child's update
 * can stop its parent, _target is compared with a saved copy before the parent touches its
 * children again.
 */
#include "engine/actions/Actions.h"

#include "actions/ActionSupport.h"
#include "engine/base/FrameTime.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

using namespace action_support;

// Sequences, spawns and repeats: actions made of actions.

// --- sequence -------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return createAutoreleased<Sequence>(actions);
}

// Records the second at which each child begins: durations 1, 0 and 2 give starts 0, 1 and 1 and a
// total of 3. A null child fails before _actions is filled, so no child has been retained by then.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions)
{
    double total = 0.0;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            return false;
        }
        _starts.push_back(total);
        total += a->getDuration();
    }
    _actions = actions;
    retainAll(_actions);
    return initWithDuration(static_cast<float>(total));
}

Sequence::~Sequence()
{
    releaseAll(_actions);
}

Sequence* Sequence::clone() const
{
    auto copies = cloneAll(_actions);
    return create(copies);
}

// Starts no child yet; update does that when a child's turn comes, so a later child reads the node
// as the earlier ones left it.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop()
{
    // Only the current child can be running: earlier ones were stopped by update and later ones
    // have not been started.
    if (_current < _actions.size() && _currentStarted) {
        _actions[_current]->stop();
    }
    _currentStarted = false;
    ActionInterval::stop();
}

// Finishes as many children as the time covers, then gives the next one partial progress. With
// durations 1, 0 and 2 and t = 0.5, now is 1.5: the first two both get update(1) and stop, and the
// third gets (1.5 - 1) / 2 = 0.25.
void Sequence::update(float t)
{
    Node* const target = _target;
    const double now = static_cast<double>(t) * _duration;
    while (_current < _actions.size() && _target == target) {
        FiniteTimeAction* action = _actions[_current];
        if (!_currentStarted) {
            action->startWithTarget(target);
            _currentStarted = true;
        }
        const double duration = action->getDuration();
        const double start = _starts[_current];
        // The tolerance lets a child end although rounding left now a hair short. A zero-length
        // child also ends here, which keeps the division below from dividing by zero.
        if (now + kTimeEpsilon >= start + duration) {
            action->update(1.0f);
            // The child may have stopped this sequence (its node was cleaned up).
            if (_target != target) {
                // stop() has already stopped the current child in that case, so going on would
                // stop it a second time.
                return;
            }
            action->stop();
            ++_current;
            _currentStarted = false;
            continue;
        }
        action->update(static_cast<float>((now - start) / duration));
        break;
    }
}

// --- spawn ----------------------------------------------------------------------

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    return createAutoreleased<Spawn>(actions);
}

// The longest child sets the duration, since they all begin together.
bool Spawn::init(const std::vector<FiniteTimeAction*>& actions)
{
    float longest = 0.0f;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            return false;
        }
        longest = std::max(longest, a->getDuration());
    }
    _actions = actions;
    retainAll(_actions);
    return initWithDuration(longest);
}

Spawn::~Spawn()
{
    releaseAll(_actions);
}

Spawn* Spawn::clone() const
{
    auto copies = cloneAll(_actions);
    return create(copies);
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (FiniteTimeAction* a : _actions) {
        a->startWithTarget(target);
    }
}

void Spawn::stop()
{
    for (size_t i = 0; i < _actions.size(); ++i) {
        // The size check covers a stop before the first start, when _finished is still empty.
        if (i < _finished.size() && !_finished[i]) {
            _actions[i]->stop();
            _finished[i] = true;
        }
    }
    ActionInterval::stop();
}

// Each child runs on its own length. With children of 1 and 2 seconds and t = 0.75, now is 1.5:
// the first gets update(1) and is stopped, the second gets 0.75, and later updates skip the first.
void Spawn::update(float t)
{
    Node* const target = _target;
    const double now = static_cast<double>(t) * _duration;
    for (size_t i = 0; i < _actions.size() && _target == target; ++i) {
        if (_finished[i]) {
            continue;
        }
        FiniteTimeAction* action = _actions[i];
        const double duration = action->getDuration();
        if (now + kTimeEpsilon >= duration) {
            action->update(1.0f);
            if (_target != target) {
                return;
            }
            // Marked before the call, so a Spawn::stop() reached from inside it passes this child
            // over.
            _finished[i] = true;
            action->stop();
        } else {
            action->update(static_cast<float>(now / duration));
        }
    }
}

// --- repeat ---------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    return createAutoreleased<Repeat>(action, times);
}

bool Repeat::init(FiniteTimeAction* action, unsigned int times)
{
    if (!action || times == 0) {
        return false;
    }
    _inner = action;
    _inner->retain();
    _times = times;
    return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat()
{
    if (_inner) {
        _inner->release();
    }
}

Repeat* Repeat::clone() const
{
    return create(cloneOf(_inner), _times);
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _completed = 0;
    _inner->startWithTarget(target);
    _innerRunning = true;
}

void Repeat::stop()
{
    if (_innerRunning) {
        _inner->stop();
        _innerRunning = false;
    }
    ActionInterval::stop();
}

void Repeat::update(float t)
{
    Node* const target = _target;
    const double each = _inner->getDuration();
    const double now = static_cast<double>(t) * _duration;
    while (_completed < _times && _target == target) {
        // Ends as many rounds as the time covers. With a 0.5 second child, three rounds and t =
        // 0.5, now is 0.75: round one ends, and round two gets (0.75 - 0.5) / 0.5 = 0.5. A
        // zero-length child runs its remaining rounds in a single update.
        const bool loopEnds = each <= 0.0 || now + kTimeEpsilon >= (_completed + 1) * each;
        if (!loopEnds) {
            _inner->update(static_cast<float>((now - _completed * each) / each));
            return;
        }
        if (!_innerRunning) {
            _inner->startWithTarget(target);
            _innerRunning = true;
        }
        _inner->update(1.0f);
        if (_target != target) {
            return;
        }
        // Stopping and starting again makes the child take fresh start values, so a repeated
        // MoveBy continues from where the last round ended.
        _inner->stop();
        _innerRunning = false;
        ++_completed;
        if (_completed < _times) {
            _inner->startWithTarget(target);
            _innerRunning = true;
        }
    }
}

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    return createAutoreleased<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action)
{
    if (!action) {
        return false;
    }
    _inner = action;
    _inner->retain();
    return true;
}

RepeatForever::~RepeatForever()
{
    if (_inner) {
        _inner->release();
    }
}

RepeatForever* RepeatForever::clone() const
{
    return create(cloneOf(_inner));
}

void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    _inner->stop();
    Action::stop();
}

// Steps the child by raw time instead of progress, as there is no total duration to measure
// against. If a 1 second child has reached 1.25 seconds, it is restarted and stepped by 0.25.
void RepeatForever::step(float dt)
{
    Node* const target = _target;
    _inner->step(dt);
    if (_target != target || !_inner->isDone()) {
        return;
    }
    // Carry the time past the end into the next round so long runs do not drift.
    const double overflow = std::max(0.0, _inner->getElapsed() - _inner->getDuration());
    _inner->stop();
    _inner->startWithTarget(target);
    _inner->step(static_cast<float>(overflow));
}
} // namespace engine
