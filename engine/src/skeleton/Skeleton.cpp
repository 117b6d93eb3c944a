#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
// Below this a parent axis has no usable direction.
constexpr float kDegenerateLength = 1e-5f;

float& boneChannel(Bone& bone, int channel)
{
    switch (channel) {
    case SkeletonData::kRotate:
        return bone.rotation;
    case SkeletonData::kX:
        return bone.x;
    case SkeletonData::kY:
        return bone.y;
    case SkeletonData::kScaleX:
        return bone.scaleX;
    case SkeletonData::kScaleY:
        return bone.scaleY;
    case SkeletonData::kShearX:
        return bone.shearX;
    default:
        return bone.shearY;
    }
}

float& colorChannel(SkeletonColor& color, int channel)
{
    switch (channel) {
    case SkeletonData::kRed:
        return color.r;
    case SkeletonData::kGreen:
        return color.g;
    case SkeletonData::kBlue:
        return color.b;
    default:
        return color.a;
    }
}

} // namespace

float shortestAngle(float from, float to)
{
    float turn = std::fmod(to - from, 360.0f);
    if (turn > 180.0f) {
        turn -= 360.0f;
    } else if (turn < -180.0f) {
        turn += 360.0f;
    }
    return turn;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : _data(std::move(data))
{
    _bones.resize(_data->bones.size());
    for (size_t i = 0; i < _bones.size(); ++i) {
        _bones[i].data = &_data->bones[i];
        _bones[i].parent = _data->bones[i].parent;
    }
    _slots.resize(_data->slots.size());
    for (size_t i = 0; i < _slots.size(); ++i) {
        _slots[i].data = &_data->slots[i];
        _slots[i].bone = _data->slots[i].bone;
    }
    _drawOrder.resize(_slots.size());
    if (_data->defaultSkin >= 0) {
        _skin = &_data->skins[static_cast<size_t>(_data->defaultSkin)];
    }
    _stamps.assign(_data->propertyCount(), 0);
    _mixBases.assign(_data->propertyCount(), 0.0f);
    setToSetupPose();
    updateWorldTransform();
}

Bone* Skeleton::findBone(const std::string& name)
{
    const int index = _data->findBone(name);
    return index < 0 ? nullptr : &_bones[static_cast<size_t>(index)];
}

Slot* Skeleton::findSlot(const std::string& name)
{
    const int index = _data->findSlot(name);
    return index < 0 ? nullptr : &_slots[static_cast<size_t>(index)];
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    for (Bone& bone : _bones) {
        const BoneData& d = *bone.data;
        bone.x = d.x;
        bone.y = d.y;
        bone.rotation = d.rotation;
        bone.scaleX = d.scaleX;
        bone.scaleY = d.scaleY;
        bone.shearX = d.shearX;
        bone.shearY = d.shearY;
    }
}

void Skeleton::setSlotsToSetupPose()
{
    for (size_t i = 0; i < _slots.size(); ++i) {
        Slot& slot = _slots[i];
        slot.color = slot.data->color;
        slot.darkColor = slot.data->darkColor;
        slot.attachment = getAttachment(static_cast<int>(i), slot.data->attachmentName);
        _drawOrder[i] = static_cast<int>(i);
    }
}

void Skeleton::updateWorldTransform()
{
    for (Bone& bone : _bones) {
        float la, lb, lc, ld;
        const float rx = (bone.rotation + bone.shearX) * kRadiansPerDegree;
        if (bone.shearX == 0.0f && bone.shearY == 0.0f) {
            // The y axis is the x axis turned a quarter: one sine and cosine do.
            float sn, cs;
            sincosf(rx, &sn, &cs);
            la = cs * bone.scaleX;
            lc = sn * bone.scaleX;
            lb = -sn * bone.scaleY;
            ld = cs * bone.scaleY;
        } else {
            const float ry = (bone.rotation + 90.0f + bone.shearY) * kRadiansPerDegree;
            la = std::cos(rx) * bone.scaleX;
            lc = std::sin(rx) * bone.scaleX;
            lb = std::cos(ry) * bone.scaleY;
            ld = std::sin(ry) * bone.scaleY;
        }
        if (bone.parent < 0) {
            bone.a = la;
            bone.b = lb;
            bone.c = lc;
            bone.d = ld;
            bone.worldX = bone.x;
            bone.worldY = bone.y;
            continue;
        }
        const Bone& parent = _bones[static_cast<size_t>(bone.parent)];
        bone.worldX = parent.a * bone.x + parent.b * bone.y + parent.worldX;
        bone.worldY = parent.c * bone.x + parent.d * bone.y + parent.worldY;
        float pa = parent.a;
        float pb = parent.b;
        float pc = parent.c;
        float pd = parent.d;
        switch (bone.data->transformMode) {
        case TransformMode::Normal:
            break;
        case TransformMode::OnlyTranslation:
            pa = 1.0f;
            pb = 0.0f;
            pc = 0.0f;
            pd = 1.0f;
            break;
        case TransformMode::NoRotationOrReflection: {
            // Keep the parent's scale along the skeleton's own axes.
            const float sx = std::sqrt(pa * pa + pc * pc);
            const float sy =
                sx > kDegenerateLength ? std::fabs(pa * pd - pb * pc) / sx : std::sqrt(pb * pb + pd * pd);
            pa = sx;
            pb = 0.0f;
            pc = 0.0f;
            pd = sy;
            break;
        }
        case TransformMode::NoScale:
        case TransformMode::NoScaleOrReflection: {
            // Keep only the parent's direction (and, for NoScale, its mirroring).
            const float length = std::sqrt(pa * pa + pc * pc);
            const float cs = length > kDegenerateLength ? pa / length : 1.0f;
            const float sn = length > kDegenerateLength ? pc / length : 0.0f;
            const bool mirrored = pa * pd - pb * pc < 0.0f;
            const float flip = bone.data->transformMode == TransformMode::NoScale && mirrored ? -1.0f : 1.0f;
            pa = cs;
            pc = sn;
            pb = -sn * flip;
            pd = cs * flip;
            break;
        }
        }
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
    }
}

bool Skeleton::setSkin(const std::string& skinName)
{
    const int index = _data->findSkin(skinName);
    if (index < 0) {
        return false;
    }
    _skin = &_data->skins[static_cast<size_t>(index)];
    for (size_t i = 0; i < _slots.size(); ++i) {
        Slot& slot = _slots[i];
        if (slot.attachment) {
            if (const Attachment* same = getAttachment(static_cast<int>(i), slot.attachment->name)) {
                slot.attachment = same;
            }
        }
    }
    return true;
}

const Attachment* Skeleton::getAttachment(int slot, const std::string& attachmentName) const
{
    if (attachmentName.empty()) {
        return nullptr;
    }
    if (_skin) {
        if (const Attachment* found = _skin->find(slot, attachmentName)) {
            return found;
        }
    }
    if (_data->defaultSkin >= 0) {
        const Skin& fallback = _data->skins[static_cast<size_t>(_data->defaultSkin)];
        if (&fallback != _skin) {
            return fallback.find(slot, attachmentName);
        }
    }
    return nullptr;
}

bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    const int index = _data->findSlot(slotName);
    if (index < 0) {
        return false;
    }
    const Attachment* attachment = getAttachment(index, attachmentName);
    if (!attachment && !attachmentName.empty()) {
        return false;
    }
    _slots[static_cast<size_t>(index)].attachment = attachment;
    return true;
}

