/*
 * Holds one posable instance of shared skeleton data: bones, slots, draw order and constraints,
 * each with its current values beside a pointer to its setup values. The constructor sizes the
 * buffers, puts the constraints in one ordered list and leaves the skeleton in its setup pose with
 * world transforms computed. Skins decide which attachments a name finds and which bones and
 * constraints are active. For blending, each animatable value has a property number; beginPose
 * supplies the stamp for a pose, and mixTowardBase moves one property part of the way back to its
 * base value.
 */
#include "engine/skeleton/Skeleton.h"

#include "engine/skeleton/SkeletonDrawData.h"

#include "skeleton/SkeletonMath.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using namespace skeleton_math;

// Returns a reference so that callers can blend the value in place. A channel not named here falls
// to shearY, so the caller must pass a bone channel.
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

// A channel not named here gives alpha. The attachment channel is no colour, so mixTowardBase
// handles it before coming here.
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

// The signed turn from one angle to the other, from -180 to 180 degrees, whatever number of full
// turns lies between them. From 350 to 10, fmod gives -340, which becomes 20: forward over zero
// rather than back around. A turn of exactly 180 or -180 keeps its sign.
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

// The data must not be null. Bones, slots, constraints and the skin point into it, so the shared
// pointer held here has to last as long as they do.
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
    // One stamp and one base value per property number, indexed directly by that number.
    _stamps.assign(_data->propertyCount(), 0);
    _mixBases.assign(_data->propertyCount(), 0.0f);
    _moved.assign(_bones.size(), 0);
    _active.assign(_bones.size(), 1);
    _applied.assign(_bones.size(), BonePose{});
    // Each step records a kind and an index into that kind's own list, so constraints of different
    // kinds can be sorted together without moving them.
    for (const auto& d : _data->ikConstraints) {
        _ik.push_back(IkConstraint{&d});
        _steps.push_back(Step{ConstraintKind::Ik, static_cast<int>(_ik.size()) - 1});
    }
    for (const auto& d : _data->transformConstraints) {
        _transform.push_back(TransformConstraint{&d});
        _steps.push_back(Step{ConstraintKind::Transform, static_cast<int>(_transform.size()) - 1});
    }
    size_t pathBones = 0;
    for (const auto& d : _data->pathConstraints) {
        _path.push_back(PathConstraint{&d});
        _steps.push_back(Step{ConstraintKind::Path, static_cast<int>(_path.size()) - 1});
        pathBones = std::max(pathBones, d.bones.size());
    }
    for (const auto& d : _data->physicsConstraints) {
        _physics.push_back(PhysicsConstraint{&d});
        _steps.push_back(Step{ConstraintKind::Physics, static_cast<int>(_physics.size()) - 1});
    }
    auto orderOf = [&](const Step& step) {
        const auto i = static_cast<size_t>(step.index);
        switch (step.kind) {
        case ConstraintKind::Ik:
            return _ik[i].data->order;
        case ConstraintKind::Transform:
            return _transform[i].data->order;
        case ConstraintKind::Path:
            return _path[i].data->order;
        case ConstraintKind::Physics:
            break;
        }
        return _physics[i].data->order;
    };
    // The stable sort keeps constraints of equal order as they were added: ik, transform, path,
    // physics, and within a kind as the data lists them.
    std::stable_sort(_steps.begin(), _steps.end(),
                     [&](const Step& x, const Step& y) { return orderOf(x) < orderOf(y); });
    // Every buffer a frame needs, sized once for the largest attachment it may show.
    size_t pathVertices = 0;
    // All skins are searched, not just the current one, so a change of skin finds deform buffers
    // already large enough for its attachments.
    for (const Skin& skin : _data->skins) {
        for (size_t slot = 0; slot < skin.attachments.size() && slot < _slots.size(); ++slot) {
            for (const auto& named : skin.attachments[slot]) {
                const Attachment& a = named.second;
                const size_t length = static_cast<size_t>(std::max(a.geometry().deformLength, 0));
                if (_slots[slot].deform.size() < length) {
                    _slots[slot].deform.resize(length);
                }
                if (a.type == AttachmentType::Path) {
                    pathVertices = std::max(pathVertices, static_cast<size_t>(a.vertexCount));
                }
            }
        }
    }
    // Sizes follow the largest path, with three vertices to a curve. For 12 vertices that is 24
    // world floats, 4 * 8 + 8 = 40 curve floats, and lengths for 4 + 1 curves. The extra curve and
    // the extra bone keep these buffers from being empty when there are no paths.
    _pathWorld.resize(pathVertices * 2);
    _pathCurves.resize(pathVertices / 3 * 8 + 8);
    _pathLengths.resize((pathVertices / 3 + 1) * (1 + kPathSegmentsPerCurve));
    _pathSpaces.resize(pathBones + 1);
    _pathPositions.resize((pathBones + 1) * 3);
    // The order matters: the setup pose looks up attachments through the skin chosen above, and
    // world transforms are computed from the local values that the setup pose writes.
    updateActive();
    setToSetupPose();
    updateWorldTransform();
}

