// One skeleton's pose: the local values of every bone, their transforms in the
// skeleton's space, and each slot's colour, attachment and drawing order. Built
// over shared SkeletonData (which it keeps alive) and owned by the node that shows
// it. The skeleton's space is the showing node's own space: the root bone's origin
// sits at the node's (0, 0), y up, angles counter-clockwise as in the editor.
//
// Nothing here allocates after construction: posing, mixing and the world
// transforms run every frame. Main thread only.
#pragma once

#include "engine/base/Types.h"
#include "engine/skeleton/SkeletonData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Bone {
    const BoneData* data = nullptr; // not owned: in the skeleton data
    int parent = -1;                // index into the skeleton's bones, -1 for the root
    // The local pose, as the setup pose and the animations set it.
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float shearX = 0.0f;
    float shearY = 0.0f;
    // The bone in the skeleton's space after updateWorldTransform: its x axis is
    // (a, c), its y axis (b, d), its origin (worldX, worldY).
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float worldX = 0.0f;
    float worldY = 0.0f;

    Vec2 localToWorld(const Vec2& p) const
    {
        return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY};
    }
};

struct Slot {
    const SlotData* data = nullptr; // not owned: in the skeleton data
    int bone = 0;
    SkeletonColor color;
    SkeletonColor darkColor;
    const Attachment* attachment = nullptr; // not owned: in the skeleton data; null shows nothing
};

class Skeleton {
public:
    // `data` must not be null. The skeleton starts in the setup pose with its world transforms computed.
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& getData() const { return *_data; }
    const std::shared_ptr<const SkeletonData>& getSharedData() const { return _data; }

    std::vector<Bone>& getBones() { return _bones; }
    const std::vector<Bone>& getBones() const { return _bones; }
    std::vector<Slot>& getSlots() { return _slots; }
    const std::vector<Slot>& getSlots() const { return _slots; }
    // Slot indices, first drawn first.
    std::vector<int>& getDrawOrder() { return _drawOrder; }
    const std::vector<int>& getDrawOrder() const { return _drawOrder; }
    Bone* findBone(const std::string& name);
    Slot* findSlot(const std::string& name);

    void setToSetupPose();
    void setBonesToSetupPose();
    // Colours, attachments and the drawing order.
    void setSlotsToSetupPose();
    // Recomputes every bone's transform in the skeleton's space from the local pose.
    void updateWorldTransform();

    // False (and the skin unchanged) for an unknown name. Slots keep showing the
    // attachments of the same names, now from the new skin where it has them.
    bool setSkin(const std::string& skinName);
    const Skin* getSkin() const { return _skin; }
    // From the skin, else from the default skin; null for an empty or unknown name.
    const Attachment* getAttachment(int slot, const std::string& attachmentName) const;
    // An empty attachment name shows nothing; false when the slot or attachment is unknown.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);

    // The four corners of the slot's region attachment in the skeleton's space, in
    // the order of Attachment::corners; false when the slot shows no region attachment.
    bool computeRegionVertices(int slot, float out[8]) const;
    // The axis-aligned box around the region attachments in the current pose; an
    // empty rectangle at the origin when there are none.
    Rect computeBounds() const;

    // --- bookkeeping of animation mixing (SkeletalAnimation, AnimationState) ---
    // Stamps are handed out in increasing order. beginPose starts a frame's posing
    // and gives its first stamp; peekStamp is the next one to be taken.
    uint32_t beginPose();
    uint32_t peekStamp() const { return _nextStamp; }
    uint32_t takeStamp() { return _nextStamp++; }
    uint32_t* propertyStamps() { return _stamps.data(); }
    // The value each property had before the entries mixing out on its track wrote it.
    float* mixBases() { return _mixBases.data(); }
    // Moves the property `alpha` of the way back to its mix base; attachments and the
    // drawing order go back to the setup pose.
    void mixTowardBase(uint32_t property, float alpha);

private:
    std::shared_ptr<const SkeletonData> _data;
    std::vector<Bone> _bones;
    std::vector<Slot> _slots;
    std::vector<int> _drawOrder;
    const Skin* _skin = nullptr; // not owned: in the skeleton data
    std::vector<uint32_t> _stamps;
    std::vector<float> _mixBases;
    uint32_t _nextStamp = 1;
};

// The shortest turn from `from` to `to`, in degrees, -180 to 180.
float shortestAngle(float from, float to);

} // namespace engine
