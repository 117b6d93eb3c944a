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

constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
// More frames than any sequence has are not looked up.
constexpr int kMaxSequenceFrames = 1000;
// Clipping polygons have a handful of corners.
constexpr int kMaxEarClipped = 256;

// "RRGGBBAA" or "RRGGBB" into 0..1 channels; anything else leaves `color` as it is.
void parseColor(const std::string& hex, SkeletonColor& color)
{
    if (hex.size() != 6 && hex.size() != 8) {
        return;
    }
    float channels[4] = {color.r, color.g, color.b, color.a};
    for (size_t i = 0; i * 2 < hex.size(); ++i) {
        char digits[3] = {hex[i * 2], hex[i * 2 + 1], '\0'};
        char* end = nullptr;
        const long n = std::strtol(digits, &end, 16);
        if (*end != '\0') {
            return;
        }
        channels[i] = static_cast<float>(n) / 255.0f;
    }
    color = {channels[0], channels[1], channels[2], channels[3]};
}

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

// Places a region attachment's picture in its bone's space, trimmed border
// included, and maps its corners onto the atlas page.
void placeRegion(Attachment& a)
{
    const AtlasRegion* r = a.region;
    const float packedW = r ? static_cast<float>(r->width) : a.width;
    const float packedH = r ? static_cast<float>(r->height) : a.height;
    const float originalW = r ? static_cast<float>(r->originalWidth) : a.width;
    const float originalH = r ? static_cast<float>(r->originalHeight) : a.height;
    const float unitX = (originalW > 0.0f ? a.width / originalW : 1.0f) * a.scaleX;
    const float unitY = (originalH > 0.0f ? a.height / originalH : 1.0f) * a.scaleY;
    const float left = -a.width * 0.5f * a.scaleX + (r ? r->offsetX : 0.0f) * unitX;
    const float bottom = -a.height * 0.5f * a.scaleY + (r ? r->offsetY : 0.0f) * unitY;
    const float right = left + packedW * unitX;
    const float top = bottom + packedH * unitY;
    const float local[8] = {left, bottom, left, top, right, top, right, bottom};
    const float cs = std::cos(a.rotation * kRadiansPerDegree);
    const float sn = std::sin(a.rotation * kRadiansPerDegree);
    for (int i = 0; i < 8; i += 2) {
        a.corners[i] = local[i] * cs - local[i + 1] * sn + a.x;
        a.corners[i + 1] = local[i] * sn + local[i + 1] * cs + a.y;
    }
    if (!r) {
        return;
    }
    // The page's corners in the same order (bottom-left, top-left, top-right,
    // bottom-right); a picture turned by k quarters counter-clockwise has its
    // corner i on page corner i - k.
    const float page[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
    const int quarters = r->degrees / 90;
    for (int i = 0; i < 4; ++i) {
        const int on = (i + 4 - quarters) % 4;
        a.uvs[2 * i] = page[2 * on];
        a.uvs[2 * i + 1] = page[2 * on + 1];
    }
}

// Reads a vertex list: unweighted when it holds two floats per vertex, else per
// vertex a bone count and that many (bone, x, y, weight). False when it is neither.
bool readVertices(Attachment& a, int vertexCount, float scale, int boneCount)
{
    const std::vector<float>& v = a.vertices;
    a.vertexCount = vertexCount;
    if (vertexCount <= 0) {
        return v.empty();
    }
    if (v.size() == static_cast<size_t>(vertexCount) * 2) {
        a.weighted = false;
        a.local.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            a.local[i] = v[i] * scale;
        }
        a.deformLength = vertexCount * 2;
        return true;
    }
    a.weighted = true;
    size_t i = 0;
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        if (i >= v.size()) {
            return false;
        }
        const float countValue = v[i++];
        if (!(countValue >= 0.0f) || countValue > 1000.0f ||
            i + static_cast<size_t>(countValue) * 4 > v.size()) {
            return false;
        }
        const int count = static_cast<int>(countValue);
        a.influenceCount.push_back(count);
        for (int k = 0; k < count; ++k, i += 4) {
            const float bone = v[i];
            if (!(bone >= 0.0f) || bone >= static_cast<float>(boneCount)) {
                return false;
            }
            a.influenceBones.push_back(static_cast<int>(bone));
            a.influences.push_back(v[i + 1] * scale);
            a.influences.push_back(v[i + 2] * scale);
            a.influences.push_back(v[i + 3]);
        }
    }
    a.deformLength = static_cast<int>(a.influenceBones.size()) * 2;
    return i == v.size();
}

