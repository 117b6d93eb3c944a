/*
 * Reshapes the timing of another interval action without changing its length. The wrapper takes
 * over the inner action's duration, passes start and stop on to it, and feeds it ease(t) in place
 * of t. Each subclass supplies a curve, and the ones with a parameter set it right after the
 * shared creation helper succeeds.
 */
#include "engine/actions/Actions.h"

#include "actions/ActionSupport.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

using namespace action_support;

namespace {

constexpr float kPi = 3.14159265358979f;

} // namespace

// --- eases ------------------------------------------------------------------------

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        return false;
    }
    _inner = action;
    _inner->retain();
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

void ActionEase::update(float t)
{
    // The inner action is driven by update alone, not by its own step, so its progress comes
    // entirely from the curve.
    _inner->update(ease(t));
}

namespace {

template <typename Ease, typename... Args> Ease* makeEase(ActionInterval* action, Args... args)
{
    auto* ease = new Ease(args...);
    // A null inner action makes this fail; the new object is then released here and callers get
    // null, which they check before setting parameters.
    if (!ease->initWithAction(action)) {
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

float EaseBackOut::ease(float t) const
{
    const float overshoot = 1.70158f;
    t -= 1.0f;
    // With t shifted to -1..0, the start gives -2.70158 + 1.70158 + 1 = 0 and the end gives 1. In
    // between it passes the goal: halfway the result is about 1.088.
    return t * t * ((overshoot + 1.0f) * t + overshoot) + 1.0f;
}

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period)
{
    EaseElasticOut* ease = makeEase<EaseElasticOut>(action);
    if (ease) {
        // ease() divides by the period, so zero or less is replaced by 0.3.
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
    // The ends are returned as they are because the formula misses them slightly: at t = 1 with
    // period 0.3 it gives about 1.0005.
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    // A quarter period of shift makes the sine -1 at t = 0, so the curve begins at 0.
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
    // The formula alone would give about 0.001 at t = 0, hence the separate case. Halfway the
    // result is 2^-5, about 0.031.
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
    // A negative base with a fractional exponent gives NaN, so t is held at zero or above. Rate 2
    // turns 0.5 into 0.25.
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
    // The reciprocal exponent mirrors EaseIn: rate 2 turns 0.25 into 0.5, a fast start and slow
    // finish.
    return std::pow(std::max(t, 0.0f), 1.0f / _rate);
}
} // namespace engine
