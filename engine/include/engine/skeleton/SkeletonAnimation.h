// A node showing one skeleton in the editor's skeleton format, animated on tracks.
// The skeleton's data comes from the shared SkeletonDataCache; the node owns its own
// pose (Skeleton) and playback (AnimationState). The skeleton's origin is the node's
// (0, 0), so the node's position places the root bone; anchor and content size play
// no part. Time advances in update(dt), scheduled while the node runs, so pausing the
// node, the scheduler's targets or the director freezes it; hidden nodes keep
// animating. Each frame advances the skeleton's clock (physics follows it), applies
// the tracks and recomputes the bones' transforms and constraints; the renderer
// draws what getDrawData gives (this node makes no drawing call itself).
//
// Creation fails (null) when a file is missing, is not JSON or lacks the skeleton
// structure, with one log line naming the file and the reason. A caller that must go
// on without the skeleton makes a stand-in for it instead (createStandIn): a node
// that shows nothing and plays every animation asked of it as one of no length, so
// its listeners hear the animation start and complete on its next update.
//
// Listeners are called during the frame's update, or at once for changes made by the
// caller; they may change the animations, and the node stays alive until they
// return. Main thread only.
#pragma once

#include "engine/scene/Node.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonDrawData.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class SkeletonAnimation : public Node {
public:
    static SkeletonAnimation* createWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                                 float scale = 1.0f);
    static SkeletonAnimation* createWithData(std::shared_ptr<const SkeletonData> data);
    // For `jsonFile`, which could not be loaded: no bones, no drawing, an empty box at
    // its origin; one log line says so. Never null.
    static SkeletonAnimation* createStandIn(const std::string& jsonFile);
    bool isStandIn() const { return _standIn; }
    bool initWithJsonFile(const std::string& jsonFile, const std::string& atlasFile, float scale);
    bool initWithData(std::shared_ptr<const SkeletonData> data);

    // --- playing (see AnimationState) ---
    // Null, with a log line and a missing-animation report, for an unknown name; the track is left as it was.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0.0f);
    // False when either name is unknown.
    bool setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);
    TrackEntry* getCurrent(int trackIndex = 0) const;
    void clearTrack(int trackIndex = 0);
    void clearTracks();
    // Multiplies every track's time; entries have their own scale too.
    void setTimeScale(float timeScale);
    float getTimeScale() const;
    // Null (without a report) when there is none of that name.
    const SkeletalAnimation* findAnimation(const std::string& name) const;

    // --- pose; each change recomputes the bones' transforms at once ---
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    bool setSkin(const std::string& skinName);
    // An empty attachment name hides the slot's attachment.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    void updateWorldTransform();

    // --- listeners: for every entry of this node, or for one entry ---
    void setStartListener(const TrackEntryListener& listener);
    void setEndListener(const TrackEntryListener& listener);
    // Called each time an entry finishes a loop (once for a non-looping entry).
    void setCompleteListener(const TrackEntryListener& listener);
    void setTrackStartListener(TrackEntry* entry, const TrackEntryListener& listener);
    void setTrackEndListener(TrackEntry* entry, const TrackEntryListener& listener);
    void setTrackCompleteListener(TrackEntry* entry, const TrackEntryListener& listener);

    // --- for the renderer and for tools ---
    Skeleton& getSkeleton() { return *_skeleton; }
    const Skeleton& getSkeleton() const { return *_skeleton; }
    AnimationState& getState() { return *_state; }
    const SkeletonData& getSkeletonData() const { return _skeleton->getData(); }
    // The setup pose's box in the node's space: the one the file gives, else the
    // box around what the setup pose draws (else the file's width and height at the origin).
    const Rect& getSkeletonBounds() const { return _setupBounds; }
    // The box around what the current pose draws (regions and meshes where their
    // vertices are, clipping applied), in the parent's space through the node's
    // transform; the setup box when the pose draws nothing.
    Rect getBoundingBox() const override;
    // What the current pose draws, built afresh from it (for the renderer).
    const SkeletonDrawData& getDrawData() const;
    // Hears every event key the node's animations pass (see AnimationState).
    void setEventListener(const TrackEventListener& listener);
    void setTrackEventListener(TrackEntry* entry, const TrackEventListener& listener);

    void update(float dt) override;
    void onEnter() override;

    SkeletonAnimation();

protected:
    ~SkeletonAnimation() override;

private:
    // A stand-in's animation of that name, made the first time it is asked for.
    const SkeletalAnimation* standInAnimation(const std::string& name);

    bool _standIn = false;
    // Before the state, which points into them.
    std::map<std::string, std::unique_ptr<SkeletalAnimation>> _standInAnimations;
    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationState> _state;
    Rect _setupBounds;
    mutable SkeletonDrawData _drawData;
};

} // namespace engine
