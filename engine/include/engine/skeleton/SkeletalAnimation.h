// A skeleton's animation (not to be confused with the sprite-frame Animation): a
// name, a duration and the timelines that key bone and slot properties over time.
// Animations are part of the shared skeleton data and never change after loading;
// applying one writes into one skeleton's pose.
//
// Values between keys are linear, stepped or follow a cubic Bezier curve per
// channel. Before its first key a timeline gives the setup value. Bone values are
// relative to the setup pose (rotation, translation and shear are added to it, scale
// multiplies it), as in the file format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Skeleton;
struct Attachment;
struct EventData;
struct SkeletonData;

// How one application of an animation blends into the pose. Every property a
// timeline writes gets the application's stamp, so later applications in the same
// frame know what was written before them: a property nothing has written yet this
// frame blends from its setup value, one written by a lower track or by an entry
// that is mixing out blends from what is there.
struct MixContext {
    float alpha = 1.0f;        // weight of the animation's values
    uint32_t stamp = 1;        // put on every property written by this application
    uint32_t frameStart = 1;   // stamps from this value on were written earlier in this frame
    uint32_t trackStart = 1;   // ... and from this value on, earlier on the same track
    bool applyDiscrete = true; // attachment and draw-order switches (off for entries mixing out)
    // Off when nothing mixes in this frame: every value is simply set, and no stamps are kept.
    bool blend = true;
};

class SkeletonTimeline {
public:
    virtual ~SkeletonTimeline() = default;
    virtual void apply(Skeleton& skeleton, float time, const MixContext& mix) const = 0;
    // Appends the pose properties this timeline writes (ids as SkeletonData::boneProperty gives them).
    virtual void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const = 0;
    // The time of the last key.
    virtual float getDuration() const = 0;
};

// Keys of one or more float channels with a curve from each key to the next.
// Bezier curves whose control points lie within the key's time span are tabulated
// when set, at even steps of time, so evaluating one costs no more than a straight
// line; a curve whose control points reach outside the span (time running back and
// forth along it) is solved exactly at each evaluation, taking the first point of
// the curve that reaches the time.
class CurveTimeline : public SkeletonTimeline {
public:
    static constexpr int kBezierSteps = 16;

    CurveTimeline(int frameCount, int channels);

    int getFrameCount() const { return _frameCount; }
    int getChannels() const { return _channels; }
    // Keys are set in time order; a time before the previous key's is moved up to it.
    void setFrame(int frame, float time, const float* values);
    float getTime(int frame) const { return _times[static_cast<size_t>(frame)]; }
    float getValue(int frame, int channel) const { return _values[index(frame, channel)]; }
    // The curve from `frame` to the next key, for every channel; linear unless set.
    void setStepped(int frame);
    // One channel's curve from `frame` to the next key (both keys set before);
    // control points in (time, value) units.
    void setBezier(int frame, int channel, float cx1, float cy1, float cx2, float cy2);
    float getDuration() const override;

    // The channel's value at `time`; the first key's value before the first key.
    float evaluate(int channel, float time) const;

protected:
    // Every channel's value at `time` into `out`; false (and `out` untouched) before the first key.
    bool sample(float time, float* out) const;

private:
    static constexpr int32_t kLinear = -1;
    static constexpr int32_t kStepped = -2;
    // At and below: an exact curve, its data at offset kExact - curve.
    static constexpr int32_t kExact = -3;
    static float exactBezier(const float* curve, float time);
    template <bool kWithExact> bool sampleCurves(float time, float* out) const;

    size_t index(int frame, int channel) const { return static_cast<size_t>(frame * _channels + channel); }

    int _frameCount;
    int _channels;
    std::vector<float> _times;
    std::vector<float> _inverseSpans; // per key, 1 / (next key's time - its time), 0 when they coincide
    std::vector<float> _values;       // per key, one value per channel
    std::vector<int32_t> _curves;     // per key and channel: kLinear, kStepped or an offset into _bezier
    std::vector<float> _bezier;       // kBezierSteps + 1 values per curve, at even steps of time
    bool _hasExact = false;           // some curve is solved exactly
};

