/*
 * Turns each animation object of the document into timelines and stores them in _data.animations
 * together with a duration. readAnimation passes one list through the readers for bones, slots,
 * draw order, constraints, attachments and events, gathering what they could build. Names are
 * resolved against the bones, slots, skins and events already loaded; unknown ones are logged and
 * skipped, so the rest of the animation still loads. Curve timelines get their frames first and
 * the shapes between them second, through readCurveKeys and readCurve. The major version decides
 * how rotations and curves are read.
 */
#include "engine/skeleton/Skeleton.h"
#include "skeleton/SkeletonJsonReader.h"

#include <algorithm>
#include <iterator>

namespace engine {
namespace skeleton_json {

namespace {

// Deeper nesting than any export has is not walked.
constexpr int kMaxDepth = 32;

// The latest key time anywhere below `v`: arrays are key lists, objects group them.
float maxKeyTime(const Value& v, int depth)
{
    float latest = 0.0f;
    if (depth > kMaxDepth) {
        return latest;
    }
    if (v.IsArray()) {
        for (const Value& key : v.GetArray()) {
            latest = std::max(latest, getFloat(key, "time", 0.0f));
        }
    } else if (v.IsObject()) {
        // Groups are visited whether or not a reader turns them into a timeline, so a bone track
        // ending at 1.2 and an event at 1.5 give 1.5.
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            latest = std::max(latest, maxKeyTime(it->value, depth + 1));
        }
    }
    return latest;
}

} // namespace

// Expands each key to a full set of deformLength offsets, since a key may list only a run of them.
// Both the plain layout and the nested one of 4.x come through here.
void Reader::readDeformKeys(int slot, const Attachment& attachment, const Value& keys,
                            std::vector<std::unique_ptr<SkeletonTimeline>>& out)
{
    if (!keys.IsArray() || keys.Empty() || attachment.deformLength <= 0) {
        return;
    }
    const int length = attachment.deformLength;
    std::vector<float> times;
    std::vector<std::vector<float>> vertices;
    for (const Value& key : keys.GetArray()) {
        // Times never run backwards: each is raised to the one before, so 0.5 followed by 0.3 is
        // stored as 0.5 and 0.5.
        times.push_back(std::max(getFloat(key, "time", 0.0f), times.empty() ? 0.0f : times.back()));
        std::vector<float> offsets(static_cast<size_t>(length), 0.0f);
        const int start = getInt(key, "offset", 0);
        if (const Value* v = member(key, "vertices"); v && v->IsArray() && start >= 0) {
            // With length 8, "offset" 2 and "vertices" [1, 2], places 2 and 3 become 1 and 2 times
            // the scale and the rest stay 0. Numbers past the length are dropped, and a key
            // without "vertices" is all zeros.
            for (rapidjson::SizeType i = 0; i < v->Size() && start + static_cast<int>(i) < length; ++i) {
                offsets[static_cast<size_t>(start) + i] = toFloat(&(*v)[i], 0.0f) * _scale;
            }
        }
        vertices.push_back(std::move(offsets));
    }
    // The timeline receives the address of the attachment, so that has to stay in place for as
    // long as the timeline uses it.
    auto timeline =
        std::make_unique<DeformTimeline>(slot, &attachment, std::move(times), std::move(vertices));
    // The last key is left out because readCurve asks for the time of the frame after.
    for (rapidjson::SizeType i = 0; i + 1 < keys.Size(); ++i) {
        readCurve(*timeline, keys[i], static_cast<int>(i), 1.0f, true);
    }
    out.push_back(std::move(timeline));
}

// Attachments are looked up within the named skin, so equal names in two skins lead to separate
// timelines. The skins must have been read before this runs.
void Reader::readAttachmentTimelines(const Value& animation,
                                     std::vector<std::unique_ptr<SkeletonTimeline>>& out)
{
    // 3.x: "deform" (older "ffd") holds skin -> slot -> attachment -> keys; 4.x:
    // "attachments" holds skin -> slot -> attachment -> { "deform", "sequence" }.
    for (const char* group : {"deform", "ffd", "attachments"}) {
        const Value* skins = member(animation, group);
        if (!skins || !skins->IsObject()) {
            continue;
        }
        const bool nested = std::string(group) == "attachments";
        for (auto sk = skins->MemberBegin(); sk != skins->MemberEnd(); ++sk) {
            const int skinIndex = _data.findSkin(sk->name.GetString());
            if (skinIndex < 0 || !sk->value.IsObject()) {
                warn("timelines of the unknown skin", sk->name.GetString());
                continue;
            }
            const Skin& skin = _data.skins[static_cast<size_t>(skinIndex)];
            for (auto sl = sk->value.MemberBegin(); sl != sk->value.MemberEnd(); ++sl) {
                const int slot = _data.findSlot(sl->name.GetString());
                if (slot < 0 || !sl->value.IsObject()) {
                    warn("timelines of the unknown slot", sl->name.GetString());
                    continue;
                }
                for (auto at = sl->value.MemberBegin(); at != sl->value.MemberEnd(); ++at) {
                    const Attachment* attachment = skin.find(slot, at->name.GetString());
                    if (!attachment) {
                        warn("timelines of the unknown attachment", at->name.GetString());
                        continue;
                    }
                    if (!nested) {
                        readDeformKeys(slot, *attachment, at->value, out);
                        continue;
                    }
                    // No type check is needed here, as readDeformKeys ignores anything that is not
                    // a filled array. "sequence" is tested below since GetArray asserts on other
                    // types.
                    if (const Value* deform = member(at->value, "deform")) {
                        readDeformKeys(slot, *attachment, *deform, out);
                    }
                    const Value* sequence = member(at->value, "sequence");
                    if (!sequence || !sequence->IsArray() || sequence->Empty()) {
                        continue;
                    }
                    static const struct {
                        const char* name;
                        SequenceTimeline::Mode mode;
                    } kModes[] = {
                        {"hold", SequenceTimeline::Mode::Hold},
                        {"once", SequenceTimeline::Mode::Once},
                        {"loop", SequenceTimeline::Mode::Loop},
                        {"pingpong", SequenceTimeline::Mode::Pingpong},
                        {"onceReverse", SequenceTimeline::Mode::OnceReverse},
                        {"loopReverse", SequenceTimeline::Mode::LoopReverse},
                        {"pingpongReverse", SequenceTimeline::Mode::PingpongReverse},
                    };
                    std::vector<SequenceTimeline::Key> keys;
                    for (const Value& key : sequence->GetArray()) {
                        SequenceTimeline::Key k{};
                        k.time =
                            std::max(getFloat(key, "time", 0.0f), keys.empty() ? 0.0f : keys.back().time);
                        const std::string mode = getString(key, "mode", "hold");
                        // Set before the search, so an unknown mode name acts as "hold".
                        k.mode = SequenceTimeline::Mode::Hold;
                        for (const auto& m : kModes) {
                            if (mode == m.name) {
                                k.mode = m.mode;
                            }
                        }
                        k.index = std::max(getInt(key, "index", 0), 0);
                        k.delay = getFloat(key, "delay", 0.0f);
                        keys.push_back(k);
                    }
                    out.push_back(std::make_unique<SequenceTimeline>(slot, attachment, std::move(keys)));
                }
            }
        }
    }
}

// The caller must pass an array, because GetArray asserts otherwise. Null comes back when every
// key names an unknown event, and then no timeline is added.
std::unique_ptr<SkeletonTimeline> Reader::readEventKeys(const Value& keys)
{
    std::vector<SkeletonEvent> events;
    for (const Value& key : keys.GetArray()) {
        const int index = _data.findEvent(getString(key, "name"));
        if (index < 0) {
            warn("an event key of the unknown event", getString(key, "name"));
            continue;
        }
        const EventData& data = _data.events[static_cast<size_t>(index)];
        SkeletonEvent e;
        // Points into _data.events, which must not grow or be reordered afterwards; Reader::read
        // completes the events before any animation.
        e.data = &data;
        e.time = std::max(getFloat(key, "time", 0.0f), events.empty() ? 0.0f : events.back().time);
        // Fields the key omits come from the event's definition: with "int" 5 there and none here,
        // the key carries 5.
        e.intValue = getInt(key, "int", data.intValue);
        e.floatValue = getFloat(key, "float", data.floatValue);
        e.stringValue = getString(key, "string", data.stringValue);
        e.volume = getFloat(key, "volume", data.volume);
        e.balance = getFloat(key, "balance", data.balance);
        events.push_back(std::move(e));
    }
    if (events.empty()) {
        return nullptr;
    }
    return std::make_unique<EventTimeline>(std::move(events));
}

void Reader::readAnimation(const std::string& name, const Value& v)
{
    // The first animation of a name wins; a second one is logged and dropped.
    if (!v.IsObject() || _data.findAnimation(name)) {
        warn("animation", name);
        return;
    }
    std::vector<std::unique_ptr<SkeletonTimeline>> timelines;
    if (const Value* bones = member(v, "bones")) {
        readBoneTimelines(*bones, timelines);
    }
    if (const Value* slots = member(v, "slots")) {
        readSlotTimelines(*slots, timelines);
    }
    const Value* drawOrder = member(v, "drawOrder");
    if (!drawOrder) {
        drawOrder = member(v, "draworder");
    }
    if (drawOrder && drawOrder->IsArray() && !drawOrder->Empty()) {
        if (auto timeline = readDrawOrder(name, *drawOrder)) {
            timelines.push_back(std::move(timeline));
        }
    }
    readConstraintTimelines(v, timelines);
    readAttachmentTimelines(v, timelines);
    if (const Value* events = member(v, "events"); events && events->IsArray() && !events->Empty()) {
        if (auto timeline = readEventKeys(*events)) {
            timelines.push_back(std::move(timeline));
        }
    }
    // The duration is taken from the raw JSON, not from the timelines built, so keys that were
    // skipped still lengthen the animation.
    _data.animations.emplace_back(name, maxKeyTime(v, 0), std::move(timelines), _data);
}

void Reader::readBoneTimelines(const Value& bones, std::vector<std::unique_ptr<SkeletonTimeline>>& out)
{
    using P = BoneTimeline::Property;
    static const struct {
        const char* name;
        P property;
        float fallback; // a key's value when it does not give one
        bool scaled;    // a length, multiplied by the load scale
    } kKinds[] = {
        {"rotate", P::Rotate, 0.0f, false},        {"translate", P::Translate, 0.0f, true},
        {"translatex", P::TranslateX, 0.0f, true}, {"translatey", P::TranslateY, 0.0f, true},
        {"scale", P::Scale, 1.0f, false},          {"scalex", P::ScaleX, 1.0f, false},
        {"scaley", P::ScaleY, 1.0f, false},        {"shear", P::Shear, 0.0f, false},
        {"shearx", P::ShearX, 0.0f, false},        {"sheary", P::ShearY, 0.0f, false},
    };
    if (!bones.IsObject()) {
        return;
    }
    for (auto b = bones.MemberBegin(); b != bones.MemberEnd(); ++b) {
        const int bone = _data.findBone(b->name.GetString());
        if (bone < 0 || !b->value.IsObject()) {
            warn("timelines of the unknown bone", b->name.GetString());
            continue;
        }
        for (auto t = b->value.MemberBegin(); t != b->value.MemberEnd(); ++t) {
            const std::string timelineName = t->name.GetString();
            const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                            [&](const auto& k) { return timelineName == k.name; });
            if (kind == std::end(kKinds) || !t->value.IsArray() || t->value.Empty()) {
                continue; // other kinds (4.2 "inherit") only count towards the duration
            }
            auto timeline =
                std::make_unique<BoneTimeline>(kind->property, bone, static_cast<int>(t->value.Size()));
            const float unit = kind->scaled ? _scale : 1.0f;
            const float fallback = kind->fallback;
            if (timeline->getChannels() == 2) {
                readCurveKeys(
                    *timeline, t->value,
                    [&](const Value& key, float* values) {
                        values[0] = getFloat(key, "x", fallback) * unit;
                        values[1] = getFloat(key, "y", fallback) * unit;
                    },
                    unit, false);
            } else {
                // Before 4.x rotation keys are unrolled the short way; 4.x angles are taken as
                // written. The version test matters because a 4.x turn from 0 to 360 has to remain
                // a full turn.
                const bool rotate = kind->property == P::Rotate;
                readCurveKeys(
                    *timeline, t->value,
                    [&](const Value& key, float* values) {
                        // A key may carry "angle" (3.x) or "value" (4.x). "value" wins when
                        // present; with neither, the kind's fallback is used. At scale 0.5 a
                        // "translatex" value of 10 becomes 5.
                        const float angle = getFloat(key, "angle", fallback);
                        values[0] = getFloat(key, "value", angle) * unit;
                    },
                    unit, rotate && _data.majorVersion < 4);
            }
            out.push_back(std::move(timeline));
        }
    }
}

