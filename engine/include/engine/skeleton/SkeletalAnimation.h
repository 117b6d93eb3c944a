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
// Bezier curves are tabulated when set, at even steps of time, so evaluating one
// costs no more than a straight line.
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

    size_t index(int frame, int channel) const { return static_cast<size_t>(frame * _channels + channel); }

    int _frameCount;
    int _channels;
    std::vector<float> _times;
    std::vector<float> _inverseSpans; // per key, 1 / (next key's time - its time), 0 when they coincide
    std::vector<float> _values;       // per key, one value per channel
    std::vector<int32_t> _curves;     // per key and channel: kLinear, kStepped or an offset into _bezier
    std::vector<float> _bezier;       // kBezierSteps + 1 values per curve, at even steps of time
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

private:
    std::string _name;
    float _duration;
    std::vector<std::unique_ptr<SkeletonTimeline>> _timelines;
    std::vector<uint32_t> _properties;
};

} // namespace engine
