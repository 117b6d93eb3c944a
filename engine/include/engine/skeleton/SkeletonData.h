// The shared, read-only description of a skeleton as the editor exported it: the
// bones with their setup pose, the slots, the skins with their attachments, the
// events and the animations. One SkeletonData is loaded per file (see
// SkeletonDataCache) and shared by every node showing that skeleton; the per-node
// state lives in Skeleton and AnimationState. Lengths and positions are already
// multiplied by the scale the data was loaded with.
#pragma once

#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletalAnimation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct SkeletonColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// What a bone takes from its parent besides the position of its origin.
enum class TransformMode { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

struct BoneData {
    std::string name;
    int index = 0;
    int parent = -1; // always before this bone in SkeletonData::bones
    float length = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f; // counter-clockwise degrees, y up, as in the file
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float shearX = 0.0f;
    float shearY = 0.0f;
    TransformMode transformMode = TransformMode::Normal;
    bool skinRequired = false;
};

enum class SlotBlendMode { Normal, Additive, Multiply, Screen };

struct SlotData {
    std::string name;
    int index = 0;
    int bone = 0;
    SkeletonColor color;
    bool hasDarkColor = false;
    SkeletonColor darkColor{0.0f, 0.0f, 0.0f, 1.0f};
    std::string attachmentName; // shown in the setup pose; empty for none
    SlotBlendMode blendMode = SlotBlendMode::Normal;
};

enum class AttachmentType {
    Region,
    Mesh,
    LinkedMesh,
    BoundingBox,
    Path,
    PointAttachment, // Spine's "point"; `Point` names the engine's point type
    Clipping,
    Sequence
};

// A 4.x sequence: the attachment shows one of `count` atlas regions named its path
// followed by the frame number (start + index, zero-padded to `digits`).
struct SequenceData {
    int count = 0; // 0: no sequence
    int start = 1;
    int digits = 0;
    int setupIndex = 0;
    std::vector<const AtlasRegion*> regions; // per frame; null where the atlas lacks it
    // Per frame, the attachment's texture coordinates on that frame's page (8 for a
    // region, two per vertex for a mesh), one after the other; for a region also each
    // frame's corners in the bone's space (8 floats, as Attachment::corners).
    std::vector<float> uvs;
    std::vector<float> corners;
};

// An attachment of a skin. Regions and meshes (linked ones too) are drawn;
// bounding boxes, points and paths only give places; a clipping attachment clips
// what is drawn after it up to its end slot.
struct Attachment {
    AttachmentType type = AttachmentType::Region;
    std::string name;
    std::string path; // the atlas region it shows
    // Region attachments: placement in the bone's space and the picture's size.
    // Points keep their place and turn in x, y and rotation too.
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float width = 0.0f;
    float height = 0.0f;
    SkeletonColor color;
    const AtlasRegion* region = nullptr; // not owned: in the atlas the skeleton data keeps; null when missing
    // Corners of the drawn picture in the bone's space: bottom-left, top-left,
    // top-right, bottom-right, (x, y) each; and their texture coordinates on the page.
    float corners[8] = {};
    float uvs[8] = {};
    std::vector<float> vertices; // the vertex list as read (not scaled)

    // --- vertex attachments (meshes, linked meshes, bounding boxes, paths, clipping) ---
    int vertexCount = 0; // world vertices: two floats each
    // Unweighted: x, y per vertex in the slot bone's space (scaled) in `local`.
    // Weighted: per vertex `influenceCount` influences, each a bone in
    // `influenceBones` and (x, y, weight) in `influences`.
    bool weighted = false;
    std::vector<float> local;
    std::vector<int> influenceCount;
    std::vector<int> influenceBones;
    std::vector<float> influences;
    int deformLength = 0; // floats a deform key holds: 2 per vertex, or 2 per influence
    // Meshes: texture coordinates 0..1 over the region as read, on the page once
    // placed, and the triangles (three vertex indices each).
    std::vector<float> regionUVs;
    std::vector<float> meshUVs;
    std::vector<uint16_t> triangles;
    int hullLength = 0;
    // A linked mesh shares its parent's vertices and triangles; deform keys of
    // `timelineSource` apply to it (its parent when it inherits them, else itself).
    // Not owned: both live in the skeleton data; null for a plain attachment.
    const Attachment* parentMesh = nullptr;
    const Attachment* timelineSource = nullptr;
    // Paths: closed, constant speed, and the length of each curve from the start.
    bool closed = false;
    bool constantSpeed = true;
    std::vector<float> lengths;
    // Clipping: the slot where clipping ends (-1: the end of the draw order), and the
    // triangles of its polygon (three vertex indices each).
    int endSlot = -1;
    std::vector<uint16_t> clipTriangles;
    SequenceData sequence;

    // The attachment whose vertices and triangles this one shows.
    const Attachment& geometry() const { return parentMesh ? *parentMesh : *this; }
    // The attachment whose deform keys apply to this one.
    const Attachment* deformSource() const { return timelineSource ? timelineSource : this; }
};

struct Skin {
    std::string name;
    // Per slot index: attachment name -> attachment.
    std::vector<std::unordered_map<std::string, Attachment>> attachments;
    // Bones and constraints that are only there while this skin is shown (indices).
    std::vector<int> bones;
    std::vector<int> ikConstraints;
    std::vector<int> transformConstraints;
    std::vector<int> pathConstraints;
    std::vector<int> physicsConstraints;