void Reader::readSlotTimelines(const Value& slots, std::vector<std::unique_ptr<SkeletonTimeline>>& out)
{
    using K = SlotColorTimeline::Kind;
    static const struct {
        const char* name;
        K kind;
    } kColorKinds[] = {
        {"color", K::Rgba},     {"rgba", K::Rgba},   {"rgb", K::Rgb},   {"alpha", K::Alpha},
        {"twoColor", K::Rgba2}, {"rgba2", K::Rgba2}, {"rgb2", K::Rgb2},
    };
    if (!slots.IsObject()) {
        return;
    }
    for (auto s = slots.MemberBegin(); s != slots.MemberEnd(); ++s) {
        const int slot = _data.findSlot(s->name.GetString());
        if (slot < 0 || !s->value.IsObject()) {
            warn("timelines of the unknown slot", s->name.GetString());
            continue;
        }
        for (auto t = s->value.MemberBegin(); t != s->value.MemberEnd(); ++t) {
            const std::string timelineName = t->name.GetString();
            const Value& keys = t->value;
            if (!keys.IsArray() || keys.Empty()) {
                continue;
            }
            if (timelineName == "attachment") {
                std::vector<float> times;
                std::vector<std::string> names;
                for (const Value& key : keys.GetArray()) {
                    times.push_back(
                        std::max(getFloat(key, "time", 0.0f), times.empty() ? 0.0f : times.back()));
                    // A key whose "name" is null or absent stores an empty string, which keeps
                    // names and times the same length.
                    names.push_back(getString(key, "name"));
                }
                out.push_back(std::make_unique<AttachmentTimeline>(slot, std::move(times), std::move(names)));
                continue;
            }
            const auto* kind = std::find_if(std::begin(kColorKinds), std::end(kColorKinds),
                                            [&](const auto& k) { return timelineName == k.name; });
            if (kind == std::end(kColorKinds)) {
                continue; // 4.1 "sequence" and others only count towards the duration
            }
            auto timeline =
                std::make_unique<SlotColorTimeline>(kind->kind, slot, static_cast<int>(keys.Size()));
            const K k = kind->kind;
            readCurveKeys(
                *timeline, keys,
                [&](const Value& key, float* values) {
                    const SkeletonColor white;
                    const SkeletonColor black{0.0f, 0.0f, 0.0f, 1.0f};
                    if (k == K::Alpha) {
                        values[0] = getFloat(key, "value", 1.0f);
                        return;
                    }
                    const bool twoColor = k == K::Rgba2 || k == K::Rgb2;
                    const SkeletonColor light = readColor(key, twoColor ? "light" : "color", white);
                    values[0] = light.r;
                    values[1] = light.g;
                    values[2] = light.b;
                    // The channels are packed without gaps: Rgba is r, g, b, a; Rgba2 adds the
                    // dark r, g, b at 4 to 6, and Rgb2, having no alpha, puts them at 3 to 5.
                    int next = 3;
                    if (k == K::Rgba || k == K::Rgba2) {
                        values[next++] = light.a;
                    }
                    if (twoColor) {
                        const SkeletonColor dark = readColor(key, "dark", black);
                        values[next] = dark.r;
                        values[next + 1] = dark.g;
                        values[next + 2] = dark.b;
                    }
                },
                1.0f, false);
            out.push_back(std::move(timeline));
        }
    }
}

