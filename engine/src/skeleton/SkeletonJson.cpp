/*
 * Parses the JSON text of an exported skeleton and builds a SkeletonData from it. Reader::read
 * walks the document in a fixed order, header, bones, slots, constraints, skins, events and then
 * animations, since later steps look up by name or index what earlier ones stored. A fault in the
 * top level, the bones or the slots ends the load with a null result, while the later steps report
 * no failure to it. Small typed getters turn missing or mistyped fields into fallbacks, so the
 * readers need few checks of their own. Lengths are multiplied by the load scale as they are read.
 */
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"
#include "skeleton/SkeletonJsonReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace engine {

namespace {

using namespace skeleton_json;

// "RRGGBBAA" or "RRGGBB" into 0..1 channels; anything else leaves `color` as it is.
void parseColor(const std::string& hex, SkeletonColor& color)
{
    if (hex.size() != 6 && hex.size() != 8) {
        return;
    }
    // Starting from the caller's colour lets six digits keep its alpha: "ff8000" sets 1, about
    // 0.502 and 0, and channels[3] stays color.a.
    float channels[4] = {color.r, color.g, color.b, color.a};
    for (size_t i = 0; i * 2 < hex.size(); ++i) {
        char digits[3] = {hex[i * 2], hex[i * 2 + 1], '\0'};
        char* end = nullptr;
        const long n = std::strtol(digits, &end, 16);
        // strtol stops at the first character that is no hex digit, so `end` short of the
        // terminator means a bad pair. Returning here leaves `color` untouched because it is
        // written only after the loop.
        if (*end != '\0') {
            return;
        }
        channels[i] = static_cast<float>(n) / 255.0f;
    }
    color = {channels[0], channels[1], channels[2], channels[3]};
}

// Takes the leading number, so "3.8.99" gives 3 because atoi stops at the dot. Zero means no
// usable version and makes readHeader infer one.
int majorVersionOf(const std::string& version)
{
    if (version.empty() || version[0] < '0' || version[0] > '9') {
        return 0;
    }
    return std::atoi(version.c_str());
}

// Without a version in the header, 4.x shows itself by its timeline names and keys.
int inferMajorVersion(const Value& root)
{
    const Value* animations = member(root, "animations");
    if (!animations || !animations->IsObject()) {
        return 3;
    }
    for (auto a = animations->MemberBegin(); a != animations->MemberEnd(); ++a) {
        const Value* bones = member(a->value, "bones");
        if (bones && bones->IsObject()) {
            for (auto b = bones->MemberBegin(); b != bones->MemberEnd(); ++b) {
                if (!b->value.IsObject()) {
                    continue;
                }
                for (auto t = b->value.MemberBegin(); t != b->value.MemberEnd(); ++t) {
                    const std::string name = t->name.GetString();
                    if (name == "translatex" || name == "translatey" || name == "scalex" ||
                        name == "scaley" || name == "shearx" || name == "sheary") {
                        return 4;
                    }
                    // Both formats name this timeline "rotate", so the keys decide: a "value"
                    // field marks 4.x, where 3.x writes "angle".
                    if (name == "rotate" && t->value.IsArray()) {
                        for (const Value& key : t->value.GetArray()) {
                            if (member(key, "value")) {
                                return 4;
                            }
                        }
                    }
                }
            }
        }
        const Value* slots = member(a->value, "slots");
        if (slots && slots->IsObject()) {
            for (auto s = slots->MemberBegin(); s != slots->MemberEnd(); ++s) {
                if (member(s->value, "rgba") || member(s->value, "rgb") || member(s->value, "alpha")) {
                    return 4;
                }
            }
        }
    }
    // Files that show none of these traits, like those without animations, are read by the 3.x
    // rules.
    return 3;
}

TransformMode transformModeOf(const std::string& name, TransformMode fallback)
{
    static const struct {
        const char* name;
        TransformMode mode;
    } kModes[] = {
        {"normal", TransformMode::Normal},
        {"onlyTranslation", TransformMode::OnlyTranslation},
        {"noRotationOrReflection", TransformMode::NoRotationOrReflection},
        {"noScale", TransformMode::NoScale},
        {"noScaleOrReflection", TransformMode::NoScaleOrReflection},
    };
    for (const auto& m : kModes) {
        if (name == m.name) {
            return m.mode;
        }
    }
    return fallback;
}

SlotBlendMode blendModeOf(const std::string& name)
{
    if (name == "additive") {
        return SlotBlendMode::Additive;
    }
    if (name == "multiply") {
        return SlotBlendMode::Multiply;
    }
    if (name == "screen") {
        return SlotBlendMode::Screen;
    }
    return SlotBlendMode::Normal;
}

} // namespace