    const Attachment* find(int slot, const std::string& name) const;
};

// --- constraints; `order` is the place in the update among all kinds ---

struct IkConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<int> bones; // one or two, parent first
    int target = 0;
    int bendDirection = 1;
    bool compress = false;
    bool stretch = false;
    bool uniform = false;
    float mix = 1.0f;
    float softness = 0.0f;
};

struct TransformConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<int> bones;
    int target = 0;
    bool local = false;
    bool relative = false;
    float offsetRotation = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetScaleX = 0.0f;
    float offsetScaleY = 0.0f;
    float offsetShearY = 0.0f;
    float mixRotate = 1.0f;
    float mixX = 1.0f;
    float mixY = 1.0f;
    float mixScaleX = 1.0f;
    float mixScaleY = 1.0f;
    float mixShearY = 1.0f;
};

enum class PathPositionMode { Fixed, Percent };
enum class PathSpacingMode { Length, Fixed, Percent, Proportional };
enum class PathRotateMode { Tangent, Chain, ChainScale };

struct PathConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<int> bones;
    int target = 0; // a slot, showing a path attachment
    PathPositionMode positionMode = PathPositionMode::Percent;
    PathSpacingMode spacingMode = PathSpacingMode::Length;
    PathRotateMode rotateMode = PathRotateMode::Tangent;
    float offsetRotation = 0.0f;
    float position = 0.0f;
    float spacing = 0.0f;
    float mixRotate = 1.0f;
    float mixX = 1.0f;
    float mixY = 1.0f;
};

struct PhysicsConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    int bone = 0;
    // How much of each property the simulation moves (0 leaves it alone).
    float x = 0.0f;
    float y = 0.0f;
    float rotate = 0.0f;
    float scaleX = 0.0f;
    float shearX = 0.0f;
    float limit = 5000.0f;
    float step = 1.0f / 60.0f;
    float inertia = 1.0f;
    float strength = 100.0f;
    float damping = 1.0f;
    float massInverse = 1.0f;
    float wind = 0.0f;
    float gravity = 0.0f;
    float mix = 1.0f;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    std::string audioPath;
    float volume = 1.0f;
    float balance = 0.0f;
};

struct SkeletonData {
    // The pose properties animations write, one float each (attachment and draw order are switches).
    enum BoneChannel { kRotate, kX, kY, kScaleX, kScaleY, kShearX, kShearY, kBoneChannels };
    enum SlotChannel { kRed, kGreen, kBlue, kAlpha, kAttachment, kSlotChannels };

    std::string name;    // the file it came from
    std::string version; // the editor version that wrote it, "" when not given
    int majorVersion = 3;
    // The setup pose's bounding box as the editor wrote it, when it did.
    bool hasBounds = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float fps = 30.0f;

    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<Skin> skins;
    int defaultSkin = -1; // index into skins, -1 when there is none
    std::vector<EventData> events;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;
    std::vector<PhysicsConstraintData> physicsConstraints;
    std::vector<SkeletalAnimation> animations;
    std::shared_ptr<const Atlas> atlas; // keeps the regions the attachments point to

    int findBone(const std::string& boneName) const;
    int findSlot(const std::string& slotName) const;
    int findSkin(const std::string& skinName) const;
    int findEvent(const std::string& eventName) const;
    template <typename T> static int findNamed(const std::vector<T>& list, const std::string& name)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    const SkeletalAnimation* findAnimation(const std::string& animationName) const;

    uint32_t boneProperty(int bone, BoneChannel channel) const
    {
        return static_cast<uint32_t>(bone * kBoneChannels + channel);
    }
    uint32_t slotProperty(int slot, SlotChannel channel) const
    {
        return static_cast<uint32_t>(bones.size() * kBoneChannels +
                                     static_cast<size_t>(slot * kSlotChannels) + channel);
    }
    uint32_t drawOrderProperty() const
    {
        return static_cast<uint32_t>(bones.size() * kBoneChannels + slots.size() * kSlotChannels);
    }
    // Constraint values animations write, then per slot its deform and its sequence frame.
    enum { kIkChannels = 2, kTransformChannels = 6, kPathChannels = 5, kPhysicsChannels = 7 };
    uint32_t ikProperty(int constraint, int channel) const
    {
        return drawOrderProperty() + 1 + static_cast<uint32_t>(constraint * kIkChannels + channel);
    }
    uint32_t transformProperty(int constraint, int channel) const
    {
        return ikProperty(static_cast<int>(ikConstraints.size()), 0) +
               static_cast<uint32_t>(constraint * kTransformChannels + channel);
    }
    uint32_t pathProperty(int constraint, int channel) const
    {
        return transformProperty(static_cast<int>(transformConstraints.size()), 0) +
               static_cast<uint32_t>(constraint * kPathChannels + channel);
    }
    uint32_t physicsProperty(int constraint, int channel) const
    {
        return pathProperty(static_cast<int>(pathConstraints.size()), 0) +
               static_cast<uint32_t>(constraint * kPhysicsChannels + channel);
    }
    uint32_t deformProperty(int slot) const
    {
        return physicsProperty(static_cast<int>(physicsConstraints.size()), 0) + static_cast<uint32_t>(slot);
    }
    uint32_t sequenceProperty(int slot) const
    {
        return deformProperty(static_cast<int>(slots.size())) + static_cast<uint32_t>(slot);
    }
    uint32_t propertyCount() const { return sequenceProperty(static_cast<int>(slots.size())); }
};

} // namespace engine