class BoneTimeline : public CurveTimeline {
public:
    enum class Property {
        Rotate,
        Translate,
        TranslateX,
        TranslateY,
        Scale,
        ScaleX,
        ScaleY,
        Shear,
        ShearX,
        ShearY
    };
    static int channelCount(Property property);

    BoneTimeline(Property property, int bone, int frameCount);
    Property getProperty() const { return _property; }
    int getBone() const { return _bone; }

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;

private:
    Property _property;
    int _bone;
};

// Slot colours, 0..1 per channel. The two-colour kinds carry the light colour
// first, then the dark one (red, green, blue).
class SlotColorTimeline : public CurveTimeline {
public:
    enum class Kind { Rgba, Rgb, Alpha, Rgba2, Rgb2 };
    static int channelCount(Kind kind);

    SlotColorTimeline(Kind kind, int slot, int frameCount);
    Kind getKind() const { return _kind; }
    int getSlot() const { return _slot; }

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;

private:
    Kind _kind;
    int _slot;
};

// Which attachment a slot shows; an empty name shows none.
class AttachmentTimeline : public SkeletonTimeline {
public:
    AttachmentTimeline(int slot, std::vector<float> times, std::vector<std::string> names);
    int getSlot() const { return _slot; }
    const std::vector<float>& getTimes() const { return _times; }
    const std::vector<std::string>& getNames() const { return _names; }

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;
    float getDuration() const override { return _times.empty() ? 0.0f : _times.back(); }

private:
    int _slot;
    std::vector<float> _times;
    std::vector<std::string> _names;
};

// The order slots are drawn in; an empty order at a key means the setup order.
class DrawOrderTimeline : public SkeletonTimeline {
public:
    DrawOrderTimeline(std::vector<float> times, std::vector<std::vector<int>> orders);
    const std::vector<float>& getTimes() const { return _times; }
    const std::vector<std::vector<int>>& getOrders() const { return _orders; }

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;
    float getDuration() const override { return _times.empty() ? 0.0f : _times.back(); }

private:
    std::vector<float> _times;
    std::vector<std::vector<int>> _orders;
};

// A slot's mesh vertices: per key the whole deform (see Slot::deform), with one
// curve per key through a single channel whose value runs from the key's index to
// the next one's (its fraction is how far between the two keys' vertices).
class DeformTimeline : public CurveTimeline {
public:
    DeformTimeline(int slot, const Attachment* attachment, std::vector<float> times,
                   std::vector<std::vector<float>> vertices);
    int getSlot() const { return _slot; }
    const Attachment* getAttachment() const { return _attachment; }

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;

private:
    int _slot;
    const Attachment* _attachment; // not owned: in the skeleton data
    std::vector<std::vector<float>> _vertices;
};

// The four kinds of constraint, in the order a skeleton lists them when their orders tie.
enum class ConstraintKind { Ik, Transform, Path, Physics };

// Float values of a constraint (IK mix and softness, transform and path mixes,
// path position and spacing, physics settings): one channel per value, each
// written to SkeletonData's property of that constraint kind and channel.
class ConstraintTimeline : public CurveTimeline {
public:
    using Kind = ConstraintKind;
    // `channels` lists the constraint channels keyed, in key order. `constraint` -1
    // (physics only) keys every physics constraint.
    ConstraintTimeline(Kind kind, int constraint, std::vector<int> channels, int frameCount);
    // IK keys also switch bend direction, compress and stretch.
    void setIkSwitches(int frame, int bendDirection, bool compress, bool stretch);

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;

private:
    uint32_t property(const SkeletonData& data, int constraint, int channel) const;
    float* value(Skeleton& skeleton, int constraint, int channel, float* setup) const;

