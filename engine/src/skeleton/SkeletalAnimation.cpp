/*
 * Turns keyed animation data into pose values on a Skeleton. Curve timelines are filled key by key
 * with setFrame, then given curve shapes, and sample reads their channels at a given time. The
 * bone and slot colour timelines combine those samples with the setup pose under a MixContext,
 * while the attachment and draw order timelines take the last key reached. SkeletalAnimation owns
 * the timelines, gathers the properties they report once at construction, and applies them in list
 * order. Property stamps kept in the skeleton carry state from one application to the next.
 */
#include "engine/skeleton/SkeletalAnimation.h"

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "skeleton/TimelineMixing.h"

#include <algorithm>

namespace engine {

using namespace timeline_mixing;

// --- CurveTimeline ---------------------------------------------------------------

CurveTimeline::CurveTimeline(int frameCount, int channels)
    : _frameCount(std::max(frameCount, 0)), _channels(std::max(channels, 1)),
      _times(static_cast<size_t>(_frameCount), 0.0f), _inverseSpans(static_cast<size_t>(_frameCount), 0.0f),
      _values(static_cast<size_t>(_frameCount * _channels), 0.0f),
      _curves(static_cast<size_t>(_frameCount * _channels), kLinear)
{
}

// Keys must be set in rising frame order, because each one reads the time of the key before it. A
// time earlier than that key is raised to it: after a key at 0.5, a key given 0.3 is stored at
// 0.5. The walk in sampleCurves relies on times that never fall. `values` must hold one float for
// each channel.
void CurveTimeline::setFrame(int frame, float time, const float* values)
{
    if (frame < 0 || frame >= _frameCount) {
        return;
    }
    if (frame > 0) {
        time = std::max(time, getTime(frame - 1));
    }
    _times[static_cast<size_t>(frame)] = time;
    if (frame > 0) {
        const float span = time - getTime(frame - 1);
        // The inverse belongs to the span that ends here, so it is stored under the previous
        // frame, and sampling then multiplies instead of dividing. Keys at 1.0 and 3.0 store 0.5.
        // Two keys at the same time store 0, which avoids a division by zero.
        _inverseSpans[static_cast<size_t>(frame) - 1] = span > 0.0f ? 1.0f / span : 0.0f;
    }
    for (int c = 0; c < _channels; ++c) {
        _values[index(frame, c)] = values[c];
    }
}

// Makes each channel hold this key's value until the next key. The curve code belongs to the span
// after the key, so it has no effect on the last key, where sampling copies the values directly.
void CurveTimeline::setStepped(int frame)
{
    if (frame < 0 || frame >= _frameCount) {
        return;
    }
    for (int c = 0; c < _channels; ++c) {
        _curves[index(frame, c)] = kStepped;
    }
}

namespace {

// One coordinate of a cubic Bezier at parameter `s` from 0 to 1. Callers use it once for time and
// once for value, since the curve parameter is not itself a time.
float cubic(float p0, float p1, float p2, float p3, float s)
{
    const float u = 1.0f - s;
    return u * u * u * p0 + 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s * p3;
}

// Exact curves keep their 8 control values and, at even steps of the curve's
// parameter, the latest time reached so far (never falling): the first step at or
// past a time brackets where the curve first reaches it.
constexpr int kExactSteps = 16;
constexpr int kExactSize = 8 + kExactSteps + 1;

} // namespace

float CurveTimeline::exactBezier(const float* curve, float time)
{
    // The layout is four time controls, four value controls, then the running maximum of time at
    // each of the 17 step borders.
    const float* reach = curve + 8;
    int k = 0;
    // Finds the step in which the curve first reaches `time`. Stopping at k = 3, for example,
    // brackets the parameter between 3/16 and 4/16.
    while (k < kExactSteps && reach[k + 1] < time) {
        ++k;
    }
    float low = static_cast<float>(k) / kExactSteps;
    float high = static_cast<float>(k + 1) / kExactSteps;
    if (k >= kExactSteps) {
        // No step reaches `time`, so the curve ends at the value of the next key.
        return curve[7];
    }
    // The envelope is reached first inside this step; halve down to well below 1e-5 of it.
    for (int i = 0; i < 20; ++i) {
        const float mid = (low + high) * 0.5f;
        float latest = reach[k];
        // Along one step the time is a cubic piece: the running maximum's first
        // crossing is the curve's own first crossing.
        latest = std::max(latest, cubic(curve[0], curve[1], curve[2], curve[3], mid));
        (latest < time ? low : high) = mid;
    }
    return cubic(curve[4], curve[5], curve[6], curve[7], (low + high) * 0.5f);
}

// Shapes one channel between `frame` and the next key; the handles are given in absolute time and
// value. Both keys must already be set, because their times and values are copied into the stored
// curve here, and a later setFrame would not update it. The last frame is refused because no span
// follows it.
void CurveTimeline::setBezier(int frame, int channel, float cx1, float cy1, float cx2, float cy2)
{
    if (frame < 0 || frame + 1 >= _frameCount || channel < 0 || channel >= _channels) {
        return;
    }
    const float t0 = getTime(frame);
    const float t1 = getTime(frame + 1);
    const float v0 = getValue(frame, channel);
    const float v1 = getValue(frame + 1, channel);
    // With a time handle outside the span, the curve can run backwards in time, so one time may
    // match several parameters. The halving used for the table below needs time that never falls,
    // hence the separate exact form.
    if (cx1 < t0 || cx1 > t1 || cx2 < t0 || cx2 > t1) {
        _hasExact = true;
        // The offset into _bezier is packed into the curve code: an offset of 25 is stored as
        // kExact - 25, and sampling subtracts the code from kExact to get 25 back. It must be
        // taken before the insert, while the size is still the start of this curve.
        _curves[index(frame, channel)] = kExact - static_cast<int32_t>(_bezier.size());
        const float control[8] = {t0, cx1, cx2, t1, v0, cy1, cy2, v1};
        _bezier.insert(_bezier.end(), control, control + 8);
        float latest = t0;
        for (int k = 0; k <= kExactSteps; ++k) {
            latest = std::max(latest, cubic(t0, cx1, cx2, t1, static_cast<float>(k) / kExactSteps));
            _bezier.push_back(latest);
        }
        static_assert(kExactSize == 8 + kExactSteps + 1, "exact curve layout");
        return;
    }
    _curves[index(frame, channel)] = static_cast<int32_t>(_bezier.size());
    // Builds a table of values at even steps of time. For each entry, halving finds the parameter
    // at which the curve has that time, then the value is evaluated there, so sampling needs only
    // a lookup and a linear blend.
    for (int k = 0; k <= kBezierSteps; ++k) {
        const float time = t0 + (t1 - t0) * static_cast<float>(k) / kBezierSteps;
        float low = 0.0f;
        float high = 1.0f;
        for (int i = 0; i < 32; ++i) {
            const float mid = (low + high) * 0.5f;
            (cubic(t0, cx1, cx2, t1, mid) < time ? low : high) = mid;
        }
        _bezier.push_back(cubic(v0, cy1, cy2, v1, (low + high) * 0.5f));
    }
    // Halving only comes close to the ends of the curve. Writing the key values themselves keeps
    // the pose from jumping slightly where one span meets the next.
    _bezier[static_cast<size_t>(_curves[index(frame, channel)])] = v0;
    _bezier.back() = v1;
}

// The last key is also the latest, since setFrame never lets times fall.
float CurveTimeline::getDuration() const
{
    return _frameCount > 0 ? _times.back() : 0.0f;
}

// Before the first key this gives the first key's value, whereas sample reports false and leaves
// the choice to its caller. A timeline without keys or an unknown channel gives 0. It allocates a
// buffer on each call, which sample does not.
float CurveTimeline::evaluate(int channel, float time) const
{
    if (_frameCount == 0 || channel < 0 || channel >= _channels) {
        return 0.0f;
    }
    std::vector<float> values(static_cast<size_t>(_channels));
    return sample(time, values.data()) ? values[static_cast<size_t>(channel)] : getValue(0, channel);
}

template <bool kWithExact> bool CurveTimeline::sampleCurves(float time, float* out) const
{
    const float* times = _times.data();
    // Returning false leaves `out` untouched, so callers must supply their own values, usually
    // those of the setup pose.
    if (_frameCount == 0 || time < times[0]) {
        return false;
    }
    const int last = _frameCount - 1;
    // From the last key on, its values are held. Returning here also guarantees that a next key
    // exists for the code below, which reads `frame + 1`.
    if (time >= times[last]) {
        const float* values = &_values[index(last, 0)];
        for (int c = 0; c < _channels; ++c) {
            out[c] = values[c];
        }
        return true;
    }
    // Timelines have a handful of keys: a short walk beats a search. It stops
    // before the last key, which lies after `time`.
    int frame = 0;
    if (_frameCount <= 8) {
        // With several keys at the same time, the walk moves on to the last of them, so that key
        // wins.
        while (times[frame + 1] <= time) {
            ++frame;
        }
    } else {
        frame = lastAtOrBefore(_times, time);
    }
    const float* values = &_values[index(frame, 0)];
    const float inverseSpan = _inverseSpans[static_cast<size_t>(frame)];
    // For keys at 1.0 and 3.0 and a time of 2.0, this is (2.0 - 1.0) * 0.5 = 0.5.
    const float fraction = inverseSpan > 0.0f ? (time - times[frame]) * inverseSpan : 1.0f;
    const int32_t* curves = &_curves[index(frame, 0)];
    for (int c = 0; c < _channels; ++c) {
        const int32_t curve = curves[c];
        if (curve == kLinear) {
            // Values are stored key after key, so the same channel of the next key lies
            // `_channels` floats further on.
            out[c] = values[c] + (values[c + _channels] - values[c]) * fraction;
        } else if (curve == kStepped) {
            out[c] = values[c];
        } else if (kWithExact && curve <= kExact) {
            out[c] = exactBezier(&_bezier[static_cast<size_t>(kExact - curve)], time);
        } else {
            const float* table = &_bezier[static_cast<size_t>(curve)];
            const float step = std::min(fraction, 1.0f) * kBezierSteps;
            // The cap keeps `k + 1` inside the table when the fraction reaches 1: the last pair of
            // entries is then used with a weight of 1.
            const int k = std::min(static_cast<int>(step), kBezierSteps - 1);
            out[c] = table[k] + (table[k + 1] - table[k]) * (step - static_cast<float>(k));
        }
    }
    return true;
}

// The result tells whether a key has been reached, and `out` needs room for every channel.
// setBezier raises _hasExact when it stores an exact curve, and that flag picks the loop able to
// decode one.
bool CurveTimeline::sample(float time, float* out) const
{
    // Keys with curves solved exactly are rare: the common loop is kept free of them.
    return _hasExact ? sampleCurves<true>(time, out) : sampleCurves<false>(time, out);
}

// --- BoneTimeline ----------------------------------------------------------------

int BoneTimeline::channelCount(Property property)
{
    // These counts must agree with those in layoutOf: apply reads as many samples as the layout
    // names, from a buffer of two floats.
    switch (property) {
    case Property::Translate:
    case Property::Scale:
    case Property::Shear:
        return 2;
    default:
        return 1;
    }
}

BoneTimeline::BoneTimeline(Property property, int bone, int frameCount)
    : CurveTimeline(frameCount, channelCount(property)), _property(property), _bone(bone)
{
}

namespace {

// The pose channels each bone timeline kind sets, and whether its values multiply
// the setup value (scale) or add to it (the others).
struct BoneLayout {
    // Single-channel kinds repeat their channel in the second place, and this count keeps loops
    // from visiting it twice.
    int count;
    SkeletonData::BoneChannel channels[2];
    bool factor;
};

const BoneLayout& layoutOf(BoneTimeline::Property property)
{
    // Rows are picked by the numeric value of the property, so their order must follow the
    // Property enum.
    static const BoneLayout kLayouts[] = {
        {1, {SkeletonData::kRotate, SkeletonData::kRotate}, false}, // Rotate
        {2, {SkeletonData::kX, SkeletonData::kY}, false},           // Translate
        {1, {SkeletonData::kX, SkeletonData::kX}, false},           // TranslateX
        {1, {SkeletonData::kY, SkeletonData::kY}, false},           // TranslateY
        {2, {SkeletonData::kScaleX, SkeletonData::kScaleY}, true},  // Scale
        {1, {SkeletonData::kScaleX, SkeletonData::kScaleX}, true},  // ScaleX
        {1, {SkeletonData::kScaleY, SkeletonData::kScaleY}, true},  // ScaleY
        {2, {SkeletonData::kShearX, SkeletonData::kShearY}, false}, // Shear
        {1, {SkeletonData::kShearX, SkeletonData::kShearX}, false}, // ShearX
        {1, {SkeletonData::kShearY, SkeletonData::kShearY}, false}, // ShearY
    };
    return kLayouts[static_cast<int>(property)];
}

// The pose and setup fields by channel, in SkeletonData::BoneChannel order.
float Bone::*const kPoseFields[] = {&Bone::rotation, &Bone::x,      &Bone::y,     &Bone::scaleX,
                                    &Bone::scaleY,   &Bone::shearX, &Bone::shearY};
// One channel number indexes both this table and kPoseFields, so a change to the channel order
// must be made in both.
const float BoneData::*const kSetupFields[] = {&BoneData::rotation, &BoneData::x,      &BoneData::y,
                                               &BoneData::scaleX,   &BoneData::scaleY, &BoneData::shearX,
                                               &BoneData::shearY};

} // namespace

// Keys are relative to the setup pose. The target is computed from setup and sample, never from
// the current pose, so applying the same time again without blending gives the same result.
void BoneTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    Bone& bone = skeleton.getBones()[static_cast<size_t>(_bone)];
    const BoneData& setup = *bone.data;
    const BoneLayout& layout = layoutOf(_property);
    float v[2];
    if (!sample(time, v)) {
        // Before the first key: nil offsets and unit factors, the setup pose.
        v[0] = v[1] = layout.factor ? 1.0f : 0.0f;
    }
    if (!mix.blend) {
        // Nothing mixes: the values are simply set (the common case, kept short).
        switch (_property) {
        case Property::Rotate:
            bone.rotation = setup.rotation + v[0];
            return;
        case Property::Translate:
            bone.x = setup.x + v[0];
            bone.y = setup.y + v[1];
            return;
        case Property::Scale:
            bone.scaleX = setup.scaleX * v[0];
            bone.scaleY = setup.scaleY * v[1];
            return;
        // Shear and the single-axis kinds leave the switch and are set by the loop below.
        default:
            break;
        }
    }
    for (int i = 0; i < layout.count; ++i) {
        const SkeletonData::BoneChannel channel = layout.channels[i];
        float& value = bone.*kPoseFields[channel];
        const float setupValue = setup.*kSetupFields[channel];
        // A setup scale of 2 with a key of 1.5 gives 3, while a setup rotation of 30 with a key of
        // 15 gives 45.
        const float target = layout.factor ? setupValue * v[i] : setupValue + v[i];
        if (!mix.blend) {
            value = target;
            continue;
        }
        const uint32_t property = skeleton.getData().boneProperty(_bone, channel);
        // Rotation goes through the angle mix, since angles that differ by full turns describe the
        // same direction. The other channels are plain numbers.
        value = channel == SkeletonData::kRotate
                    ? mixAngle(skeleton, property, value, setupValue, target, mix)
                    : mixFloat(skeleton, property, value, setupValue, target, mix);
    }
}