// The result points into this skeleton's own bones and must not outlive it. An unknown name gives
// null.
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
    setConstraintsToSetupPose();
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

// Attachments are looked up again by name, so the result depends on the current skin. Setting the
// deform count to zero drops the deformation but keeps its buffer, and the draw order returns to
// the order of the slots.
void Skeleton::setSlotsToSetupPose()
{
    for (size_t i = 0; i < _slots.size(); ++i) {
        Slot& slot = _slots[i];
        slot.color = slot.data->color;
        slot.darkColor = slot.data->darkColor;
        slot.attachment = getAttachment(static_cast<int>(i), slot.data->attachmentName);
        slot.deformSource = nullptr;
        slot.deformCount = 0;
        slot.sequenceIndex = -1;
        _drawOrder[i] = static_cast<int>(i);
    }
}

// Must run after each change of skin. A bone is active if its parent is and it either needs no
// skin or is listed by the current one, so switching off a bone switches off everything below it.
void Skeleton::updateActive()
{
    // With no skin set nothing counts as listed, so whatever requires a skin is inactive.
    auto listed = [&](const std::vector<int> Skin::*list, int index) {
        if (!_skin) {
            return false;
        }
        const std::vector<int>& v = _skin->*list;
        return std::find(v.begin(), v.end(), index) != v.end();
    };
    _allBonesActive = true;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = _bones[i];
        // Reads the parent's result from this same pass, which relies on parents coming before
        // their children in the bone list.
        const bool parentActive = bone.parent < 0 || _active[static_cast<size_t>(bone.parent)];
        _active[i] = parentActive && (!bone.data->skinRequired || listed(&Skin::bones, static_cast<int>(i)));
        _allBonesActive = _allBonesActive && _active[i];
    }
    auto bonesActive = [&](const std::vector<int>& bones) {
        for (int b : bones) {
            if (!_active[static_cast<size_t>(b)]) {
                return false;
            }
        }
        return true;
    };
    // A constraint runs only if its bones are active too; ik and transform constraints also need
    // their target bone.
    for (size_t i = 0; i < _ik.size(); ++i) {
        const IkConstraintData& d = *_ik[i].data;
        _ik[i].active = (!d.skinRequired || listed(&Skin::ikConstraints, static_cast<int>(i))) &&
                        bonesActive(d.bones) && _active[static_cast<size_t>(d.target)];
    }
    for (size_t i = 0; i < _transform.size(); ++i) {
        const TransformConstraintData& d = *_transform[i].data;
        _transform[i].active =
            (!d.skinRequired || listed(&Skin::transformConstraints, static_cast<int>(i))) &&
            bonesActive(d.bones) && _active[static_cast<size_t>(d.target)];
    }
    for (size_t i = 0; i < _path.size(); ++i) {
        const PathConstraintData& d = *_path[i].data;
        _path[i].active =
            (!d.skinRequired || listed(&Skin::pathConstraints, static_cast<int>(i))) && bonesActive(d.bones);
    }
    for (size_t i = 0; i < _physics.size(); ++i) {
        const PhysicsConstraintData& d = *_physics[i].data;
        _physics[i].active = (!d.skinRequired || listed(&Skin::physicsConstraints, static_cast<int>(i))) &&
                             _active[static_cast<size_t>(d.bone)];
    }
}

