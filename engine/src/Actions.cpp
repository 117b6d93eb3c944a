/*
 * Runs the actions that change a node over time: instants act once, intervals map elapsed time to
 * a progress value, and containers (sequence, spawn, repeat, eases) drive other actions. A driver
 * calls startWithTarget, then step with each frame's time until isDone, then stop; step turns time
 * into progress and passes it to update, which changes the node. Containers skip their children's
 * step in favour of update, except RepeatForever, which steps its inner action. A child's update
 * may stop the container that runs it, so containers compare _target with a saved copy before
 * going on. Containers retain their children and release them on destruction.
 */
#include "engine/Actions.h"

#include "engine/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Frame steps are floats summed in doubles; an end reached within this margin counts as reached.
constexpr double kTimeEpsilon = 1e-6;
constexpr float kPi = 3.14159265358979f;

// Hands the creating reference to autorelease, so a caller that wants to keep the action must
// retain it, as the containers do in their init.
template <typename T> T* autoreleased(T* action)
{
    action->autorelease();
    return action;
}

// A null action gives null, which the init of the new container then rejects. The cast restores
// the field's type when clone is declared to return a base class.
template <typename T> T* cloneOf(T* action)
{
    return action ? static_cast<T*>(action->clone()) : nullptr;
}

// The copies are not retained here; the container built from them does that in its init. Separate
// copies are needed because an action stores its own target and progress.
std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& actions)
{
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(actions.size());
    for (FiniteTimeAction* a : actions) {
        copies.push_back(a->clone());
    }
    return copies;
}

// An action listed twice is retained twice, and releaseAll gives back both references.
void retainAll(const std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions) {
        a->retain();
    }
}

void releaseAll(std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions) {
        a->release();
    }
    actions.clear();
}

} // namespace

// --- base -----------------------------------------------------------------------

void Action::startWithTarget(Node* target)
{
    _target = target;
    // stop leaves this field alone and clears only _target.
    _originalTarget = target;
}

// Clearing _target is also the signal by which a running container learns that it was stopped from
// inside a child's update.
void Action::stop()
{
    _target = nullptr;
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

// The frame time is ignored: one step completes an instant, whatever dt is.
void ActionInstant::step(float)
{
    update(1.0f);
}

void ActionInstant::update(float)
{
    // Set before execute, so whatever execute sets off already finds the action finished. The
    // progress value is ignored, so every call to update executes again; containers must make that
    // call once per run.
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

// Ten steps of 0.7f add up to about 6.9999999, just short of a 7 second duration, and still count
// as done. A zero duration is done before the first step.
bool ActionInterval::isDone() const
{
    return _elapsed + kTimeEpsilon >= _duration;
}

// Progress is exactly 1 once the end is reached, so the node lands on its end value, and a zero
// duration never becomes a divisor. With a duration of 2, an elapsed time of 0.5 gives 0.25. The
// elapsed time is not cut at the duration, because RepeatForever reads the excess.
void ActionInterval::step(float dt)
{
    _elapsed += dt;
    float t = 1.0f;
    if (_duration > 0.0f && !isDone()) {
        t = static_cast<float>(std::clamp(_elapsed / _duration, 0.0, 1.0));
    }
    update(t);
}

// --- instants -------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& function)
{
    return createAutoreleased<CallFunc>(function);
}

bool CallFunc::init(const std::function<void()>& function)
{
    _function = function;
    return true;
}

CallFunc* CallFunc::clone() const
{
    return create(_function);
}

void CallFunc::execute()
{
    if (_function) {
        // A copy: the function may stop this very action and drop the original.
        auto function = _function;
        function();
    }
}

Place* Place::create(const Vec2& position)
{
    return createAutoreleased<Place>(position);
}

bool Place::init(const Vec2& position)
{
    _position = position;
    return true;
}

Place* Place::clone() const
{
    return create(_position);
}

void Place::execute()
{
    if (_target) {
        _target->setPosition(_position);
    }
}

Show* Show::create()
{
    return createAutoreleased<Show>();
}
Show* Show::clone() const
{
    return create();
}

void Show::execute()
{
    if (_target) {
        _target->setVisible(true);
    }
}

Hide* Hide::create()
{
    return createAutoreleased<Hide>();
}
Hide* Hide::clone() const
{
    return create();
}

void Hide::execute()
{
    if (_target) {
        _target->setVisible(false);
    }
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    return createAutoreleased<RemoveSelf>(cleanup);
}

bool RemoveSelf::init(bool cleanup)
{
    _cleanup = cleanup;
    return true;
}

RemoveSelf* RemoveSelf::clone() const
{
    return create(_cleanup);
}

// Removal can end the very action that is running this one, which is why the containers check
// their target after a child's update.
void RemoveSelf::execute()
{
    if (_target) {
        _target->removeFromParentAndCleanup(_cleanup);
    }
}

// --- sequence -------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return createAutoreleased<Sequence>(actions);
}

// Records when each child begins: durations 0.5, 0 and 1 give starts 0, 0.5 and 0.5 and a total of
// 1.5. A null entry fails before anything is retained, so the destructor then has nothing to
// release.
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

// No child is started yet. Each starts when its turn comes, so that it reads the node as the
// children before it left it.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop()
{
    // Only the child in progress needs stopping: finished ones were stopped in update and later
    // ones have not begun.
    if (_current < _actions.size() && _currentStarted) {
        _actions[_current]->stop();
    }
    _currentStarted = false;
    ActionInterval::stop();
}

// Works through every child whose end has passed, so a long frame skips none. With durations 0.5,
// 0 and 1, a progress of 0.5 means 0.75 seconds: the first child is finished, the second runs, and
// the third gets (0.75 - 0.5) / 1 = 0.25.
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
        // A zero-length child ends here as soon as it is reached, since its start is the end just
        // passed; the division below is then not reached with a zero duration.
        if (now + kTimeEpsilon >= start + duration) {
            action->update(1.0f);
            // The child may have stopped this sequence (its node was cleaned up).
            if (_target != target) {
                return;
            }
            // Stopping comes after the final update because stop clears the child's target, which
            // that update needs.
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

// The spawn lasts as long as its longest child. As in Sequence, a null entry fails before anything
// is retained.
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

// All children start together, so they read the same initial state of the node, unlike the
// children of a Sequence.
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
        // _finished is empty until the first start, so the size check keeps a stop before that
        // from touching any child. Marking each child as finished prevents a second stop.
        if (i < _finished.size() && !_finished[i]) {
            _actions[i]->stop();
            _finished[i] = true;
        }
    }
    ActionInterval::stop();
}

