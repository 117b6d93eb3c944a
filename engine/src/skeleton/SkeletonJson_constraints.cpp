// The constraints of a skeleton file (IK, transform, path and physics), the bone
// and constraint lists of skins, and the constraints' timelines in animations.
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/Log.h"
#include "skeleton/SkeletonJsonReader.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace engine {
namespace skeleton_json {

namespace {

// Bone names into indices; false when one is unknown.
bool boneList(const SkeletonData& data, const Value* names, std::vector<int>& out)
{
    // All or nothing: one unknown or non-string entry fails the list, and so does an empty list.
    // On false out may be partly filled, so callers must drop the constraint it belongs to.
    if (!names || !names->IsArray()) {
        return false;
    }
    for (const Value& n : names->GetArray()) {
        const int bone = n.IsString() ? data.findBone(n.GetString()) : -1;
        if (bone < 0) {
            return false;
        }
        out.push_back(bone);
    }
    return !out.empty();
}

// Unlike boneList this skips names it cannot find, without a warning, and a missing list leaves
// out as it was. A skin thus keeps the entries that do resolve.
template <typename T> void nameList(const std::vector<T>& all, const Value* names, std::vector<int>& out)
{
    if (!names || !names->IsArray()) {
        return;
    }
    for (const Value& n : names->GetArray()) {
        const int index = n.IsString() ? SkeletonData::findNamed(all, n.GetString()) : -1;
        if (index >= 0) {
            out.push_back(index);
        }
    }
}

} // namespace

// Bones and slots must be in _data before this runs, and it must run before readSkinLists and
// readConstraintTimelines, which look constraints up by name. A constraint that fails its checks
// is left out of its list and takes no index, so skins skip its name and its timelines are
// reported as unknown.
void Reader::readConstraints(const Value& root)
{
    if (const Value* list = member(root, "ik"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            IkConstraintData ik;
            ik.name = getString(c, "name");
            ik.order = getInt(c, "order", 0);
            ik.skinRequired = getBool(c, "skin", false);
            ik.target = _data.findBone(getString(c, "target"));
            // An IK constraint takes one or two bones: boneList refuses an empty list and the size
            // test a third bone.
            if (!boneList(_data, member(c, "bones"), ik.bones) || ik.bones.size() > 2 || ik.target < 0) {
                warn("IK constraint", ik.name);
                continue;
            }
            ik.mix = getFloat(c, "mix", 1.0f);
            // Softness is a distance and takes the skeleton's scale; mix is a share and does not.
            ik.softness = getFloat(c, "softness", 0.0f) * _scale;
            ik.bendDirection = getBool(c, "bendPositive", true) ? 1 : -1;
            ik.compress = getBool(c, "compress", false);
            ik.stretch = getBool(c, "stretch", false);
            ik.uniform = getBool(c, "uniform", false);
            _data.ikConstraints.push_back(std::move(ik));
        }
    }
    if (const Value* list = member(root, "transform"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            TransformConstraintData t;
            t.name = getString(c, "name");
            t.order = getInt(c, "order", 0);
            t.skinRequired = getBool(c, "skin", false);
            t.target = _data.findBone(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), t.bones) || t.target < 0) {
                warn("transform constraint", t.name);
                continue;
            }
            t.local = getBool(c, "local", false);
            t.relative = getBool(c, "relative", false);
            t.offsetRotation = getFloat(c, "rotation", 0.0f);
            t.offsetX = getFloat(c, "x", 0.0f) * _scale;
            t.offsetY = getFloat(c, "y", 0.0f) * _scale;
            // Of the offsets only x and y are lengths and take _scale; those for rotation, scale
            // and shear stay as read.
            t.offsetScaleX = getFloat(c, "scaleX", 0.0f);
            t.offsetScaleY = getFloat(c, "scaleY", 0.0f);
            t.offsetShearY = getFloat(c, "shearY", 0.0f);
            // The mix keys are tried under their newer name, then the older one, then default to
            // 1. The y mixes fall back on the x result, so a file with only translateMix 0.5 gets
            // 0.5 on both axes.
            t.mixRotate = getFloat(c, "mixRotate", getFloat(c, "rotateMix", 1.0f));
            t.mixX = getFloat(c, "mixX", getFloat(c, "translateMix", 1.0f));
            t.mixY = getFloat(c, "mixY", t.mixX);
            t.mixScaleX = getFloat(c, "mixScaleX", getFloat(c, "scaleMix", 1.0f));
            t.mixScaleY = getFloat(c, "mixScaleY", t.mixScaleX);
            t.mixShearY = getFloat(c, "mixShearY", getFloat(c, "shearMix", 1.0f));
            _data.transformConstraints.push_back(std::move(t));
        }
    }
    if (const Value* list = member(root, "path"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            PathConstraintData p;
            p.name = getString(c, "name");
            p.order = getInt(c, "order", 0);
            p.skinRequired = getBool(c, "skin", false);
            // The target is a slot rather than a bone, because paths are attachments and those
            // belong to slots.
            p.target = _data.findSlot(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), p.bones) || p.target < 0) {
                warn("path constraint", p.name);
                continue;
            }
            const std::string position = getString(c, "positionMode", "percent");
            const std::string spacing = getString(c, "spacingMode", "length");
            const std::string rotate = getString(c, "rotateMode", "tangent");
            // An unknown mode word is no error: it ends up as Percent, Length or Tangent, the same
            // as a missing one.
            p.positionMode = position == "fixed" ? PathPositionMode::Fixed : PathPositionMode::Percent;
            p.spacingMode = spacing == "fixed"          ? PathSpacingMode::Fixed
                            : spacing == "percent"      ? PathSpacingMode::Percent
                            : spacing == "proportional" ? PathSpacingMode::Proportional
                                                        : PathSpacingMode::Length;
            p.rotateMode = rotate == "chain"        ? PathRotateMode::Chain
                           : rotate == "chainScale" ? PathRotateMode::ChainScale
                                                    : PathRotateMode::Tangent;
            p.offsetRotation = getFloat(c, "rotation", 0.0f);
            // Only a Fixed position is a distance. At scale 0.5 a fixed position of 100 becomes
            // 50, while a percent position of 0.25 stays 0.25.
            p.position =
                getFloat(c, "position", 0.0f) * (p.positionMode == PathPositionMode::Fixed ? _scale : 1.0f);
            // Length and Fixed spacing take the scale, Percent and Proportional do not.
            // readConstraintTimelines repeats this rule for spacing keys, and the two must match
            // or animated values would differ in size from the setup value.
            const bool lengthSpacing =
                p.spacingMode == PathSpacingMode::Length || p.spacingMode == PathSpacingMode::Fixed;
            p.spacing = getFloat(c, "spacing", 0.0f) * (lengthSpacing ? _scale : 1.0f);
            p.mixRotate = getFloat(c, "mixRotate", getFloat(c, "rotateMix", 1.0f));
            p.mixX = getFloat(c, "mixX", getFloat(c, "translateMix", 1.0f));
            p.mixY = getFloat(c, "mixY", p.mixX);
            _data.pathConstraints.push_back(std::move(p));
        }
    }
    if (const Value* list = member(root, "physics"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            PhysicsConstraintData p;
            p.name = getString(c, "name");
            p.order = getInt(c, "order", 0);
            p.skinRequired = getBool(c, "skin", false);
            p.bone = _data.findBone(getString(c, "bone"));
            if (p.bone < 0) {
                warn("physics constraint", p.name);
                continue;
            }
            p.x = getFloat(c, "x", 0.0f);
            p.y = getFloat(c, "y", 0.0f);
            p.rotate = getFloat(c, "rotate", 0.0f);
            p.scaleX = getFloat(c, "scaleX", 0.0f);
            p.shearX = getFloat(c, "shearX", 0.0f);
            p.limit = getFloat(c, "limit", 5000.0f) * _scale;
            const float fps = getFloat(c, "fps", 60.0f);
            // The step is the time of one frame. The clamp rules out a division by zero and
            // extreme steps: fps 60 gives 1/60, fps 0 gives 1 and fps 5000 gives 0.001.
            p.step = 1.0f / std::min(std::max(fps, 1.0f), 1000.0f);
            p.inertia = getFloat(c, "inertia", 1.0f);
            p.strength = getFloat(c, "strength", 100.0f);
            p.damping = getFloat(c, "damping", 1.0f);
            const float mass = getFloat(c, "mass", 1.0f);
            // The inverse is stored, so mass 4 becomes 0.25. Zero or a negative mass counts as 1;
            // the mass timeline follows the same rule.
            p.massInverse = mass > 0.0f ? 1.0f / mass : 1.0f;
            p.wind = getFloat(c, "wind", 0.0f);
            p.gravity = getFloat(c, "gravity", 0.0f);
            p.mix = getFloat(c, "mix", 1.0f);
            _data.physicsConstraints.push_back(std::move(p));
        }
    }
}