namespace skeleton_json {

// The result points into the parsed document and is valid only while that lives. The IsObject test
// comes first because FindMember asserts on other kinds of value.
const Value* member(const Value& object, const char* key)
{
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

float toFloat(const Value* v, float fallback)
{
    if (!v || !v->IsNumber()) {
        return fallback;
    }
    const double d = v->GetDouble();
    // The bound lies below the largest float, about 3.4e38, so the cast cannot overflow and there
    // is room left for the scale factor applied afterwards.
    return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : fallback;
}

float getFloat(const Value& object, const char* key, float fallback)
{
    return toFloat(member(object, key), fallback);
}

int getInt(const Value& object, const char* key, int fallback)
{
    const float f = getFloat(object, key, static_cast<float>(fallback));
    // The cast drops the fraction, so 2.7 reads as 2 and -2.7 as -2. The 2e9 limit stays inside
    // the int range, outside which the cast would be undefined.
    return std::fabs(f) < 2e9f ? static_cast<int>(f) : fallback;
}

bool getBool(const Value& object, const char* key, bool fallback)
{
    const Value* v = member(object, key);
    return v && v->IsBool() ? v->GetBool() : fallback;
}

std::string getString(const Value& object, const char* key, const std::string& fallback)
{
    const Value* v = member(object, key);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : fallback;
}

float arrayFloat(const Value& array, rapidjson::SizeType i, float fallback)
{
    return array.IsArray() && i < array.Size() ? toFloat(&array[i], fallback) : fallback;
}

// `fallback` is this function's own copy: parseColor overwrites it on success and leaves it alone
// otherwise, so returning it covers both cases.
SkeletonColor readColor(const Value& object, const char* key, SkeletonColor fallback)
{
    parseColor(getString(object, key), fallback);
    return fallback;
}

bool Reader::read(const Value& root)
{
    if (!root.IsObject()) {
        return fail("not a skeleton (the top level is not an object)");
    }
    readHeader(root);
    // Bones come first because readSlots resolves bone names through findBone. On failure _data
    // stays partly filled and the caller discards it.
    if (!readBones(root) || !readSlots(root)) {
        return false;
    }
    readConstraints(root);
    readSkins(root);
    readEvents(root);
    if (const Value* animations = member(root, "animations"); animations && animations->IsObject()) {
        for (auto it = animations->MemberBegin(); it != animations->MemberEnd(); ++it) {
            readAnimation(it->name.GetString(), it->value);
        }
    }
    return true;
}

void Reader::readHeader(const Value& root)
{
    const Value* header = member(root, "skeleton");
    if (header && header->IsObject()) {
        _data.version = getString(*header, "spine");
        _data.x = getFloat(*header, "x", 0.0f) * _scale;
        _data.y = getFloat(*header, "y", 0.0f) * _scale;
        _data.width = getFloat(*header, "width", 0.0f) * _scale;
        _data.height = getFloat(*header, "height", 0.0f) * _scale;
        // Presence is tested apart from value because an x or y of 0 is a valid origin, while a
        // width or height of 0 means no usable bounds.
        _data.hasBounds = member(*header, "x") && member(*header, "y") && member(*header, "width") &&
                          member(*header, "height") && _data.width > 0.0f && _data.height > 0.0f;
        _data.fps = getFloat(*header, "fps", 30.0f);
    }
    // This runs without a header too, where the empty version leads to inference. It has to be
    // settled before animations, as readBoneTimelines and readCurve branch on it.
    _data.majorVersion = majorVersionOf(_data.version);
    if (_data.majorVersion == 0) {
        _data.majorVersion = inferMajorVersion(root);
    }
}

bool Reader::readBones(const Value& root)
{
    const Value* bones = member(root, "bones");
    if (!bones || !bones->IsArray() || bones->Empty()) {
        return fail("not a skeleton (no bones)");
    }
    for (const Value& b : bones->GetArray()) {
        BoneData bone;
        bone.name = getString(b, "name");
        // An entry that is not an object ends up here as well, since getString then gives an empty
        // name.
        if (bone.name.empty()) {
            return fail("a bone without a name");
        }
        if (_data.findBone(bone.name) >= 0) {
            return fail("two bones named ", bone.name);
        }
        bone.index = static_cast<int>(_data.bones.size());
        const std::string parent = getString(b, "parent");
        if (!parent.empty()) {
            // findBone sees only the bones pushed so far, so a parent must be listed before its
            // children. That keeps each parent's index below the child's and rules out cycles.
            bone.parent = _data.findBone(parent);
            if (bone.parent < 0) {
                return fail("unknown parent bone ", parent);
            }
        }
        // Only length and position take the load scale; angles and factors don't depend on size.
        bone.length = getFloat(b, "length", 0.0f) * _scale;
        bone.x = getFloat(b, "x", 0.0f) * _scale;
        bone.y = getFloat(b, "y", 0.0f) * _scale;
        bone.rotation = getFloat(b, "rotation", 0.0f);
        bone.scaleX = getFloat(b, "scaleX", 1.0f);
        bone.scaleY = getFloat(b, "scaleY", 1.0f);
        bone.shearX = getFloat(b, "shearX", 0.0f);
        bone.shearY = getFloat(b, "shearY", 0.0f);
        // Before "transform" (and 4.2's "inherit") two flags said the same.
        const bool inheritRotation = getBool(b, "inheritRotation", true);
        const bool inheritScale = getBool(b, "inheritScale", true);
        TransformMode legacy = TransformMode::Normal;
        if (!inheritRotation && !inheritScale) {
            legacy = TransformMode::OnlyTranslation;
        } else if (!inheritRotation) {
            legacy = TransformMode::NoRotationOrReflection;
        } else if (!inheritScale) {
            legacy = TransformMode::NoScale;
        }
        // "inherit" wins over "transform", and the older flags count only when the name so chosen
        // is missing or unknown.
        bone.transformMode = transformModeOf(getString(b, "inherit", getString(b, "transform")), legacy);
        bone.skinRequired = getBool(b, "skin", false);
        _data.bones.push_back(std::move(bone));
    }
    return true;
}

bool Reader::readSlots(const Value& root)
{
    const Value* slots = member(root, "slots");
    if (!slots) {
        return true;
    }
    if (!slots->IsArray()) {
        return fail("\"slots\" is not a list");
    }
    for (const Value& s : slots->GetArray()) {
        SlotData slot;
        slot.name = getString(s, "name");
        if (slot.name.empty()) {
            return fail("a slot without a name");
        }
        if (_data.findSlot(slot.name) >= 0) {
            return fail("two slots named ", slot.name);
        }
        const std::string bone = getString(s, "bone");
        // A slot without "bone" looks up an empty name, which fails because readBones admits no
        // unnamed bone.
        slot.bone = _data.findBone(bone);
        if (slot.bone < 0) {
            return fail("unknown bone of a slot: ", bone);
        }
        slot.index = static_cast<int>(_data.slots.size());
        slot.color = readColor(s, "color", SkeletonColor{});
        // The flag tells a slot without a second colour from one whose dark colour is black, as
        // darkColor is black in both cases.
        slot.hasDarkColor = !getString(s, "dark").empty();
        slot.darkColor = readColor(s, "dark", SkeletonColor{0.0f, 0.0f, 0.0f, 1.0f});
        slot.attachmentName = getString(s, "attachment");
        slot.blendMode = blendModeOf(getString(s, "blend"));
        _data.slots.push_back(std::move(slot));
    }
    return true;
}

void Reader::readEvents(const Value& root)
{
    const Value* events = member(root, "events");
    if (!events || !events->IsObject()) {
        return;
    }
    // These values serve as defaults for event keys. Event timelines keep pointers to the elements
    // of _data.events, so the list must be complete before animations are read.
    for (auto it = events->MemberBegin(); it != events->MemberEnd(); ++it) {
        EventData e;
        e.name = it->name.GetString();
        e.intValue = getInt(it->value, "int", 0);
        e.floatValue = getFloat(it->value, "float", 0.0f);
        e.stringValue = getString(it->value, "string");
        e.audioPath = getString(it->value, "audio");
        e.volume = getFloat(it->value, "volume", 1.0f);
        e.balance = getFloat(it->value, "balance", 0.0f);
        _data.events.push_back(std::move(e));
    }
}

} // namespace skeleton_json

std::shared_ptr<SkeletonData> SkeletonJson::readSkeletonData(const std::string& json,
                                                             std::shared_ptr<const Atlas> atlas, float scale,
                                                             const std::string& sourceName)
{
    rapidjson::Document document;
    // Iterative parsing: no nesting depth can exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError()) {
        log("SkeletonJson: cannot load '%s': not valid JSON (at byte %zu: %s)", sourceName.c_str(),
            document.GetErrorOffset(), rapidjson::GetParseError_En(document.GetParseError()));
        return nullptr;
    }
    auto data = std::make_shared<SkeletonData>();
    data->name = sourceName;
    data->atlas = std::move(atlas);
    // A scale that is zero, negative or not finite becomes 1. readCurve divides by the scale, so
    // zero must not get through.
    skeleton_json::Reader reader(*data, sourceName, std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
    if (!reader.read(document)) {
        return nullptr;
    }
    return data;
}

std::shared_ptr<SkeletonData>
SkeletonJson::readSkeletonDataFile(const std::string& file, std::shared_ptr<const Atlas> atlas, float scale)
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) {
        reportMissingAsset("file", file);
        return nullptr;
    }
    // `file` is passed as the source name, so log lines show the path as the caller wrote it, not
    // the resolved one.
    return readSkeletonData(FileUtils::getInstance()->getStringFromFile(full), std::move(atlas), scale, file);
}

} // namespace engine
