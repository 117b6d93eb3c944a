// The world transforms of Skeleton: each bone's from its local values and its
// parent's (after the bone's transform mode), the applied local values taken back
// from a world transform a constraint changed, and the whole update in the order
// the data gives, constraints and physics among the bones.
#include "engine/skeleton/Skeleton.h"

#include "skeleton/SkeletonMath.h"

#include <cmath>

namespace engine {

namespace {

using namespace skeleton_math;

// Below this a parent axis has no usable direction.
constexpr float kDegenerateLength = 1e-5f;

// The bone's world transform from the given local values (the parent's is current).
[[gnu::always_inline]] inline void poseBone(const std::vector<Bone>& bones, Bone& bone, float x, float y,
                                            float rotation, float scaleX, float scaleY, float shearX,
                                            float shearY)
{
    // (la, lc) is the local x axis and (lb, ld) the local y axis, each as long as its scale.
    float la, lb, lc, ld;
    const float rx = (rotation + shearX) * kRadiansPerDegree;
    if (shearX == 0.0f && shearY == 0.0f) {
        // The y axis is the x axis turned a quarter: one sine and cosine do.
        float sn, cs;
        // At a rotation of 90 with scales 2 and 3 this gives x axis (0, 2) and y axis (-3, 0).
        sincosf(rx, &sn, &cs);
        la = cs * scaleX;
        lc = sn * scaleX;
        lb = -sn * scaleY;
        ld = cs * scaleY;
    } else {
        // shearX went into rx alone and shearY goes in here alone, so each shear turns one axis
        // and leaves the other where the rotation put it.
        const float ry = (rotation + 90.0f + shearY) * kRadiansPerDegree;
        la = std::cos(rx) * scaleX;
        lc = std::sin(rx) * scaleX;
        lb = std::cos(ry) * scaleY;
        ld = std::sin(ry) * scaleY;
    }
    // With no parent, the local values already are the world transform.
    if (bone.parent < 0) {
        bone.a = la;
        bone.b = lb;
        bone.c = lc;
        bone.d = ld;
        bone.worldX = x;
        bone.worldY = y;
        return;
    }
    const Bone& parent = bones[static_cast<size_t>(bone.parent)];
    // The origin goes through the parent's full axes even when the transform mode changes the ones
    // used below. updateAppliedTransform inverts the position the same way, so the two must change
    // together.
    bone.worldX = parent.a * x + parent.b * y + parent.worldX;
    bone.worldY = parent.c * x + parent.d * y + parent.worldY;
    float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
    if (bone.data->transformMode != TransformMode::Normal) {
        effectiveParent(bone, &parent, pa, pb, pc, pd);
    }
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
}

} // namespace

void skeleton_math::effectiveParent(const Bone& bone, const Bone* parent, float& pa, float& pb, float& pc,
                                    float& pd)
{
    // Identity axes let callers treat a root like any other bone, without a branch of their own.
    if (!parent) {
        pa = 1.0f;
        pb = 0.0f;
        pc = 0.0f;
        pd = 1.0f;
        return;
    }
    pa = parent->a;
    pb = parent->b;
    pc = parent->c;
    pd = parent->d;
    switch (bone.data->transformMode) {
    case TransformMode::Normal:
        break;
    // The bone's own rotation, scale and shear then become its world axes unchanged.
    case TransformMode::OnlyTranslation:
        pa = 1.0f;
        pb = 0.0f;
        pc = 0.0f;
        pd = 1.0f;
        break;
    case TransformMode::NoRotationOrReflection: {
        // Keep the parent's scale along the skeleton's own axes.
        const float sx = std::sqrt(pa * pa + pc * pc);
        // The determinant over the x length is the y axis's extent square to x, so a sheared
        // parent passes on no shear, and fabs drops its mirroring. Parent axes (0, 2) and (-3, 0)
        // give sx 2 and sy 6 / 2 = 3. A collapsed x axis can't be divided by, so the plain y
        // length stands in.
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
        // The y axis is rebuilt square to x at unit length, which drops shear too. A parent with x
        // axis (2, 0) and y axis (0, -3) has determinant -6: NoScale yields a y axis of (0, -1),
        // NoScaleOrReflection (0, 1).
        pb = -sn * flip;
        pd = cs * flip;
        break;
    }
    }
}

void Skeleton::updateBone(Bone& bone, float x, float y, float rotation, float scaleX, float scaleY,
                          float shearX, float shearY)
{
    // Only the applied values are written, not the bone's own pose fields, so the next full update
    // can start again from the pose.
    applied(bone).x = x;
    applied(bone).y = y;
    applied(bone).rotation = rotation;
    applied(bone).scaleX = scaleX;
    applied(bone).scaleY = scaleY;
    applied(bone).shearX = shearX;
    applied(bone).shearY = shearY;
    poseBone(_bones, bone, x, y, rotation, scaleX, scaleY, shearX, shearY);
}

void Skeleton::updateAppliedTransform(Bone& bone)
{
    const Bone* parent = bone.parent < 0 ? nullptr : &_bones[static_cast<size_t>(bone.parent)];
    float pa, pb, pc, pd;
    effectiveParent(bone, parent, pa, pb, pc, pd);
    const float det = pa * pd - pb * pc;
    // Flattened axes have no inverse; the applied values then stay as they were.
    if (std::fabs(det) < 1e-12f) {
        return;
    }
    const float pid = 1.0f / det;
    const float dx = bone.worldX - (parent ? parent->worldX : 0.0f);
    const float dy = bone.worldY - (parent ? parent->worldY : 0.0f);
    if (parent) {
        // The position goes through the parent's full axes, whatever the mode.
        const float fd = parent->a * parent->d - parent->b * parent->c;
        // Tested apart from det because the mode can hide a collapsed parent: under
        // OnlyTranslation det is 1 even when the parent's scale is 0. Only the position is then
        // left as it was.
        if (std::fabs(fd) > 1e-12f) {
            applied(bone).x = (dx * parent->d - dy * parent->b) / fd;
            applied(bone).y = (dy * parent->a - dx * parent->c) / fd;
        }
    } else {
        applied(bone).x = dx;
        applied(bone).y = dy;
    }
    const float ia = pid * pd, ib = pid * pb, ic = pid * pc, id = pid * pa;
    // The inverse of the parent's axes times the bone's world axes: (ra, rc) is the local x axis,
    // (rb, rd) the local y axis.
    const float ra = ia * bone.a - ib * bone.c;
    const float rb = ia * bone.b - ib * bone.d;
    const float rc = id * bone.c - ic * bone.a;
    const float rd = id * bone.d - ic * bone.b;
    // Four matrix values can't tell shearX from rotation, so the x axis's whole angle goes to
    // rotation.
    applied(bone).shearX = 0.0f;
    applied(bone).scaleX = std::sqrt(ra * ra + rc * rc);
    if (applied(bone).scaleX > 1e-4f) {
        const float localDet = ra * rd - rb * rc;
        applied(bone).scaleY = std::sqrt(rb * rb + rd * rd) * (localDet < 0.0f ? -1.0f : 1.0f);
        applied(bone).shearY = -std::atan2(ra * rb + rc * rd, localDet) * kDegreesPerRadian;
        applied(bone).rotation = std::atan2(rc, ra) * kDegreesPerRadian;
    } else {
        // An x axis this short gives no reliable angle, so its scale becomes exactly 0.
        applied(bone).scaleX = 0.0f;
        applied(bone).scaleY = std::sqrt(rb * rb + rd * rd);
        applied(bone).shearY = 0.0f;
        applied(bone).rotation = 90.0f - std::atan2(rd, rb) * kDegreesPerRadian;
    }
}

void Skeleton::updateBonesBelowMoved()
{
    // One pass reaches every depth only because parents come before their children in _bones: a
    // bone marked here is seen by its children later in the loop.
    for (Bone& bone : _bones) {
        const size_t i = static_cast<size_t>(&bone - _bones.data());
        // A bone the constraint itself moved keeps the world transform it was given. An inactive
        // bone is neither updated nor marked, so the marks don't spread through it.
        if (bone.parent >= 0 && _moved[static_cast<size_t>(bone.parent)] && !_moved[i] && _active[i]) {
            // Applied values, not the pose, so that what earlier constraints did to this bone
            // survives.
            updateBone(bone, applied(bone).x, applied(bone).y, applied(bone).rotation, applied(bone).scaleX,
                       applied(bone).scaleY, applied(bone).shearX, applied(bone).shearY);
            _moved[i] = 1;
        }
    }
}

void Skeleton::updateWorldTransform(PhysicsMode physics)
{
    if (_steps.empty() && _allBonesActive) {
        // Nothing reads the applied values: the pose alone makes the transforms.
        for (Bone& bone : _bones) {
            // This path leaves the applied values untouched, so they may be out of date
            // afterwards.
            poseBone(_bones, bone, bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY, bone.shearX,
                     bone.shearY);
        }
        return;
    }
    // Every active bone goes back to its pose before the first step; otherwise a constraint would
    // mix on top of its own result from the last update and drift. Inactive bones keep their last
    // world transform.
    for (Bone& bone : _bones) {
        if (_active[static_cast<size_t>(&bone - _bones.data())]) {
            updateBone(bone, bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY, bone.shearX,
                       bone.shearY);
        }
    }
    for (const Step& step : _steps) {
        // Marks belong to one step. Left over, they would make bones already brought up to date
        // look as if this constraint had placed them, and they would be skipped.
        std::fill(_moved.begin(), _moved.end(), 0);
        const auto i = static_cast<size_t>(step.index);
        switch (step.kind) {
        case ConstraintKind::Ik:
            if (_ik[i].active) {
                applyIk(_ik[i]);
            }
            break;
        case ConstraintKind::Transform:
            if (_transform[i].active) {
                applyTransform(_transform[i]);
            }
            break;
        case ConstraintKind::Path:
            if (_path[i].active) {
                applyPath(_path[i]);
            }
            break;
        case ConstraintKind::Physics:
            if (_physics[i].active) {
                applyPhysics(_physics[i], physics);
            }
            break;
        }
        // Must run before the next step, which may read world transforms of bones below the ones
        // just moved. After an inactive constraint there are no marks and nothing changes.
        updateBonesBelowMoved();
    }
}

} // namespace engine