std::unique_ptr<SkeletonTimeline> Reader::readDrawOrder(const std::string& animation, const Value& keys)
{
    const int slotCount = static_cast<int>(_data.slots.size());
    std::vector<float> times;
    std::vector<std::vector<int>> orders;
    for (const Value& key : keys.GetArray()) {
        times.push_back(std::max(getFloat(key, "time", 0.0f), times.empty() ? 0.0f : times.back()));
        // One entry is added per key straight away, so `orders` stays in step with `times` even
        // when the key is then abandoned.
        orders.emplace_back();
        const Value* offsets = member(key, "offsets");
        if (!offsets || !offsets->IsArray() || offsets->Empty()) {
            continue; // the setup order
        }
        // Each listed slot moves by its offset from its setup place; the others keep
        // their relative order in the places left.
        std::vector<int> order(static_cast<size_t>(slotCount), -1);
        // Take four slots with slot 0 moved by 2. order[2] becomes 0, and slots 1, 2 and 3 go to
        // `unchanged`. Filling the gaps from the back gives [1, 2, 0, 3], where each entry is the
        // setup index of the slot at that place.
        std::vector<int> unchanged;
        int original = 0;
        bool valid = true;
        for (const Value& o : offsets->GetArray()) {
            const int slot = _data.findSlot(getString(o, "slot"));
            const int target = slot + getInt(o, "offset", 0);
            // `original` runs upward, so the listed slots must come in setup order; a slot named
            // twice or out of order, or an unknown one at -1, fails the first test. The others
            // refuse places outside the list or already taken.
            if (slot < original || target < 0 || target >= slotCount ||
                order[static_cast<size_t>(target)] >= 0) {
                valid = false;
                break;
            }
            while (original < slot) {
                unchanged.push_back(original++);
            }
            order[static_cast<size_t>(target)] = original++;
        }
        if (!valid) {
            // The key keeps its time and an empty order, the same as a key without offsets.
            warn("an impossible draw-order key of animation", animation);
            continue;
        }
        while (original < slotCount) {
            unchanged.push_back(original++);
        }
        // Each slot is either placed or in `unchanged`, so there are exactly as many free places
        // as waiting slots and back() never meets an empty vector. Going backwards lets pop_back
        // keep their relative order.
        for (int i = slotCount - 1; i >= 0; --i) {
            if (order[static_cast<size_t>(i)] < 0) {
                order[static_cast<size_t>(i)] = unchanged.back();
                unchanged.pop_back();
            }
        }
        orders.back() = std::move(order);
    }
    return std::make_unique<DrawOrderTimeline>(std::move(times), std::move(orders));
}