    Kind _kind;
    int _constraint;
    std::vector<int> _channelsKeyed;
    std::vector<int> _bend;
    std::vector<char> _compress;
    std::vector<char> _stretch;
};

// Physics resets: at each key the constraint (or every one, -1) starts again.
class PhysicsResetTimeline : public SkeletonTimeline {
public:
    PhysicsResetTimeline(int constraint, std::vector<float> times);
    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData&, std::vector<uint32_t>&) const override {}
    float getDuration() const override { return _times.empty() ? 0.0f : _times.back(); }
    // Whether a key lies in (from, to].
    bool keyedBetween(float from, float to) const;
    void resetIn(Skeleton& skeleton) const;

private:
    int _constraint;
    std::vector<float> _times;
};

// Which frame of a sequence attachment a slot shows.
class SequenceTimeline : public SkeletonTimeline {
public:
    enum class Mode { Hold, Once, Loop, Pingpong, OnceReverse, LoopReverse, PingpongReverse };
    struct Key {
        float time;
        Mode mode;
        int index;
        float delay;
    };
    SequenceTimeline(int slot, const Attachment* attachment, std::vector<Key> keys);
    // The frame shown `time` seconds in, for a sequence of `count` frames.
    static int frameAt(const Key& key, float time, int count);

    void apply(Skeleton& skeleton, float time, const MixContext& mix) const override;
    void addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const override;
    float getDuration() const override { return _keys.empty() ? 0.0f : _keys.back().time; }

private:
    int _slot;
    const Attachment* _attachment; // not owned
    std::vector<Key> _keys;
};

// One key of an event timeline: the event's data and this key's values.
struct SkeletonEvent {
    const EventData* data = nullptr; // not owned: in the skeleton data
    float time = 0.0f;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    float volume = 1.0f;
    float balance = 0.0f;
};

// Events keyed in time; they pose nothing. The animation state fires them.
class EventTimeline : public SkeletonTimeline {
public:
    explicit EventTimeline(std::vector<SkeletonEvent> events);
    const std::vector<SkeletonEvent>& getEvents() const { return _events; }
    void apply(Skeleton&, float, const MixContext&) const override {}
    void addProperties(const SkeletonData&, std::vector<uint32_t>&) const override {}
    float getDuration() const override { return _events.empty() ? 0.0f : _events.back().time; }

private:
    std::vector<SkeletonEvent> _events;
};

class SkeletalAnimation {
public:
    // `duration` is the time of the last key over every timeline kind in the file,
    // the kinds that are read but not applied included; never less than the last key here.
    SkeletalAnimation(std::string name, float duration,
                      std::vector<std::unique_ptr<SkeletonTimeline>> timelines, const SkeletonData& data);

    const std::string& getName() const { return _name; }
    float getDuration() const { return _duration; }
    const std::vector<std::unique_ptr<SkeletonTimeline>>& getTimelines() const { return _timelines; }
    // Every pose property some timeline writes, ascending, each once.
    const std::vector<uint32_t>& getProperties() const { return _properties; }

    // Poses the skeleton at `time` seconds into the animation (neither wrapped nor clamped here).
    void apply(Skeleton& skeleton, float time, const MixContext& mix) const;
    // Null when the animation keys no events.
    const EventTimeline* getEvents() const { return _events; }
    // Physics resets keyed in (from, to] of animation time, applied to the skeleton.
    void applyPhysicsResets(Skeleton& skeleton, float from, float to) const;
    bool hasPhysicsResets() const { return !_resets.empty(); }

private:
    std::string _name;
    float _duration;
    std::vector<std::unique_ptr<SkeletonTimeline>> _timelines;
    std::vector<uint32_t> _properties;
    const EventTimeline* _events = nullptr; // one of _timelines
    std::vector<const PhysicsResetTimeline*> _resets;
};

} // namespace engine