// Each child runs on its own duration. For children of 1 and 2 seconds, a progress of 0.75 means
// 1.5 seconds: the first gets its final update and the second gets 0.75.
void Spawn::update(float t)
{
    Node* const target = _target;
    const double now = static_cast<double>(t) * _duration;
    for (size_t i = 0; i < _actions.size() && _target == target; ++i) {
        // Without this skip a finished child would be updated again on later frames, and an
        // instant would execute each time.
        if (_finished[i]) {
            continue;
        }
        FiniteTimeAction* action = _actions[i];
        const double duration = action->getDuration();
        if (now + kTimeEpsilon >= duration) {
            action->update(1.0f);
            // The spawn was stopped from within, and its stop has already stopped this child and
            // marked it; carrying on would stop it twice.
            if (_target != target) {
                return;
            }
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

// Zero rounds or a null action fail before the retain, leaving _inner for the destructor to check.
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
        // A zero-length inner action ends every round at once, so all remaining rounds run in one
        // update and the division below never sees zero.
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
        _inner->stop();
        _innerRunning = false;
        ++_completed;
        // The next round starts from the node as this round left it, so a repeated MoveBy keeps
        // travelling. After the last round nothing is started, and stop finds no running child.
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

// The inner action is stepped, not updated, so that it keeps its own elapsed time. At most one
// restart happens per call; an overflow longer than a round stays in the inner action's elapsed
// time and carries into later calls.
void RepeatForever::step(float dt)
{
    Node* const target = _target;
    _inner->step(dt);
    if (_target != target || !_inner->isDone()) {
        return;
    }
    // Carry the time past the end into the next round so long runs do not drift.
    const double overflow = std::max(0.0, _inner->getElapsed() - _inner->getDuration());
    // The overflow must be read before this restart, which sets the elapsed time back to zero. A 1
    // second round that reached 1.02 begins the next one at 0.02.
    _inner->stop();
    _inner->startWithTarget(target);
    _inner->step(static_cast<float>(overflow));
}

// --- timed changes ----------------------------------------------------------------

DelayTime* DelayTime::create(float duration)
{
    return createAutoreleased<DelayTime>(duration);
}
DelayTime* DelayTime::clone() const
{
    return create(_duration);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity)
{
    _toOpacity = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const
{
    return create(_duration, _toOpacity);
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _fromOpacity = target ? target->getOpacity() : 255;
}

// The clamp matters because an ease such as EaseBackOut passes progress above 1, and a float
// outside 0 to 255 must not be converted to uint8_t. The conversion drops the fraction: halfway
// from 0 to 255 is 127.5, set as 127.
void FadeTo::update(float t)
{
    if (!_target) {
        return;
    }
    const float value = _fromOpacity + (static_cast<float>(_toOpacity) - _fromOpacity) * t;
    _target->setOpacity(static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f)));
}

// Only the end value is fixed. The fade starts from the node's opacity at that moment, so a node
// at 128 goes from 128 to 255 and is not made transparent first.
FadeIn* FadeIn::create(float duration)
{
    auto* action = new FadeIn();
    action->init(duration, 255);
    return autoreleased(action);
}

FadeIn* FadeIn::clone() const
{
    return create(_duration);
}

FadeOut* FadeOut::create(float duration)
{
    auto* action = new FadeOut();
    action->init(duration, 0);
    return autoreleased(action);
}

FadeOut* FadeOut::clone() const
{
    return create(_duration);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta)
{
    return createAutoreleased<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta)
{
    _delta = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const
{
    return create(_duration, _delta);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both positions begin equal, so the first update sees no outside movement unless something
    // moves the node in between.
    _startPosition = _previousPosition = target ? target->getPosition() : Vec2::ZERO;
}

void MoveBy::update(float t)
{
    if (!_target) {
        return;
    }
    // Whatever moved the node since the last step (another move) is kept.
    const Vec2 current = _target->getPosition();
    // Moving the start by the outside change lets several moves add up. With start 0 and delta
    // 100, progress 0.5 sets 50; if something else then moves the node to 60, the start becomes 10
    // and progress 0.6 sets 70.
    _startPosition += current - _previousPosition;
    const Vec2 next = _startPosition + _delta * t;
    _target->setPosition(next);
    _previousPosition = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* action = new MoveTo();
    action->initTo(duration, position);
    return autoreleased(action);
}

bool MoveTo::initTo(float duration, const Vec2& position)
{
    _endPosition = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const
{
    // Copies the end position, not _delta, which depends on where the node stood when this action
    // started.
    return create(_duration, _endPosition);
}

// The delta is fixed once, after the base class has read the start position. The inherited update
// keeps outside movement, so a node pushed by 10 on the way finishes 10 past the end position.
void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    _delta = _endPosition - _startPosition;
}

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    return createAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY)
{
    _endScaleX = scaleX;
    _endScaleY = scaleY;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const
{
    return create(_duration, _endScaleX, _endScaleY);
}

// The change per axis is kept in fields so that ScaleBy can replace it and reuse update unchanged.
void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startScaleX = target ? target->getScaleX() : 1.0f;
    _startScaleY = target ? target->getScaleY() : 1.0f;
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
}

void ScaleTo::update(float t)
{
    if (_target) {
        _target->setScale(_startScaleX + _deltaX * t, _startScaleY + _deltaY * t);
    }
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    auto* action = new ScaleBy();
    action->init(duration, scaleX, scaleY);
    return autoreleased(action);
}

ScaleBy* ScaleBy::clone() const
{
    return create(_duration, _endScaleX, _endScaleY);
}

// The base call comes first because it reads the start scale; the deltas it computes are then
// replaced. A start of 2 with a factor of 1.5 gives a delta of 1 and ends at 3.
void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    // Here the "end" fields hold the factors.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
}

RotateTo* RotateTo::create(float duration, float degrees)
{
    return createAutoreleased<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees)
{
    _endAngle = degrees;
    return initWithDuration(duration);
}

RotateTo* RotateTo::clone() const
{
    return create(_duration, _endAngle);
}

// Whole turns are dropped from the start angle, so a node at 725 continues from 5. A difference
// beyond half a turn is shifted by one full turn: from 350 to 10 it is -340, which becomes 20, and
// the node ends at 370, the same heading as 10.
void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startAngle = target ? std::fmod(target->getRotation(), 360.0f) : 0.0f;
    _diff = _endAngle - _startAngle;
    if (_diff > 180.0f) {
        _diff -= 360.0f;
    }
    if (_diff < -180.0f) {
        _diff += 360.0f;
    }
}