void Skeleton::setConstraintsToSetupPose()
{
    for (IkConstraint& c : _ik) {
        const IkConstraintData& d = *c.data;
        c.mix = d.mix;
        c.softness = d.softness;
        c.bendDirection = d.bendDirection;
        c.compress = d.compress;
        c.stretch = d.stretch;
    }
    for (TransformConstraint& c : _transform) {
        const TransformConstraintData& d = *c.data;
        c.mixRotate = d.mixRotate;
        c.mixX = d.mixX;
        c.mixY = d.mixY;
        c.mixScaleX = d.mixScaleX;
        c.mixScaleY = d.mixScaleY;
        c.mixShearY = d.mixShearY;
    }
    for (PathConstraint& c : _path) {
        const PathConstraintData& d = *c.data;
        c.position = d.position;
        c.spacing = d.spacing;
        c.mixRotate = d.mixRotate;
        c.mixX = d.mixX;
        c.mixY = d.mixY;
    }
    for (PhysicsConstraint& c : _physics) {
        const PhysicsConstraintData& d = *c.data;
        c.inertia = d.inertia;
        c.strength = d.strength;
        c.damping = d.damping;
        c.massInverse = d.massInverse;
        c.wind = d.wind;
        c.gravity = d.gravity;
        c.mix = d.mix;
        // Puts a reset request on the constraint, since the values above cover its settings and
        // not any motion under way.
        c.reset = true;
    }
}

// An unknown name changes nothing. Otherwise each slot that shows something switches to the
// attachment of the same name in the new skin, or failing that in the default skin. If neither has
// it the slot keeps what it showed, and empty slots stay empty.
bool Skeleton::setSkin(const std::string& skinName)
{
    const int index = _data->findSkin(skinName);
    if (index < 0) {
        return false;
    }
    _skin = &_data->skins[static_cast<size_t>(index)];
    updateActive();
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

// The current skin is asked first and the default skin second, so a skin need hold only what
// differs. An empty name means no attachment.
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
        // When the default skin is the current one it has already been searched.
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
    // An empty name clears the slot and succeeds; a name that finds nothing fails and leaves the
    // slot as it was.
    if (!attachment && !attachmentName.empty()) {
        return false;
    }
    _slots[static_cast<size_t>(index)].attachment = attachment;
    return true;
}

// Writes four x, y pairs, taking the region's corners through the bone's world transform, which
// must be up to date. For a bone at (10, 20) turned by 90 degrees (a = 0, b = -1, c = 1, d = 0),
// corner (5, 2) lands at (-2 + 10, 5 + 20) = (8, 25). On false, the output is untouched.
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

// Builds complete draw data for each call and throws it away, so a caller that needs the bounds
// often does better to keep its own draw data.
Rect Skeleton::computeBounds() const
{
    SkeletonDrawData draw;
    draw.build(*this);
    return draw.getBounds();
}

uint32_t Skeleton::beginPose()
{
    // After years of frames the stamps would wrap; start them again from nothing.
    if (_nextStamp > 0xffff0000u) {
        std::fill(_stamps.begin(), _stamps.end(), 0u);
        // Zero is the value of a cleared entry, so counting restarts at 1 and a cleared property
        // cannot pass for one already stamped.
        _nextStamp = 1;
    }
    return _nextStamp;
}