// Works in two passes, because readCurve needs the time and values of the next frame as well as
// its own. `values` has to deliver numbers already multiplied by `unit`.
void Reader::readCurveKeys(CurveTimeline& timeline, const Value& keys,
                           const std::function<void(const Value& key, float* values)>& values, float unit,
                           bool shortestTurns)
{
    // The callback may write at most eight channels; the slot colours need up to seven. The buffer
    // is reused, so a channel left unwritten keeps the value of the key before.
    float v[8] = {};
    float previous = 0.0f;
    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
        values(keys[i], v);
        // 3.x turns the short way between keys; unrolling the angles keeps that.
        if (shortestTurns && i > 0) {
            // After 170, a key of -170 is 20 further on the short way and is stored as 190; the
            // next key is then measured from 190.
            v[0] = previous + shortestAngle(previous, v[0]);
        }
        previous = v[0];
        timeline.setFrame(static_cast<int>(i), getFloat(keys[i], "time", 0.0f), v);
    }
    for (rapidjson::SizeType i = 0; i + 1 < keys.Size(); ++i) {
        readCurve(timeline, keys[i], static_cast<int>(i), unit);
    }
}

// Shapes the stretch from `frame` to the next one, so `frame` must not be the last. Without a
// "curve" field, or with one of an unknown form, the timeline is left as it was.
void Reader::readCurve(CurveTimeline& timeline, const Value& key, int frame, float unit, bool fraction)
{
    const Value* curve = member(key, "curve");
    if (!curve) {
        return;
    }
    if (curve->IsString()) {
        if (std::string(curve->GetString()) == "stepped") {
            timeline.setStepped(frame);
        }
        return;
    }
    const int channels = timeline.getChannels();
    const float t0 = timeline.getTime(frame);
    const float t1 = timeline.getTime(frame + 1);
    // 3.x curves are fractions of the stretch, shared by every channel.
    auto setNormalized = [&](float cx1, float cy1, float cx2, float cy2) {
        // With times 1 and 3, values 10 and 20 and a first handle of (0.25, 0.5), the handle lands
        // at time 1.5 and value 15. No unit is applied because the frame values already contain
        // it.
        for (int c = 0; c < channels; ++c) {
            const float v0 = timeline.getValue(frame, c);
            const float v1 = timeline.getValue(frame + 1, c);
            timeline.setBezier(frame, c, t0 + cx1 * (t1 - t0), v0 + cy1 * (v1 - v0), t0 + cx2 * (t1 - t0),
                               v0 + cy2 * (v1 - v0));
        }
    };
    if (curve->IsNumber()) { // 3.8: "curve" is cx1, then "c2", "c3", "c4"
        setNormalized(toFloat(curve, 0.0f), getFloat(key, "c2", 0.0f), getFloat(key, "c3", 1.0f),
                      getFloat(key, "c4", 1.0f));
        return;
    }
    if (!curve->IsArray()) {
        return;
    }
    // Only the values are shifted by the key index: at frame 2 a fraction of 0.25 becomes 2.25,
    // while times are used as given.
    if (_data.majorVersion >= 4 && fraction && curve->Size() >= 4) {
        const float base = static_cast<float>(frame);
        timeline.setBezier(frame, 0, arrayFloat(*curve, 0, t0), base + arrayFloat(*curve, 1, 0.0f),
                           arrayFloat(*curve, 2, t1), base + arrayFloat(*curve, 3, 1.0f));
    } else if (_data.majorVersion >= 4) { // four numbers per channel, in time and value units
        // A translate curve with 8 numbers covers both channels; with 4 only the first gets
        // handles, and fewer than 4 set none.
        const int given = static_cast<int>(curve->Size() / 4);
        for (int c = 0; c < std::min(channels, given); ++c) {
            const auto at = static_cast<rapidjson::SizeType>(c * 4);
            const float v0 = timeline.getValue(frame, c);
            const float v1 = timeline.getValue(frame + 1, c);
            // Constraint timelines may mix units between channels, so their table takes precedence
            // over the single `unit`.
            const float u = _channelUnits ? _channelUnits[c] : unit;
            // The fallback is divided by u since the result is multiplied by it again, which puts
            // a missing handle value back on the key's own. u must not be zero; readSkeletonData
            // makes sure of that for the load scale. At scale 0.5 a handle value of 40 becomes 20.
            timeline.setBezier(frame, c, arrayFloat(*curve, at, t0), arrayFloat(*curve, at + 1, v0 / u) * u,
                               arrayFloat(*curve, at + 2, t1), arrayFloat(*curve, at + 3, v1 / u) * u);
        }
    } else if (curve->Size() >= 4) {
        setNormalized(arrayFloat(*curve, 0, 0.0f), arrayFloat(*curve, 1, 0.0f), arrayFloat(*curve, 2, 1.0f),
                      arrayFloat(*curve, 3, 1.0f));
    }
}

} // namespace skeleton_json
} // namespace engine