void RotateTo::update(float t)
{
    if (_target) {
        _target->setRotation(_startAngle + _diff * t);
    }
}

RotateBy* RotateBy::create(float duration, float deltaDegrees)
{
    return createAutoreleased<RotateBy>(duration, deltaDegrees);
}

bool RotateBy::init(float duration, float deltaDegrees)
{
    _delta = deltaDegrees;
    return initWithDuration(duration);
}

RotateBy* RotateBy::clone() const
{
    return create(_duration, _delta);
}

// The start angle keeps its whole turns and the delta is not shortened, so a delta of 720 really
// turns twice.
void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startAngle = target ? target->getRotation() : 0.0f;
}

// The angle is set from the stored start, so a rotation made by other code during the action is
// overwritten, unlike in MoveBy.
void RotateBy::update(float t)
{
    if (_target) {
        _target->setRotation(_startAngle + _delta * t);
    }
}

SkewTo* SkewTo::create(float duration, float skewX, float skewY)
{
    return createAutoreleased<SkewTo>(duration, skewX, skewY);
}

bool SkewTo::init(float duration, float skewX, float skewY)
{
    _endX = skewX;
    _endY = skewY;
    return initWithDuration(duration);
}

SkewTo* SkewTo::clone() const
{
    return create(_duration, _endX, _endY);
}