// Mesh texture coordinates: from 0..1 over the region (as packed, turned as on the
// page) to the page.
void placeMeshUVs(const AtlasRegion* r, const std::vector<float>& regionUVs, float* out)
{
    const size_t n = regionUVs.size();
    if (!r) {
        std::copy(regionUVs.begin(), regionUVs.end(), out);
        return;
    }
    const float width = r->u2 - r->u;
    const float height = r->v2 - r->v;
    // Mesh coordinates cover the picture before the packer stripped its blank border:
    // a trimmed region's are first taken to its packed part (beyond 0..1 where the
    // border was), then onto the page as the part lies there.
    const bool trimmed =
        (r->originalWidth != r->width || r->originalHeight != r->height) && r->width > 0 && r->height > 0;
    const float packedW = static_cast<float>(r->width), packedH = static_cast<float>(r->height);
    const float originalW = static_cast<float>(r->originalWidth),
                originalH = static_cast<float>(r->originalHeight);
    const float top = originalH - r->offsetY - packedH; // the packed part's top in the picture
    for (size_t i = 0; i + 1 < n; i += 2) {
        float u = regionUVs[i];
        float v = regionUVs[i + 1];
        if (trimmed) {
            u = (u * originalW - r->offsetX) / packedW;
            v = (v * originalH - top) / packedH;
        }
        switch (r->degrees) {
        case 90:
            out[i] = r->u + v * width;
            out[i + 1] = r->v + (1.0f - u) * height;
            break;
        case 180:
            out[i] = r->u + (1.0f - u) * width;
            out[i + 1] = r->v + (1.0f - v) * height;
            break;
        case 270:
            out[i] = r->u + (1.0f - v) * width;
            out[i + 1] = r->v + u * height;
            break;
        default:
            out[i] = r->u + u * width;
            out[i + 1] = r->v + v * height;
            break;
        }
    }
}

// Region corners' texture coordinates for `r` (see placeRegion).
void regionUVs(const AtlasRegion* r, float* out)
{
    const float page[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
    const int quarters = r->degrees / 90;
    for (int i = 0; i < 4; ++i) {
        const int on = (i + 4 - quarters) % 4;
        out[2 * i] = page[2 * on];
        out[2 * i + 1] = page[2 * on + 1];
    }
}

// Ear clipping of a simple polygon (x, y pairs) into triangles; a polygon it cannot
// cut (crossing itself) is cut as a fan.
std::vector<uint16_t> triangulate(const std::vector<float>& polygon)
{
    const int n = static_cast<int>(polygon.size() / 2);
    std::vector<uint16_t> out;
    if (n < 3) {
        return out;
    }
    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        left[static_cast<size_t>(i)] = i;
    }
    auto px = [&](int i) { return polygon[static_cast<size_t>(i) * 2]; };
    auto py = [&](int i) { return polygon[static_cast<size_t>(i) * 2 + 1]; };
    double area = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        area += static_cast<double>(px(i)) * py(j) - static_cast<double>(px(j)) * py(i);
    }
    const float winding = area >= 0.0 ? 1.0f : -1.0f;
    auto cross = [&](int a, int b, int c) {
        return ((px(b) - px(a)) * (py(c) - py(a)) - (py(b) - py(a)) * (px(c) - px(a))) * winding;
    };
    // Cutting ears costs the cube of the corners: larger polygons than any clipping
    // shape has are cut as a fan.
    int guard = n <= kMaxEarClipped ? n * n + 8 : 0;
    while (left.size() > 3 && guard-- > 0) {
        bool cut = false;
        const size_t m = left.size();
        for (size_t k = 0; k < m && !cut; ++k) {
            const int a = left[(k + m - 1) % m], b = left[k], c = left[(k + 1) % m];
            if (cross(a, b, c) <= 0.0f) {
                continue;
            }
            bool inside = false;
            for (int p : left) {
                if (p != a && p != b && p != c && cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f &&
                    cross(c, a, p) >= 0.0f) {
                    inside = true;
                    break;
                }
            }
            if (inside) {
                continue;
            }
            out.insert(out.end(),
                       {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
            left.erase(left.begin() + static_cast<long>(k));
            cut = true;
        }
        if (!cut) {
            break;
        }
    }
    for (size_t k = 1; k + 1 < left.size(); ++k) {
        out.insert(out.end(), {static_cast<uint16_t>(left[0]), static_cast<uint16_t>(left[k]),
                               static_cast<uint16_t>(left[k + 1])});
    }
    return out;
}

} // namespace

