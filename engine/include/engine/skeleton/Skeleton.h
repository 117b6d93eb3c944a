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

// The local values a bone's world transform was last made from: its pose, or what
// the constraints turned it into (kept apart from Bone, which the frame walks often).
struct BonePose {
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float shearX = 0.0f;
    float shearY = 0.0f;
};

struct Slot {
    const SlotData* data = nullptr; // not owned: in the skeleton data
    int bone = 0;
    SkeletonColor color;
    SkeletonColor darkColor;
    const Attachment* attachment = nullptr; // not owned: in the skeleton data; null shows nothing
    // Deform keys applied to the attachments of `deformSource` (not owned; null: none):
    // absolute positions for unweighted vertices, offsets for weighted ones.
    const Attachment* deformSource = nullptr;
    std::vector<float> deform; // sized once for the slot's largest attachment
    int deformCount = 0;
    int sequenceIndex = -1; // -1: the sequence's setup frame
};

struct IkConstraint {
    const IkConstraintData* data = nullptr; // not owned
    float mix = 1.0f;
    float softness = 0.0f;
    int bendDirection = 1;
    bool compress = false;
    bool stretch = false;
    bool active = true;
};

struct TransformConstraint {
    const TransformConstraintData* data = nullptr; // not owned
    float mixRotate = 1.0f;
    float mixX = 1.0f;
    float mixY = 1.0f;
    float mixScaleX = 1.0f;
    float mixScaleY = 1.0f;
    float mixShearY = 1.0f;
    bool active = true;
};

struct PathConstraint {
    const PathConstraintData* data = nullptr; // not owned
    float position = 0.0f;
    float spacing = 0.0f;
    float mixRotate = 1.0f;
    float mixX = 1.0f;
    float mixY = 1.0f;
    bool active = true;
};

// A bone moved by a spring: it lags behind where its parents take it (by its
// inertia, as far as the limit lets it) and springs back (strength per unit of
// mass; damping 1 comes back without swinging past, 0 swings on; wind and gravity
// push it along x and down). Stepped at the constraint's fixed step from the
// skeleton's clock.
struct PhysicsConstraint {
    const PhysicsConstraintData* data = nullptr; // not owned
    float inertia = 1.0f;
    float strength = 100.0f;
    float damping = 1.0f;
    float massInverse = 1.0f;
    float wind = 0.0f;
    float gravity = 0.0f;
    float mix = 1.0f;
    bool active = true;
    // The simulation.
    bool reset = true;
    float lastTime = 0.0f;
    float remaining = 0.0f;
    float ux = 0.0f, uy = 0.0f; // where the bone was taken last step
    float xOffset = 0.0f, xVelocity = 0.0f;
    float yOffset = 0.0f, yVelocity = 0.0f;
    float cx = 0.0f, cy = 0.0f, tx = 0.0f, ty = 0.0f;
    float rotateOffset = 0.0f, rotateVelocity = 0.0f;
    float scaleOffset = 0.0f, scaleVelocity = 0.0f;
};

// How updateWorldTransform treats the physics constraints.
enum class PhysicsMode {
    None,   // leaves the bones where the pose puts them
    Reset,  // starts the simulation again from the pose
    Update, // steps the simulation up to the skeleton's clock
    Pose    // shows the simulation's last state without stepping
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
    // Recomputes every bone's transform in the skeleton's space from the local pose,
    // then applies the constraints in the data's order (each one's bones and those
    // under them are recomputed after it).
    void updateWorldTransform(PhysicsMode physics = PhysicsMode::Update);
    // Bone `bone`'s world transform from the given local values.
    void updateBone(Bone& bone, float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                    float shearY);
    // Sets a bone's applied local values from its world transform (after a
    // constraint moved it in the world).
    void updateAppliedTransform(Bone& bone);

    // False while the bone needs a skin that is not shown (or is under one that
    // does): it is not updated, and what hangs on it is not drawn.
    bool isBoneActive(int bone) const { return _active[static_cast<size_t>(bone)] != 0; }
    BonePose& applied(const Bone& bone) { return _applied[static_cast<size_t>(&bone - _bones.data())]; }
    const BonePose& applied(const Bone& bone) const
    {
        return _applied[static_cast<size_t>(&bone - _bones.data())];
    }

    // The skeleton's clock, which physics follows: advanced by the node every frame.
    void update(float delta) { _time += delta; }
    float getTime() const { return _time; }

    std::vector<IkConstraint>& getIkConstraints() { return _ik; }
    std::vector<TransformConstraint>& getTransformConstraints() { return _transform; }
    std::vector<PathConstraint>& getPathConstraints() { return _path; }
    std::vector<PhysicsConstraint>& getPhysicsConstraints() { return _physics; }
    const std::vector<PhysicsConstraint>& getPhysicsConstraints() const { return _physics; }
    // Constraints back to their setup values (physics starts again).
    void setConstraintsToSetupPose();

    // The attachment's vertices in the skeleton's space (two floats each) for the
    // slot, deform keys applied: `count` floats from vertex float `start` into `out`.
    // For regions the four corners. False (and `out` untouched) when it has none.
    bool computeWorldVertices(int slot, const Attachment& attachment, int start, int count, float* out) const;
    // The region a slot's attachment shows now (its sequence frame) and that
    // region's texture coordinates on its page (8 for a region, 2 per vertex for a mesh).
    const AtlasRegion* currentRegion(const Slot& slot, const Attachment& attachment, const float** uvs) const;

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
    // The axis-aligned box around what the slots draw in the current pose (regions
    // and meshes, clipping applied); an empty rectangle at the origin when nothing is drawn.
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
    // The constraint value a property id names, or null.
    float* constraintValue(uint32_t property);

private:
    struct Step {
        ConstraintKind kind;
        int index;
    };
    void updateActive();
    void applyIk(IkConstraint& c);
    void applyTransform(TransformConstraint& c);
    void applyPath(PathConstraint& c);
    void applyPhysics(PhysicsConstraint& c, PhysicsMode mode);
    // -1 for each axis the root bone mirrors, else 1: the skeleton's own axes, which
    // world-relative rotations, wind and gravity follow so a mirrored skeleton is
    // the mirror image of the unmirrored one.
    void rootFlip(float& x, float& y) const;
    // Recomputes the bones under any bone marked in _moved, marking them in turn.
    void updateBonesBelowMoved();

    std::shared_ptr<const SkeletonData> _data;
    std::vector<IkConstraint> _ik;
    std::vector<TransformConstraint> _transform;
    std::vector<PathConstraint> _path;
    std::vector<PhysicsConstraint> _physics;
    std::vector<Step> _steps;       // every constraint, in update order
    std::vector<BonePose> _applied; // per bone
    std::vector<char> _moved;       // per bone, scratch of updateWorldTransform
    std::vector<char> _active;      // per bone, see isBoneActive
    // Scratch of the path constraint, sized once.
    std::vector<float> _pathWorld;
    std::vector<float> _pathCurves;
    std::vector<float> _pathSpaces;
    std::vector<float> _pathPositions;
    std::vector<float> _pathLengths;
    float _time = 0.0f;
    bool _allBonesActive = true;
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