// Only the start values are read here; update works out the difference from the end values each
// time.
void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target ? target->getSkewX() : 0.0f;
    _startY = target ? target->getSkewY() : 0.0f;
}

void SkewTo::update(float t)
{
    if (_target) {
        _target->setSkewX(_startX + (_endX - _startX) * t);
        _target->setSkewY(_startY + (_endY - _startY) * t);
    }
}

// --- eases ------------------------------------------------------------------------

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        return false;
    }
    _inner = action;
    _inner->retain();
    // Taking over the inner duration keeps both in step: the ease alone counts time, and the inner
    // action follows by progress.
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase()
{
    if (_inner) {
        _inner->release();
    }
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    _inner->stop();
    ActionInterval::stop();
}

// Bends the progress only. The inner action's step is never called from here, so its own elapsed
// time stays at zero.
void ActionEase::update(float t)
{
    _inner->update(ease(t));
}

namespace {

template <typename Ease, typename... Args> Ease* makeEase(ActionInterval* action, Args... args)
{
    auto* ease = new Ease(args...);
    if (!ease->initWithAction(action)) {
        // A rejected ease was never autoreleased, so its creating reference is given back
        // directly.
        ease->release();
        return nullptr;
    }
    return autoreleased(ease);
}

} // namespace

EaseBackOut* EaseBackOut::create(ActionInterval* action)
{
    return makeEase<EaseBackOut>(action);
}
EaseBackOut* EaseBackOut::clone() const
{
    return create(cloneOf(_inner));
}

// Shifting t to the range -1 to 0 makes the curve begin at 0 and end at 1, passing the end on the
// way: at 0.5 it is already about 1.088.
float EaseBackOut::ease(float t) const
{
    const float overshoot = 1.70158f;
    t -= 1.0f;
    return t * t * ((overshoot + 1.0f) * t + overshoot) + 1.0f;
}

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period)
{
    EaseElasticOut* ease = makeEase<EaseElasticOut>(action);
    if (ease) {
        // The period is a divisor in ease, so zero or a negative value is replaced by 0.3.
        ease->_period = period > 0.0f ? period : 0.3f;
    }
    return ease;
}

EaseElasticOut* EaseElasticOut::clone() const
{
    return create(cloneOf(_inner), _period);
}

float EaseElasticOut::ease(float t) const
{
    // The ends are returned as they are because the formula leaves a remainder at 1, where the
    // swing has shrunk only to 2^-10 of its size.
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    // A quarter-period shift puts the sine at -1 for t = 0, so the curve rises from 0.
    const float s = _period / 4.0f;
    return std::pow(2.0f, -10.0f * t) * std::sin((t - s) * 2.0f * kPi / _period) + 1.0f;
}

EaseExponentialIn* EaseExponentialIn::create(ActionInterval* action)
{
    return makeEase<EaseExponentialIn>(action);
}
EaseExponentialIn* EaseExponentialIn::clone() const
{
    return create(cloneOf(_inner));
}

float EaseExponentialIn::ease(float t) const
{
    // The power alone would give about 0.001 at t = 0, so the start is set to exactly 0. At 0.5
    // the result is 2^-5, about 0.031.
    return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
}

EaseIn* EaseIn::create(ActionInterval* action, float rate)
{
    EaseIn* ease = makeEase<EaseIn>(action);
    if (ease) {
        ease->_rate = rate;
    }
    return ease;
}

EaseIn* EaseIn::clone() const
{
    return create(cloneOf(_inner), _rate);
}

float EaseIn::ease(float t) const
{
    // A negative base with a fractional rate would give NaN, hence the lower limit. A rate of 2
    // turns 0.5 into 0.25, a slow start.
    return std::pow(std::max(t, 0.0f), _rate);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate)
{
    EaseOut* ease = makeEase<EaseOut>(action);
    if (ease) {
        ease->_rate = rate;
    }
    return ease;
}

EaseOut* EaseOut::clone() const
{
    return create(cloneOf(_inner), _rate);
}

float EaseOut::ease(float t) const
{
    // The inverse of EaseIn for the same positive rate: a rate of 2 turns 0.25 into 0.5, a fast
    // start that slows down.
    return std::pow(std::max(t, 0.0f), 1.0f / _rate);
}

} // namespace engine