namespace skeleton_json {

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
    return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : fallback;
}

float getFloat(const Value& object, const char* key, float fallback)
{
    return toFloat(member(object, key), fallback);
}

int getInt(const Value& object, const char* key, int fallback)
{
    const float f = getFloat(object, key, static_cast<float>(fallback));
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
        _data.hasBounds = member(*header, "x") && member(*header, "y") && member(*header, "width") &&
                          member(*header, "height") && _data.width > 0.0f && _data.height > 0.0f;
        _data.fps = getFloat(*header, "fps", 30.0f);
    }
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
        if (bone.name.empty()) {
            return fail("a bone without a name");
        }
        if (_data.findBone(bone.name) >= 0) {
            return fail("two bones named ", bone.name);
        }
        bone.index = static_cast<int>(_data.bones.size());
        const std::string parent = getString(b, "parent");
        if (!parent.empty()) {
            bone.parent = _data.findBone(parent);
            if (bone.parent < 0) {
                return fail("unknown parent bone ", parent);
            }
        }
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
        slot.bone = _data.findBone(bone);
        if (slot.bone < 0) {
            return fail("unknown bone of a slot: ", bone);
        }
        slot.index = static_cast<int>(_data.slots.size());
        slot.color = readColor(s, "color", SkeletonColor{});
        slot.hasDarkColor = !getString(s, "dark").empty();
        slot.darkColor = readColor(s, "dark", SkeletonColor{0.0f, 0.0f, 0.0f, 1.0f});
        slot.attachmentName = getString(s, "attachment");
        slot.blendMode = blendModeOf(getString(s, "blend"));
        _data.slots.push_back(std::move(slot));
    }
    return true;
}

void Reader::readSkins(const Value& root)
{
    const Value* skins = member(root, "skins");
    if (skins && skins->IsArray()) {
        for (const Value& skin : skins->GetArray()) {
            if (readSkin(getString(skin, "name"), member(skin, "attachments"))) {
                readSkinLists(_data.skins.back(), skin);
            }
        }
    } else if (skins && skins->IsObject()) {
        for (auto it = skins->MemberBegin(); it != skins->MemberEnd(); ++it) {
            readSkin(it->name.GetString(), &it->value);
        }
    }
    linkMeshes();
    _data.defaultSkin = _data.findSkin("default");
}

bool Reader::readSkin(const std::string& name, const Value* slotsObject)
{
    if (name.empty() || _data.findSkin(name) >= 0) {
        warn("skin", name);
        return false;
    }
    // Attachments are read in place: linked meshes name their skin by index.
    _data.skins.emplace_back();
    Skin& skin = _data.skins.back();
    skin.name = name;
    skin.attachments.resize(_data.slots.size());
    if (slotsObject && slotsObject->IsObject()) {
        for (auto s = slotsObject->MemberBegin(); s != slotsObject->MemberEnd(); ++s) {
            const int slot = _data.findSlot(s->name.GetString());
            if (slot < 0 || !s->value.IsObject()) {
                warn("attachments of the unknown slot", s->name.GetString());
                continue;
            }
            for (auto a = s->value.MemberBegin(); a != s->value.MemberEnd(); ++a) {
                readAttachment(skin, slot, a->name.GetString(), a->value);
            }
        }
    }
    return true;
}

