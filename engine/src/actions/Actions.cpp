/*
 * Holds the basic actions that change a node or call a function. Instant ones do their work once
 * in execute. Timed ones store their goal in init, read the node's present values in
 * startWithTarget and set a value between the two in update(t), so update depends on a start
 * having come before it. Clones are built from the stored goal and duration, not from progress,
 * and can be started on another node. A null target is tolerated: start falls back to default
 * values and update or execute does nothing.
 */
#include "engine/actions/Actions.h"

#include "actions/ActionSupport.h"
#include "engine/base/FrameTime.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

using namespace action_support;

// --- instants -------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& function)
{
    return createAutoreleased<CallFunc>(function);
}

// An empty function is accepted; execute then does nothing.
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

void RemoveSelf::execute()
{
    if (_target) {
        // Nothing in this action is read after the call, because removing the node with cleanup
        // can stop the action itself.
        _target->removeFromParentAndCleanup(_cleanup);
    }
}

// --- timed changes ----------------------------------------------------------------

DelayTime* DelayTime::create(float duration)
{
    // Has no goal besides its length. Inside a Sequence it pushes back the start of the children
    // after it by that length.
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
    // Read at start rather than in init, so the fade begins from whatever opacity the node has
    // when its turn comes.
    _fromOpacity = target ? target->getOpacity() : 255;
}

void FadeTo::update(float t)
{
    if (!_target) {
        return;
    }
    // From 200 to 100 at t = 0.25 this gives 200 - 100 * 0.25 = 175. The clamp below keeps the
    // conversion to uint8_t in range even if t leaves 0 to 1.
    const float value = _fromOpacity + (static_cast<float>(_toOpacity) - _fromOpacity) * t;
    _target->setOpacity(static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f)));
}

// A fade to 255. It calls init itself because the opacity is fixed here and not a parameter of
// create.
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

// The counterpart of FadeIn: the same steps with a fixed goal of 0.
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
    // moved the node after the start.
    _startPosition = _previousPosition = target ? target->getPosition() : Vec2::ZERO;
}

void MoveBy::update(float t)
{
    if (!_target) {
        return;
    }
    // Whatever moved the node since the last step (another move) is kept.
    const Vec2 current = _target->getPosition();
    // Shifts the start by the outside movement, so two moves on one node add up. With delta (100,
    // 0), the node is at (25, 0) at t = 0.25; if something lifts it to (25, 10), the start becomes
    // (0, 10) and t = 0.5 gives (50, 10).
    _startPosition += current - _previousPosition;
    const Vec2 next = _startPosition + _delta * t;
    _target->setPosition(next);
    // Must be the position just set, or the next update would take this action's own step for
    // outside movement.
    _previousPosition = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* action = new MoveTo();
    action->initTo(duration, position);
    return autoreleased(action);
}

// Stores only the end position; the delta that MoveBy::update needs depends on where the node is
// at start.
bool MoveTo::initTo(float duration, const Vec2& position)
{
    _endPosition = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const
{
    return create(_duration, _endPosition);
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    // Needs the start position that the base call has just read. The delta stays fixed afterwards,
    // so outside movement during the action shifts the final position by the same amount. Clones
    // use _endPosition, which is left untouched.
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

// Takes the start scale and the differences once, so update sets the scale from these alone and
// overwrites changes made by others meanwhile.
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

// Replaces the differences computed by the base, which treated the factors as final scales. From
// scale 2 with factor 1.5 the difference becomes 2 * 1.5 - 2 = 1, ending at 3. The factors
// themselves stay unchanged, so clones are right and each restart multiplies the scale reached so
// far.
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

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Drops whole turns but keeps the sign, leaving a value between -360 and 360.
    _startAngle = target ? std::fmod(target->getRotation(), 360.0f) : 0.0f;
    _diff = _endAngle - _startAngle;
    // Goes the short way round by correcting the difference by one turn. From 350 to 10 the
    // difference is -340, which becomes 20, so the node turns from 350 to 370 instead of back
    // through 180.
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

// Neither the start angle nor the delta is reduced to one turn, so a delta of 720 spins the node
// twice.
void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startAngle = target ? target->getRotation() : 0.0f;
}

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

// Only the start values are kept; update works out the differences itself. Unlike RotateTo, the
// angles are not wrapped to find a shorter way.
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
} // namespace engine
