/*
 * Finds the parts of loaded skeleton data by name. Apart from the attachment lookup in a skin,
 * these are searches in list order where the first match wins, so callers should keep the result
 * instead of searching each frame. A miss gives -1 or null.
 */
#include "engine/skeleton/SkeletonData.h"

namespace engine {

const Attachment* Skin::find(int slot, const std::string& attachmentName) const
{
    // A skin may hold fewer slot entries than the skeleton has slots; a slot beyond its end simply
    // has no attachment there.
    if (slot < 0 || static_cast<size_t>(slot) >= attachments.size()) {
        return nullptr;
    }
    const auto& bySlot = attachments[static_cast<size_t>(slot)];
    auto it = bySlot.find(attachmentName);
    return it == bySlot.end() ? nullptr : &it->second;
}

int SkeletonData::findBone(const std::string& boneName) const
{
    for (const BoneData& bone : bones) {
        if (bone.name == boneName) {
            // Returns the stored index, not the loop position. Skeleton uses it to index its own
            // bones, so the two must agree.
            return bone.index;
        }
    }
    return -1;
}

int SkeletonData::findSlot(const std::string& slotName) const
{
    for (const SlotData& slot : slots) {
        if (slot.name == slotName) {
            return slot.index;
        }
    }
    return -1;
}

int SkeletonData::findSkin(const std::string& skinName) const
{
    for (size_t i = 0; i < skins.size(); ++i) {
        if (skins[i].name == skinName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int SkeletonData::findEvent(const std::string& eventName) const
{
    return findNamed(events, eventName);
}

// The pointer leads into the list itself and is valid only while this data lives and the list is
// unchanged.
const SkeletalAnimation* SkeletonData::findAnimation(const std::string& animationName) const
{
    for (const SkeletalAnimation& animation : animations) {
        if (animation.getName() == animationName) {
            return &animation;
        }
    }
    return nullptr;
}

} // namespace engine