void Reader::readAttachment(Skin& skin, int slot, const std::string& name, const Value& v)
{
    static const struct {
        const char* name;
        AttachmentType type;
    } kTypes[] = {
        {"region", AttachmentType::Region},
        {"mesh", AttachmentType::Mesh},
        {"skinnedmesh", AttachmentType::Mesh},
        {"weightedmesh", AttachmentType::Mesh},
        {"linkedmesh", AttachmentType::LinkedMesh},
        {"boundingbox", AttachmentType::BoundingBox},
        {"path", AttachmentType::Path},
        {"point", AttachmentType::Point},
        {"clipping", AttachmentType::Clipping},
        {"regionsequence", AttachmentType::Sequence},
    };
    const std::string typeName = getString(v, "type", "region");
    const auto* type =
        std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return typeName == t.name; });
    if (type == std::end(kTypes) || !v.IsObject()) {
        warn("attachment", name);
        return;
    }
    Attachment a;
    a.type = type->type;
    a.name = name;
    a.path = getString(v, "path", getString(v, "name", name));
    a.color = readColor(v, "color", SkeletonColor{});
    if (const Value* vertices = member(v, "vertices"); vertices && vertices->IsArray()) {
        for (const Value& n : vertices->GetArray()) {
            a.vertices.push_back(toFloat(&n, 0.0f));
        }
    }
    if (const Value* sequence = member(v, "sequence"); sequence && sequence->IsObject()) {
        a.sequence.count = std::min(std::max(getInt(*sequence, "count", 0), 0), kMaxSequenceFrames);
        a.sequence.start = getInt(*sequence, "start", 1);
        a.sequence.digits = std::min(std::max(getInt(*sequence, "digits", 0), 0), 9);
        a.sequence.setupIndex =
            std::min(std::max(getInt(*sequence, "setup", 0), 0), std::max(a.sequence.count - 1, 0));
    }
    const int boneCount = static_cast<int>(_data.bones.size());
    switch (a.type) {
    case AttachmentType::Region:
    case AttachmentType::Sequence:
        a.type = AttachmentType::Region;
        a.x = getFloat(v, "x", 0.0f) * _scale;
        a.y = getFloat(v, "y", 0.0f) * _scale;
        a.rotation = getFloat(v, "rotation", 0.0f);
        a.scaleX = getFloat(v, "scaleX", 1.0f);
        a.scaleY = getFloat(v, "scaleY", 1.0f);
        a.width = getFloat(v, "width", 32.0f) * _scale;
        a.height = getFloat(v, "height", 32.0f) * _scale;
        findRegions(a);
        placeRegion(a);
        readSequenceFrames(a);
        break;
    case AttachmentType::Mesh:
    case AttachmentType::LinkedMesh: {
        a.width = getFloat(v, "width", 0.0f) * _scale;
        a.height = getFloat(v, "height", 0.0f) * _scale;
        if (a.type == AttachmentType::LinkedMesh) {
            // Resolved once every skin is read: the parent may come later.
            const bool inherit = getBool(v, "timelines", getBool(v, "deform", true));
            _links.push_back(Link{static_cast<size_t>(&skin - _data.skins.data()), slot, name,
                                  getString(v, "parent"), getString(v, "skin", "default"), inherit});
            break;
        }
        if (const Value* uvs = member(v, "uvs"); uvs && uvs->IsArray()) {
            for (const Value& n : uvs->GetArray()) {
                a.regionUVs.push_back(toFloat(&n, 0.0f));
            }
        }
        const int vertexCount = static_cast<int>(a.regionUVs.size() / 2);
        bool valid = a.regionUVs.size() % 2 == 0 && vertexCount > 0 && vertexCount <= 0xffff &&
                     readVertices(a, vertexCount, _scale, boneCount);
        if (const Value* triangles = member(v, "triangles"); valid && triangles && triangles->IsArray()) {
            for (const Value& n : triangles->GetArray()) {
                const float index = toFloat(&n, -1.0f);
                if (!(index >= 0.0f) || index >= static_cast<float>(vertexCount)) {
                    valid = false;
                    break;
                }
                a.triangles.push_back(static_cast<uint16_t>(index));
            }
        }
        if (!valid || a.triangles.size() % 3 != 0) {
            warn("a mesh with broken vertices, texture coordinates or triangles:", name);
            return;
        }
        a.hullLength = getInt(v, "hull", 0) * 2;
        findRegions(a);
        placeMesh(a);
        break;
    }
    case AttachmentType::BoundingBox:
    case AttachmentType::Path:
    case AttachmentType::Clipping: {
        const int vertexCount = getInt(v, "vertexCount", 0);
        if (vertexCount < 0 || vertexCount > 0xffff || !readVertices(a, vertexCount, _scale, boneCount)) {
            warn("an attachment with broken vertices:", name);
            return;
        }
        if (a.type == AttachmentType::Path) {
            a.closed = getBool(v, "closed", false);
            a.constantSpeed = getBool(v, "constantSpeed", true);
            if (const Value* lengths = member(v, "lengths"); lengths && lengths->IsArray()) {
                for (const Value& n : lengths->GetArray()) {
                    a.lengths.push_back(toFloat(&n, 0.0f) * _scale);
                }
            }
        } else if (a.type == AttachmentType::Clipping) {
            const std::string end = getString(v, "end");
            a.endSlot = end.empty() ? -1 : _data.findSlot(end);
            // The polygon is cut once, in its setup shape; it keeps its shape as it moves.
            std::vector<float> polygon(static_cast<size_t>(vertexCount) * 2);
            size_t influence = 0;
            for (int i = 0; i < vertexCount; ++i) {
                if (!a.weighted) {
                    polygon[static_cast<size_t>(i) * 2] = a.local[static_cast<size_t>(i) * 2];
                    polygon[static_cast<size_t>(i) * 2 + 1] = a.local[static_cast<size_t>(i) * 2 + 1];
                    continue;
                }
                float x = 0.0f, y = 0.0f;
                for (int k = 0; k < a.influenceCount[static_cast<size_t>(i)]; ++k, ++influence) {
                    const BoneData& bone = _data.bones[static_cast<size_t>(a.influenceBones[influence])];
                    const float w = a.influences[influence * 3 + 2];
                    x += (a.influences[influence * 3] + bone.x) * w;
                    y += (a.influences[influence * 3 + 1] + bone.y) * w;
                }
                polygon[static_cast<size_t>(i) * 2] = x;
                polygon[static_cast<size_t>(i) * 2 + 1] = y;
            }
            a.clipTriangles = triangulate(polygon);
        }
        break;
    }
    case AttachmentType::Point:
        a.x = getFloat(v, "x", 0.0f) * _scale;
        a.y = getFloat(v, "y", 0.0f) * _scale;
        a.rotation = getFloat(v, "rotation", 0.0f);
        break;
    }
    skin.attachments[static_cast<size_t>(slot)][name] = std::move(a);
}