// Reports the same channels that apply writes, so both read them from layoutOf.
void BoneTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    const BoneLayout& layout = layoutOf(_property);
    for (int i = 0; i < layout.count; ++i) {
        out.push_back(data.boneProperty(_bone, layout.channels[i]));
    }
}

// --- SlotColorTimeline -----------------------------------------------------------

namespace {

// Where each kind keeps its light channels (red, green, blue, alpha; -1 when not
// keyed) and the first of its dark ones (-1 when none).
struct ColorLayout {
    int light[4];
    int dark;
};

// The numbers are positions in the sampled values. Rgb2, for example, has light colours at 0 to 2,
// no alpha, and dark colours at 3 to 5.
ColorLayout colorLayoutOf(SlotColorTimeline::Kind kind)
{
    switch (kind) {
    case SlotColorTimeline::Kind::Rgba:
        return {{0, 1, 2, 3}, -1};
    case SlotColorTimeline::Kind::Rgb:
        return {{0, 1, 2, -1}, -1};
    case SlotColorTimeline::Kind::Alpha:
        return {{-1, -1, -1, 0}, -1};
    case SlotColorTimeline::Kind::Rgba2:
        return {{0, 1, 2, 3}, 4};
    case SlotColorTimeline::Kind::Rgb2:
        return {{0, 1, 2, -1}, 3};
    }
    return {{-1, -1, -1, -1}, -1};
}

} // namespace