bool Skeleton::computeRegionVertices(int slot, float out[8]) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= _slots.size()) {
        return false;
    }
    const Slot& s = _slots[static_cast<size_t>(slot)];
    if (!s.attachment || s.attachment->type != AttachmentType::Region) {
        return false;
    }
    const Bone& bone = _bones[static_cast<size_t>(s.bone)];
    const float* corners = s.attachment->corners;
    for (int i = 0; i < 8; i += 2) {
        out[i] = bone.a * corners[i] + bone.b * corners[i + 1] + bone.worldX;
        out[i + 1] = bone.c * corners[i] + bone.d * corners[i + 1] + bone.worldY;
    }
    return true;
}

Rect Skeleton::computeBounds() const
{
    bool any = false;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    float v[8];
    for (int slot : _drawOrder) {
        if (!computeRegionVertices(slot, v)) {
            continue;
        }
        for (int i = 0; i < 8; i += 2) {
            if (!any) {
                minX = maxX = v[i];
                minY = maxY = v[i + 1];
                any = true;
            }
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

uint32_t Skeleton::beginPose()
{
    // After years of frames the stamps would wrap; start them again from nothing.
    if (_nextStamp > 0xffff0000u) {
        std::fill(_stamps.begin(), _stamps.end(), 0u);
        _nextStamp = 1;
    }
    return _nextStamp;
}

void Skeleton::mixTowardBase(uint32_t property, float alpha)
{
    const SkeletonData& data = *_data;
    const uint32_t boneProperties = data.slotProperty(0, SkeletonData::kRed);
    if (property < boneProperties) {
        const int channel = static_cast<int>(property % SkeletonData::kBoneChannels);
        float& value = boneChannel(_bones[property / SkeletonData::kBoneChannels], channel);
        const float base = _mixBases[property];
        value += (channel == SkeletonData::kRotate ? shortestAngle(value, base) : base - value) * alpha;
        return;
    }
    if (property < data.drawOrderProperty()) {
        const uint32_t slotIndex = (property - boneProperties) / SkeletonData::kSlotChannels;
        const int channel = static_cast<int>((property - boneProperties) % SkeletonData::kSlotChannels);
        Slot& slot = _slots[slotIndex];
        if (channel == SkeletonData::kAttachment) {
            slot.attachment = getAttachment(static_cast<int>(slotIndex), slot.data->attachmentName);
        } else {
            float& value = colorChannel(slot.color, channel);
            value += (_mixBases[property] - value) * alpha;
        }
        return;
    }
    for (size_t i = 0; i < _drawOrder.size(); ++i) {
        _drawOrder[i] = static_cast<int>(i);
    }
}

} // namespace engine