void Reader::findRegions(Attachment& a)
{
    if (!_data.atlas) {
        return;
    }
    SequenceData& sequence = a.sequence;
    if (sequence.count <= 0) {
        a.region = _data.atlas->findRegion(a.path);
        if (!a.region) {
            warn("region missing from the atlas:", a.path);
        }
        return;
    }
    sequence.regions.resize(static_cast<size_t>(sequence.count));
    for (int i = 0; i < sequence.count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%0*d", sequence.digits, sequence.start + i);
        const std::string frame = a.path + number;
        sequence.regions[static_cast<size_t>(i)] = _data.atlas->findRegion(frame);
        if (!sequence.regions[static_cast<size_t>(i)]) {
            warn("sequence frame missing from the atlas:", frame);
        }
    }
    a.region = sequence.regions[static_cast<size_t>(sequence.setupIndex)];
}

void Reader::placeMesh(Attachment& a)
{
    const std::vector<float>& regionUVs = a.geometry().regionUVs;
    a.meshUVs.assign(regionUVs.size(), 0.0f);
    placeMeshUVs(a.region, regionUVs, a.meshUVs.data());
    SequenceData& sequence = a.sequence;
    if (sequence.count > 0) {
        sequence.uvs.assign(regionUVs.size() * static_cast<size_t>(sequence.count), 0.0f);
        for (int i = 0; i < sequence.count; ++i) {
            placeMeshUVs(sequence.regions.empty() ? nullptr : sequence.regions[static_cast<size_t>(i)],
                         regionUVs, &sequence.uvs[regionUVs.size() * static_cast<size_t>(i)]);
        }
    }
}

void Reader::linkMeshes()
{
    for (const Link& link : _links) {
        Skin& skin = _data.skins[link.skin];
        auto& bySlot = skin.attachments[static_cast<size_t>(link.slot)];
        auto it = bySlot.find(link.name);
        const int parentSkin = _data.findSkin(link.parentSkin);
        const Attachment* parent =
            parentSkin < 0 ? nullptr
                           : _data.skins[static_cast<size_t>(parentSkin)].find(link.slot, link.parent);
        if (it == bySlot.end()) {
            continue;
        }
        if (!parent || parent->type != AttachmentType::Mesh) {
            warn("a linked mesh without its parent mesh:", link.name);
            bySlot.erase(it);
            continue;
        }
        Attachment& a = it->second;
        a.parentMesh = parent;
        a.timelineSource = link.inherit ? parent : nullptr;
        a.vertexCount = parent->vertexCount;
        a.deformLength = parent->deformLength;
        placeMesh(a);
    }
    _links.clear();
}

