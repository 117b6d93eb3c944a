// Actions: timed changes of a node, run by the action manager (`node->runAction`).
// Every action is reference counted; `create` returns it autoreleased. An action is
// started on one target at a time; `clone` gives a fresh copy for another. Interval
// actions are driven by `update(t)` with t the progress from 0 to 1 (eases may
// overshoot), so they compose inside sequences, spawns, repeats and eases.
#pragma once

#include "engine/base/Types.h"
#include "engine/scene/Action.h"

#include <functional>
#include <vector>

namespace engine {

// --- instants -----------------------------------------------------------------

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& function);
    // The narrowed return type lets a caller copy a CallFunc and keep using it as one without a
    // cast. The actions below follow the same pattern, so a new subclass needs its own clone() or
    // its copies would be of the parent type.
    CallFunc* clone() const override;
    bool init(const std::function<void()>& function);

protected:
    // An instant has no progress to follow, so its whole effect goes here. The other instants
    // below differ from this one mainly in this override and in the value they store for it.
    void execute() override;
    std::function<void()> _function;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    Place* clone() const override;
    bool init(const Vec2& position);

protected:
    void execute() override;
    Vec2 _position;
};

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override;
    // There is nothing to store, so initialisation cannot fail.
    bool init() { return true; }

protected:
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override;
    bool init() { return true; }

protected:
    void execute() override;
};

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    RemoveSelf* clone() const override;
    bool init(bool cleanup);

protected:
    void execute() override;
    bool _cleanup = true;
};

// --- composition --------------------------------------------------------------

class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // Collects the arguments into a vector and hands it to the overload above. Each argument must
    // be a typed pointer that converts to FiniteTimeAction*, so a list ended with a bare nullptr
    // does not compile: Rest cannot be deduced from it.
    template <typename... Rest> static Sequence* create(FiniteTimeAction* first, Rest*... rest)
    {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    // The vector frees only its array of pointers, so the references held on the children have to
    // be given back here.
    ~Sequence() override;
    Sequence* clone() const override;
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    std::vector<FiniteTimeAction*> _actions; // retained
    std::vector<double> _starts;
    size_t _current = 0;
    // Needed beside _current because 0 is already a valid index: the index alone cannot tell a
    // first child that is running from one that has yet to be started.
    bool _currentStarted = false;
};

class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... Rest> static Spawn* create(FiniteTimeAction* first, Rest*... rest)
    {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Spawn() override;
    Spawn* clone() const override;
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    std::vector<FiniteTimeAction*> _actions; // retained
    // Children may differ in length, so a short one can end while the others still run. A flag for
    // each child keeps one that has ended from being driven or stopped again.
    std::vector<bool> _finished;
};

class Repeat : public ActionInterval {
public:
    // The count is unsigned, so -1 wraps to a huge number instead of meaning endless; use
    // RepeatForever for that.
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    Repeat* clone() const override;
    bool init(FiniteTimeAction* action, unsigned int times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    FiniteTimeAction* _inner = nullptr; // retained
    unsigned int _times = 1;
    // Progress covers all the rounds together. With _times at 4, t = 0.625 lies 2.5 rounds in: two
    // are complete and the third is half done.
    unsigned int _completed = 0;
    bool _innerRunning = false;
};

// Derives from Action directly because it has no finite duration. For that reason it cannot be
// placed in a Sequence, Spawn, Repeat or ease, whose parameters ask for finite or interval
// actions.
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    RepeatForever* clone() const override;
    bool init(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    // Never reports an end, so it runs until something stops it.
    bool isDone() const override { return false; }
    void step(float dt) override;
    // Endless time has no progress from 0 to 1, so the work is done in step(dt) and this stays
    // empty.
    void update(float) override {}

protected:
    ActionInterval* _inner = nullptr; // retained
};

// --- timed changes ------------------------------------------------------------

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    bool init(float duration) { return initWithDuration(duration); }
    // Leaves the target alone; the delay comes entirely from the duration given to the base class.
    void update(float) override {}
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    // Opacity runs from 0 to 255. A larger integer wraps on conversion to uint8_t, so 300 would
    // arrive as 44.
    bool init(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t _toOpacity = 255;
    // Belongs to the run, not to the setup: create() is given no node, so the starting opacity is
    // known only once there is a target.
    uint8_t _fromOpacity = 255;
};

// Adds no update() or startWithTarget(), so the fade itself runs through FadeTo.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

// Moves by a delta; several moves on one node add up.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    bool init(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _delta;
    Vec2 _startPosition;
    // Where the previous update left the node. A difference from its present position is movement
    // made by something else, which must be kept for moves to add up. If this move left x at 50
    // and another pushed it to 60, those 10 belong in the base position.
    Vec2 _previousPosition;
};

// Reuses MoveBy's update(), which works from a delta, so the end point has to be turned into one
// at start. For an end of (100, 0) and a node at (30, 0) the delta is (70, 0).
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    // Named apart from the inherited init(), which has the same parameters but reads the vector as
    // a delta.
    bool initTo(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;

protected:
    Vec2 _endPosition;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    bool init(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _endScaleX = 1, _endScaleY = 1;
    float _startScaleX = 1, _startScaleY = 1;
    float _deltaX = 0, _deltaY = 0;
};

// The given values are factors on the scale found at start, hence the separate startWithTarget().
// A node at scale 2 with factor 1.5 ends at 3, a change of 1.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;
};

// Turns to an angle the short way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    bool init(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // _diff is the signed turn after shortening: from 350 to 10 degrees it is 20, not -340.
    float _endAngle = 0, _startAngle = 0, _diff = 0;
};

// Use this for full spins. RotateTo cannot make one, as the short way from 0 to 360 is no turn at
// all.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    RotateBy* clone() const override;
    bool init(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _delta = 0, _startAngle = 0;
};

class SkewTo : public ActionInterval {
public:
    static SkewTo* create(float duration, float skewX, float skewY);
    SkewTo* clone() const override;
    bool init(float duration, float skewX, float skewY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _endX = 0, _endY = 0, _startX = 0, _startY = 0;
};

// --- eases --------------------------------------------------------------------

// Runs an inner interval action with its progress reshaped by a curve.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    bool initWithAction(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // The ease keeps its reference; a caller that needs the inner action for longer must retain
    // it.
    ActionInterval* getInnerAction() const { return _inner; }

protected:
    // The one piece a concrete ease must supply. The result may pass 1, and an inner move of 100
    // given 1.1 then stands at 110 for that moment.
    virtual float ease(float t) const = 0;
    ActionInterval* _inner = nullptr; // retained
};

class EaseBackOut : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* action);
    EaseBackOut* clone() const override;

protected:
    float ease(float t) const override;
};

class EaseElasticOut : public ActionEase {
public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);
    EaseElasticOut* clone() const override;

protected:
    float ease(float t) const override;
    // In units of progress, not seconds, since ease() sees only t: 0.3 on a 2 s action spans 0.6
    // s.
    float _period = 0.3f;
};

class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* action);
    EaseExponentialIn* clone() const override;

protected:
    float ease(float t) const override;
};

// Power curves: EaseIn accelerates (t^rate), EaseOut decelerates.
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    EaseIn* clone() const override;

protected:
    float ease(float t) const override;
    // The exponent: with rate 2, half the time gives 0.25 of the change, and rate 1 leaves
    // progress linear.
    float _rate = 2.0f;
};

// Derives from EaseIn to share the stored rate and replaces only the curve.
class EaseOut : public EaseIn {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    EaseOut* clone() const override;

protected:
    float ease(float t) const override;
};

} // namespace engine
