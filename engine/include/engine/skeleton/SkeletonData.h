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

enum class AttachmentType { Region, Mesh, LinkedMesh, BoundingBox, Path, Point, Clipping, Sequence };

// An attachment of a skin. Region attachments carry everything the renderer needs;
// the other kinds are read and kept (with their raw vertex list) but not drawn.
struct Attachment {
    AttachmentType type = AttachmentType::Region;
    std::string name;
    std::string path; // the atlas region it shows
    // Region attachments: placement in the bone's space and the picture's size.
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
    std::vector<float> vertices; // the other kinds' vertex list, as read (not scaled)
};

struct Skin {
    std::string name;
    // Per slot index: attachment name -> attachment.
    std::vector<std::unordered_map<std::string, Attachment>> attachments;

    const Attachment* find(int slot, const std::string& name) const;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    std::string audioPath;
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
    std::vector<SkeletalAnimation> animations;
    std::shared_ptr<const Atlas> atlas; // keeps the regions the attachments point to

    int findBone(const std::string& boneName) const;
    int findSlot(const std::string& slotName) const;
    int findSkin(const std::string& skinName) const;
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
    uint32_t propertyCount() const { return drawOrderProperty() + 1; }
};

} // namespace engine