// An alpha of 1 reaches the base and 0 changes nothing, except for attachments, draw order and
// sequence index, which cannot be blended and go back at once. The range tests depend on the
// numbering: bones, slots, draw order, constraints, deforms, sequences.
void Skeleton::mixTowardBase(uint32_t property, float alpha)
{
    const SkeletonData& data = *_data;
    const uint32_t boneProperties = data.slotProperty(0, SkeletonData::kRed);
    if (property < boneProperties) {
        const int channel = static_cast<int>(property % SkeletonData::kBoneChannels);
        float& value = boneChannel(_bones[property / SkeletonData::kBoneChannels], channel);
        const float base = _mixBases[property];
        // Rotation takes the short way round: from 350 toward a base of 10 with alpha 0.5 it
        // becomes 360, not 180.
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
    if (property == data.drawOrderProperty()) {
        for (size_t i = 0; i < _drawOrder.size(); ++i) {
            _drawOrder[i] = static_cast<int>(i);
        }
        return;
    }
    // Tested before the deforms because sequence numbers lie above them and would pass the next
    // test as well.
    if (property >= data.sequenceProperty(0)) {
        _slots[property - data.sequenceProperty(0)].sequenceIndex = -1;
        return;
    }
    if (property >= data.deformProperty(0)) {
        Slot& slot = _slots[property - data.deformProperty(0)];
        // A full mix, or a slot with no attachment to supply setup vertices, simply drops the
        // deformation.
        if (alpha >= 1.0f || !slot.attachment) {
            slot.deformCount = 0;
            return;
        }
        const Attachment& g = slot.attachment->geometry();
        for (int i = 0; i < slot.deformCount && i < g.deformLength; ++i) {
            // Weighted geometry stores offsets, whose setup value is zero; unweighted geometry
            // stores the positions themselves. With alpha 0.25, an offset of 4 goes to 3, and a
            // position of 14 whose setup is 10 goes to 13.
            const float setup = g.weighted ? 0.0f : g.local[static_cast<size_t>(i)];
            slot.deform[static_cast<size_t>(i)] += (setup - slot.deform[static_cast<size_t>(i)]) * alpha;
        }
        return;
    }
    if (float* value = constraintValue(property)) {
        *value += (_mixBases[property] - *value) * alpha;
    }
}

// Finds the constraint field behind a property number, or null if the number belongs to no
// constraint.
float* Skeleton::constraintValue(uint32_t property)
{
    const SkeletonData& d = *_data;
    // Splits a number within one kind's range into constraint and channel. With a range starting
    // at 100 and seven channels each, 109 is index 1, channel 2. A kind with no constraints has an
    // empty range and matches nothing.
    auto in = [&](uint32_t first, size_t count, int channels, uint32_t& index, int& channel) {
        const uint32_t end = first + static_cast<uint32_t>(count * static_cast<size_t>(channels));
        if (property < first || property >= end) {
            return false;
        }
        index = (property - first) / static_cast<uint32_t>(channels);
        channel = static_cast<int>((property - first) % static_cast<uint32_t>(channels));
        return true;
    };
    uint32_t i = 0;
    int ch = 0;
    if (in(d.ikProperty(0, 0), _ik.size(), SkeletonData::kIkChannels, i, ch)) {
        return ch == 0 ? &_ik[i].mix : &_ik[i].softness;
    }
    if (in(d.transformProperty(0, 0), _transform.size(), SkeletonData::kTransformChannels, i, ch)) {
        TransformConstraint& c = _transform[i];
        // The position in this list is the channel number, so its order must follow the channel
        // numbering in the data; the same goes for the lists below.
        float* values[] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
        return values[ch];
    }
    if (in(d.pathProperty(0, 0), _path.size(), SkeletonData::kPathChannels, i, ch)) {
        PathConstraint& c = _path[i];
        float* values[] = {&c.position, &c.spacing, &c.mixRotate, &c.mixX, &c.mixY};
        return values[ch];
    }
    if (in(d.physicsProperty(0, 0), _physics.size(), SkeletonData::kPhysicsChannels, i, ch)) {
        PhysicsConstraint& c = _physics[i];
        float* values[] = {&c.inertia, &c.strength, &c.damping, &c.massInverse, &c.wind, &c.gravity, &c.mix};
        return values[ch];
    }
    return nullptr;
}

} // namespace engine