// Each count must cover the highest position in colorLayoutOf: Rgba2 needs 4 light and 3 dark
// values, hence 7, which is also the size of the buffer in apply.
int SlotColorTimeline::channelCount(Kind kind)
{
    switch (kind) {
    case Kind::Rgba:
        return 4;
    case Kind::Rgb:
        return 3;
    case Kind::Alpha:
        return 1;
    case Kind::Rgba2:
        return 7;
    case Kind::Rgb2:
        return 6;
    }
    return 1;
}

SlotColorTimeline::SlotColorTimeline(Kind kind, int slot, int frameCount)
    : CurveTimeline(frameCount, channelCount(kind)), _kind(kind), _slot(slot)
{
}

void SlotColorTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    Slot& slot = skeleton.getSlots()[static_cast<size_t>(_slot)];
    const SlotData& setup = *slot.data;
    const SkeletonData& data = skeleton.getData();
    float v[7];
    const bool keyed = sample(time, v);
    const ColorLayout layout = colorLayoutOf(_kind);
    float* light[4] = {&slot.color.r, &slot.color.g, &slot.color.b, &slot.color.a};
    const float setupLight[4] = {setup.color.r, setup.color.g, setup.color.b, setup.color.a};
    for (int i = 0; i < 4; ++i) {
        if (layout.light[i] < 0) {
            continue;
        }
        // Colour keys hold whole values that replace the setup colour, unlike bone keys, which are
        // offsets or factors.
        const float target = keyed ? v[layout.light[i]] : setupLight[i];
        // Relies on the four light channels following kRed one after another in SlotChannel, in
        // the order red, green, blue, alpha.
        const auto channel = static_cast<SkeletonData::SlotChannel>(SkeletonData::kRed + i);
        *light[i] =
            mixFloat(skeleton, data.slotProperty(_slot, channel), *light[i], setupLight[i], target, mix);
    }
    if (layout.dark >= 0) {
        float* dark[3] = {&slot.darkColor.r, &slot.darkColor.g, &slot.darkColor.b};
        const float setupDark[3] = {setup.darkColor.r, setup.darkColor.g, setup.darkColor.b};
        for (int i = 0; i < 3; ++i) {
            const float target = keyed ? v[layout.dark + i] : setupDark[i];
            *dark[i] += (target - *dark[i]) * std::min(mix.alpha, 1.0f);
        }
    }
}

void SlotColorTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    const ColorLayout layout = colorLayoutOf(_kind);
    for (int i = 0; i < 4; ++i) {
        if (layout.light[i] >= 0) {
            out.push_back(
                data.slotProperty(_slot, static_cast<SkeletonData::SlotChannel>(SkeletonData::kRed + i)));
        }
    }
}

// --- AttachmentTimeline ----------------------------------------------------------

AttachmentTimeline::AttachmentTimeline(int slot, std::vector<float> times, std::vector<std::string> names)
    : _slot(slot), _times(std::move(times)), _names(std::move(names))
{
    // Keeps one name for each time. Missing names become empty, which apply treats as a key that
    // shows no attachment.
    _names.resize(_times.size());
}

void AttachmentTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    // The stamp is written before the early return, so the property counts as touched even when
    // the context skips discrete changes.
    if (mix.blend) {
        skeleton.propertyStamps()[skeleton.getData().slotProperty(_slot, SkeletonData::kAttachment)] =
            mix.stamp;
    }
    if (!mix.applyDiscrete) {
        return;
    }
    Slot& slot = skeleton.getSlots()[static_cast<size_t>(_slot)];
    const int frame = lastAtOrBefore(_times, time);
    // Before the first key the setup attachment applies, and its name may be empty just like a
    // keyed one.
    const std::string& name = frame < 0 ? slot.data->attachmentName : _names[static_cast<size_t>(frame)];
    if (name.empty()) {
        slot.attachment = nullptr;
    } else if (!slot.attachment || slot.attachment->name != name) {
        // The lookup by name runs only when the slot shows nothing or something with another name.
        slot.attachment = skeleton.getAttachment(_slot, name);
    }
}

void AttachmentTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    out.push_back(data.slotProperty(_slot, SkeletonData::kAttachment));
}

// --- DrawOrderTimeline -----------------------------------------------------------

DrawOrderTimeline::DrawOrderTimeline(std::vector<float> times, std::vector<std::vector<int>> orders)
    : _times(std::move(times)), _orders(std::move(orders))
{
    // A time without an order gets an empty one, which apply turns into the setup order.
    _orders.resize(_times.size());
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    if (mix.blend) {
        skeleton.propertyStamps()[skeleton.getData().drawOrderProperty()] = mix.stamp;
    }
    if (!mix.applyDiscrete) {
        return;
    }
    std::vector<int>& drawOrder = skeleton.getDrawOrder();
    const int frame = lastAtOrBefore(_times, time);
    const std::vector<int>* order = frame < 0 ? nullptr : &_orders[static_cast<size_t>(frame)];
    // The setup order is slot 0, 1, 2 and so on. It is used before the first key and for a key
    // whose length differs from the current list, so the copy below always fits.
    if (!order || order->size() != drawOrder.size()) {
        for (size_t i = 0; i < drawOrder.size(); ++i) {
            drawOrder[i] = static_cast<int>(i);
        }
        return;
    }
    std::copy(order->begin(), order->end(), drawOrder.begin());
}