// Stores indices into the lists of _data, so those lists must be complete and must not be
// reordered afterwards. Names of constraints that readConstraints dropped are skipped here.
void Reader::readSkinLists(Skin& skin, const Value& v)
{
    std::vector<int> bones;
    nameList(_data.bones, member(v, "bones"), skin.bones);
    nameList(_data.ikConstraints, member(v, "ik"), skin.ikConstraints);
    nameList(_data.transformConstraints, member(v, "transform"), skin.transformConstraints);
    nameList(_data.pathConstraints, member(v, "path"), skin.pathConstraints);
    nameList(_data.physicsConstraints, member(v, "physics"), skin.physicsConstraints);
}

// --- their timelines ------------------------------------------------------------------

namespace {

// Describes how one channel is read from a key: the newer name is tried first, then the old one,
// then the value of channel sameAs, or fallback when sameAs is -1. For mixY a key holding only
// mixX 0.3 gives 0.3.
struct ChannelKey {
    const char* name;    // 4.x
    const char* oldName; // 3.x, or null
    // Must be a lower index than the channel's own, because a key's values are filled in order and
    // this one is read back from them.
    int sameAs;          // -1, or the channel whose value is the fallback
    float fallback;
};

} // namespace

// Appends one timeline to out for each non-empty list of keys it recognises, and one for each
// physics reset list. The constraints must have been read before, both to find them by name and
// because a path constraint's modes decide whether its keys are scaled. Unknown constraints are
// skipped with a warning, unknown timeline names silently.
void Reader::readConstraintTimelines(const Value& animation,
                                     std::vector<std::unique_ptr<SkeletonTimeline>>& out)
{
    using Kind = ConstraintTimeline::Kind;
    // Reads one constraint's keys with the given channels (in constraint channel order).
    auto readKeys = [&](Kind kind, int constraint, const Value& keys, const ChannelKey* channels, int count,
                        const std::vector<int>& ids, const std::vector<float>& units) {
        if (!keys.IsArray() || keys.Empty()) {
            return;
        }
        auto timeline =
            std::make_unique<ConstraintTimeline>(kind, constraint, ids, static_cast<int>(keys.Size()));
        // Points into the caller's units, which are temporaries that live only for this call. It
        // therefore has to be set before readCurveKeys and cleared right after, or it would
        // dangle.
        _channelUnits = units.data(); // curve handles are in each channel's own units
        readCurveKeys(
            *timeline, keys,
            [&](const Value& key, float* values) {
                for (int i = 0; i < count; ++i) {
                    // values[sameAs] already has its unit applied and the result is multiplied by
                    // a unit again below. That works out because the channels that use sameAs, and
                    // those they refer to, all have a unit of 1; keep it so when adding channels.
                    const float fallback =
                        channels[i].sameAs >= 0 ? values[channels[i].sameAs] : channels[i].fallback;
                    const float old =
                        channels[i].oldName ? getFloat(key, channels[i].oldName, fallback) : fallback;
                    values[i] = getFloat(key, channels[i].name, old) * units[static_cast<size_t>(i)];
                }
            },
            1.0f, false);
        _channelUnits = nullptr;
        if (kind == Kind::Ik) {
            // The bend direction and flags are on/off choices, so they are set per key beside the
            // two curve channels. A key that leaves them out gets the defaults, not the previous
            // key's values.
            for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
                timeline->setIkSwitches(static_cast<int>(i), getBool(keys[i], "bendPositive", true) ? 1 : -1,
                                        getBool(keys[i], "compress", false),
                                        getBool(keys[i], "stretch", false));
            }
        }
        out.push_back(std::move(timeline));
    };
    if (const Value* ik = member(animation, "ik"); ik && ik->IsObject()) {
        static const ChannelKey kIk[] = {{"mix", nullptr, -1, 1.0f}, {"softness", nullptr, -1, 0.0f}};
        for (auto it = ik->MemberBegin(); it != ik->MemberEnd(); ++it) {
            const int c = SkeletonData::findNamed(_data.ikConstraints, it->name.GetString());
            if (c < 0) {
                warn("timelines of the unknown IK constraint", it->name.GetString());
                continue;
            }
            // The ids, channel table and units run in parallel: channel 0 is mix with unit 1,
            // channel 1 is softness with the skeleton's scale, as in readConstraints.
            readKeys(Kind::Ik, c, it->value, kIk, 2, {0, 1}, {1.0f, _scale});
        }
    }
    if (const Value* transform = member(animation, "transform"); transform && transform->IsObject()) {
        static const ChannelKey kTransform[] = {
            {"mixRotate", "rotateMix", -1, 1.0f}, {"mixX", "translateMix", -1, 1.0f},
            {"mixY", "translateMix", 1, 1.0f},    {"mixScaleX", "scaleMix", -1, 1.0f},
            {"mixScaleY", "scaleMix", 3, 1.0f},   {"mixShearY", "shearMix", -1, 1.0f},
        };
        for (auto it = transform->MemberBegin(); it != transform->MemberEnd(); ++it) {
            const int c = SkeletonData::findNamed(_data.transformConstraints, it->name.GetString());
            if (c < 0) {
                warn("timelines of the unknown transform constraint", it->name.GetString());
                continue;
            }
            readKeys(Kind::Transform, c, it->value, kTransform, 6, {0, 1, 2, 3, 4, 5},
                     std::vector<float>(6, 1.0f));
        }
    }
    // "paths" is looked at only when "path" is missing; the two are not merged.
    const Value* paths = member(animation, "path");
    if (!paths) {
        paths = member(animation, "paths");
    }
    if (paths && paths->IsObject()) {
        for (auto it = paths->MemberBegin(); it != paths->MemberEnd(); ++it) {
            const int c = SkeletonData::findNamed(_data.pathConstraints, it->name.GetString());
            if (c < 0 || !it->value.IsObject()) {
                warn("timelines of the unknown path constraint", it->name.GetString());
                continue;
            }
            const PathConstraintData& d = _data.pathConstraints[static_cast<size_t>(c)];
            // Position, spacing and mix keys become separate timelines of the same kind, told
            // apart by their channel ids: 0, 1, and 2 to 4 for the three mixes.
            for (auto t = it->value.MemberBegin(); t != it->value.MemberEnd(); ++t) {
                const std::string name = t->name.GetString();
                if (name == "position") {
                    static const ChannelKey k[] = {{"value", "position", -1, 0.0f}};
                    readKeys(Kind::Path, c, t->value, k, 1, {0},
                             {d.positionMode == PathPositionMode::Fixed ? _scale : 1.0f});
                } else if (name == "spacing") {
                    static const ChannelKey k[] = {{"value", "spacing", -1, 0.0f}};
                    const bool length =
                        d.spacingMode == PathSpacingMode::Length || d.spacingMode == PathSpacingMode::Fixed;
                    readKeys(Kind::Path, c, t->value, k, 1, {1}, {length ? _scale : 1.0f});
                } else if (name == "mix") {
                    static const ChannelKey k[] = {{"mixRotate", "rotateMix", -1, 1.0f},
                                                   {"mixX", "translateMix", -1, 1.0f},
                                                   {"mixY", "translateMix", 1, 1.0f}};
                    readKeys(Kind::Path, c, t->value, k, 3, {2, 3, 4}, {1.0f, 1.0f, 1.0f});
                }
            }
        }
    }
    if (const Value* physics = member(animation, "physics"); physics && physics->IsObject()) {
        static const struct {
            const char* name;
            int channel;
        } kPhysics[] = {{"inertia", 0}, {"strength", 1}, {"damping", 2}, {"mass", 3},
                        {"wind", 4},    {"gravity", 5},  {"mix", 6}};
        for (auto it = physics->MemberBegin(); it != physics->MemberEnd(); ++it) {
            const std::string constraintName = it->name.GetString();
            // An empty name is let through with c = -1, which is handed to the timelines as their
            // constraint. A name that is given but not found is skipped instead.
            const int c = constraintName.empty()
                              ? -1
                              : SkeletonData::findNamed(_data.physicsConstraints, constraintName);
            if ((c < 0 && !constraintName.empty()) || !it->value.IsObject()) {
                warn("timelines of the unknown physics constraint", constraintName);
                continue;
            }
            for (auto t = it->value.MemberBegin(); t != it->value.MemberEnd(); ++t) {
                const std::string name = t->name.GetString();
                // Reset keys carry only times, so they bypass the curve reader; a key without a
                // time counts as 0.
                if (name == "reset" && t->value.IsArray()) {
                    std::vector<float> times;
                    for (const Value& key : t->value.GetArray()) {
                        times.push_back(getFloat(key, "time", 0.0f));
                    }
                    out.push_back(std::make_unique<PhysicsResetTimeline>(c, std::move(times)));
                    continue;
                }
                for (const auto& kind : kPhysics) {
                    // The names in the table differ, so at most one entry matches and a list gives
                    // at most one timeline. An empty or non-array list gives none.
                    if (name != kind.name || !t->value.IsArray() || t->value.Empty()) {
                        continue;
                    }
                    auto timeline = std::make_unique<ConstraintTimeline>(
                        Kind::Physics, c, std::vector<int>{kind.channel}, static_cast<int>(t->value.Size()));
                    // Mass keys are stored inverted to match massInverse from readConstraints:
                    // mass 2 becomes 0.5, and zero or less becomes 1. A key without a value means
                    // 1 for mass but 0 for the other channels.
                    const bool mass = kind.channel == 3;
                    readCurveKeys(
                        *timeline, t->value,
                        [&](const Value& key, float* values) {
                            const float value = getFloat(key, "value", mass ? 1.0f : 0.0f);
                            values[0] = mass ? (value > 0.0f ? 1.0f / value : 1.0f) : value;
                        },
                        1.0f, false);
                    out.push_back(std::move(timeline));
                }
            }
        }
    }
}

} // namespace skeleton_json
} // namespace engine