void Reader::readSequenceFrames(Attachment& a)
{
    SequenceData& sequence = a.sequence;
    if (sequence.count <= 0 || a.type != AttachmentType::Region) {
        return;
    }
    sequence.uvs.assign(8 * static_cast<size_t>(sequence.count), 0.0f);
    sequence.corners.assign(8 * static_cast<size_t>(sequence.count), 0.0f);
    // Frames are trimmed apart: each is placed by its own packed size and offsets.
    Attachment frame;
    frame.x = a.x;
    frame.y = a.y;
    frame.rotation = a.rotation;
    frame.scaleX = a.scaleX;
    frame.scaleY = a.scaleY;
    frame.width = a.width;
    frame.height = a.height;
    for (int i = 0; i < sequence.count; ++i) {
        frame.region = sequence.regions.empty() ? nullptr : sequence.regions[static_cast<size_t>(i)];
        placeRegion(frame);
        std::copy(frame.corners, frame.corners + 8, &sequence.corners[8 * static_cast<size_t>(i)]);
        if (frame.region) {
            regionUVs(frame.region, &sequence.uvs[8 * static_cast<size_t>(i)]);
        }
    }
}

namespace {

// Bone names into indices; false when one is unknown.
bool boneList(const SkeletonData& data, const Value* names, std::vector<int>& out)
{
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

void Reader::readConstraints(const Value& root)
{
    if (const Value* list = member(root, "ik"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            IkConstraintData ik;
            ik.name = getString(c, "name");
            ik.order = getInt(c, "order", 0);
            ik.skinRequired = getBool(c, "skin", false);
            ik.target = _data.findBone(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), ik.bones) || ik.bones.size() > 2 || ik.target < 0) {
                warn("IK constraint", ik.name);
                continue;
            }
            ik.mix = getFloat(c, "mix", 1.0f);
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
            t.offsetScaleX = getFloat(c, "scaleX", 0.0f);
            t.offsetScaleY = getFloat(c, "scaleY", 0.0f);
            t.offsetShearY = getFloat(c, "shearY", 0.0f);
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
            p.target = _data.findSlot(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), p.bones) || p.target < 0) {
                warn("path constraint", p.name);
                continue;
            }
            const std::string position = getString(c, "positionMode", "percent");
            const std::string spacing = getString(c, "spacingMode", "length");
            const std::string rotate = getString(c, "rotateMode", "tangent");
            p.positionMode = position == "fixed" ? PathPositionMode::Fixed : PathPositionMode::Percent;
            p.spacingMode = spacing == "fixed"          ? PathSpacingMode::Fixed
                            : spacing == "percent"      ? PathSpacingMode::Percent
                            : spacing == "proportional" ? PathSpacingMode::Proportional
                                                        : PathSpacingMode::Length;
            p.rotateMode = rotate == "chain"        ? PathRotateMode::Chain
                           : rotate == "chainScale" ? PathRotateMode::ChainScale
                                                    : PathRotateMode::Tangent;
            p.offsetRotation = getFloat(c, "rotation", 0.0f);
            p.position =
                getFloat(c, "position", 0.0f) * (p.positionMode == PathPositionMode::Fixed ? _scale : 1.0f);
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
            p.step = 1.0f / std::min(std::max(fps, 1.0f), 1000.0f);
            p.inertia = getFloat(c, "inertia", 1.0f);
            p.strength = getFloat(c, "strength", 100.0f);
            p.damping = getFloat(c, "damping", 1.0f);
            const float mass = getFloat(c, "mass", 1.0f);
            p.massInverse = mass > 0.0f ? 1.0f / mass : 1.0f;
            p.wind = getFloat(c, "wind", 0.0f);
            p.gravity = getFloat(c, "gravity", 0.0f);
            p.mix = getFloat(c, "mix", 1.0f);
            _data.physicsConstraints.push_back(std::move(p));
        }
    }
}

void Reader::readSkinLists(Skin& skin, const Value& v)
{
    std::vector<int> bones;
    nameList(_data.bones, member(v, "bones"), skin.bones);
    nameList(_data.ikConstraints, member(v, "ik"), skin.ikConstraints);
    nameList(_data.transformConstraints, member(v, "transform"), skin.transformConstraints);
    nameList(_data.pathConstraints, member(v, "path"), skin.pathConstraints);
    nameList(_data.physicsConstraints, member(v, "physics"), skin.physicsConstraints);
}

void Reader::readEvents(const Value& root)
{
    const Value* events = member(root, "events");
    if (!events || !events->IsObject()) {
        return;
    }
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
    return readSkeletonData(FileUtils::getInstance()->getStringFromFile(full), std::move(atlas), scale, file);
}

} // namespace engine