void DrawOrderTimeline::addProperties(const SkeletonData& data, std::vector<uint32_t>& out) const
{
    out.push_back(data.drawOrderProperty());
}

// --- EventTimeline ---------------------------------------------------------------

EventTimeline::EventTimeline(std::vector<SkeletonEvent> events) : _events(std::move(events)) {}

// --- SkeletalAnimation -----------------------------------------------------------

SkeletalAnimation::SkeletalAnimation(std::string name, float duration,
                                     std::vector<std::unique_ptr<SkeletonTimeline>> timelines,
                                     const SkeletonData& data)
    : _name(std::move(name)), _duration(std::max(duration, 0.0f)), _timelines(std::move(timelines))
{
    for (const auto& timeline : _timelines) {
        // The given duration is a lower bound: 1.0 with a timeline ending at 1.5 becomes 1.5.
        _duration = std::max(_duration, timeline->getDuration());
        timeline->addProperties(data, _properties);
        // These plain pointers stay valid because _timelines owns the objects. Reset timelines are
        // all collected, but of several event timelines only the last is kept.
        if (const auto* events = dynamic_cast<const EventTimeline*>(timeline.get())) {
            _events = events;
        } else if (const auto* resets = dynamic_cast<const PhysicsResetTimeline*>(timeline.get())) {
            _resets.push_back(resets);
        }
    }
    // Different timelines can name the same property, such as Translate and TranslateX for x.
    // Sorting first puts equal entries side by side, which std::unique needs to remove them.
    std::sort(_properties.begin(), _properties.end());
    _properties.erase(std::unique(_properties.begin(), _properties.end()), _properties.end());
}

// Takes the stretch of time just played rather than a single time, because a reset is a moment
// that is passed and not a value that can be sampled.
void SkeletalAnimation::applyPhysicsResets(Skeleton& skeleton, float from, float to) const
{
    for (const PhysicsResetTimeline* resets : _resets) {
        if (resets->keyedBetween(from, to)) {
            resets->resetIn(skeleton);
        }
    }
}

void SkeletalAnimation::apply(Skeleton& skeleton, float time, const MixContext& mix) const
{
    // List order matters: a later timeline sees what earlier ones wrote, and without blending it
    // wins on a shared property.
    for (const auto& timeline : _timelines) {
        timeline->apply(skeleton, time, mix);
    }
}

} // namespace engine
