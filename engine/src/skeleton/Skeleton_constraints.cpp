// The constraints of Skeleton: IK, transform, path and physics, each applied to
// world transforms already computed, leaving its bones' applied local values in
// step with what it did so the bones under them follow.
#include "engine/skeleton/Skeleton.h"

#include "skeleton/SkeletonMath.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using namespace skeleton_math;
// Path curves are measured in this many straight pieces each.
constexpr int kPathSegments = static_cast<int>(kPathSegmentsPerCurve);

// Brings an angle in degrees into -180..180, both ends included. fmod keeps the sign of its input
// and leaves less than a full turn, so one correction is enough: -190 becomes 170, and 540 becomes
// 180 and stays there.
float wrap180(float r)
{
    r = std::fmod(r, 360.0f);
    return r > 180.0f ? r - 360.0f : (r < -180.0f ? r + 360.0f : r);
}

float wrapPi(float r)
{
    r = std::fmod(r, 2.0f * kPi);
    return r > kPi ? r - 2.0f * kPi : (r < -kPi ? r + 2.0f * kPi : r);
}

// Turns both world axes, the columns (a, c) and (b, d), by r radians about the bone's origin.
// Their lengths and the angle between them are kept and worldX and worldY are untouched, but the
// applied local values are not updated, so callers finish with updateAppliedTransform.
void rotateAxes(Bone& bone, float r)
{
    const float cs = std::cos(r), sn = std::sin(r);
    // Copies are needed because a and b are overwritten before the new c and d are worked out from
    // them.
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
    bone.a = cs * a - sn * c;
    bone.b = cs * b - sn * d;
    bone.c = sn * a + cs * c;
    bone.d = sn * b + cs * d;
}

// The axes `bone` turns in: its parent's after its transform mode.
struct Axes {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;

    float det() const { return a * d - b * c; }
};

Axes parentAxes(const std::vector<Bone>& bones, const Bone& bone)
{
    Axes p;
    effectiveParent(bone, bone.parent < 0 ? nullptr : &bones[static_cast<size_t>(bone.parent)], p.a, p.b, p.c,
                    p.d);
    return p;
}

// A world direction in the space of `axes` (inverse of the axes, reflection and all).
bool toAxes(const Axes& axes, float wx, float wy, float& x, float& y)
{
    const float det = axes.det();
    if (std::fabs(det) < 1e-12f) {
        return false;
    }
    x = (wx * axes.d - wy * axes.b) / det;
    y = (wy * axes.a - wx * axes.c) / det;
    return true;
}

// A bone's local vector (x, y) turned by its scale and shears but not its rotation:
// local rotation r then turns it by r within the parent's axes.
void unrotated(const BonePose& pose, float x, float y, float& ox, float& oy)
{
    const float rx = pose.shearX * kRadiansPerDegree;
    const float ry = (90.0f + pose.shearY) * kRadiansPerDegree;
    ox = std::cos(rx) * pose.scaleX * x + std::cos(ry) * pose.scaleY * y;
    oy = std::sin(rx) * pose.scaleX * x + std::sin(ry) * pose.scaleY * y;
}

// The local rotation (degrees) that points the bone's unrotated vector (lx, ly) along
// the world direction (wx, wy) through its parent's axes. Solving through the axes,
// not by subtracting world angles, keeps a mirrored parent mirroring the result.
float rotationToward(const Axes& axes, float wx, float wy, float lx, float ly, float fallback)
{
    float x, y;
    if (!toAxes(axes, wx, wy, x, y) || (x == 0.0f && y == 0.0f) || (lx == 0.0f && ly == 0.0f)) {
        return fallback;
    }
    return (std::atan2(y, x) - std::atan2(ly, lx)) * kDegreesPerRadian;
}

} // namespace

void Skeleton::applyIk(IkConstraint& c)
{
    const IkConstraintData& d = *c.data;
    const Bone& target = _bones[static_cast<size_t>(d.target)];
    const float alpha = c.mix;
    if (alpha == 0.0f) {
        return;
    }
    Bone& parent = _bones[static_cast<size_t>(d.bones[0])];
    const BonePose parentPose = applied(parent);
    const Axes parentSpace = parentAxes(_bones, parent);
    if (d.bones.size() == 1) {
        // Turn the bone's x axis toward the target, in its parent's space.
        const float wx = target.worldX - parent.worldX, wy = target.worldY - parent.worldY;
        float ax, ay;
        unrotated(parentPose, 1.0f, 0.0f, ax, ay);
        const float toward = rotationToward(parentSpace, wx, wy, ax, ay, parentPose.rotation);
        const float rotation = parentPose.rotation + wrap180(toward - parentPose.rotation) * alpha;
        float sx = parentPose.scaleX, sy = parentPose.scaleY;
        float tx, ty;
        if ((c.compress || c.stretch) && toAxes(parentSpace, wx, wy, tx, ty)) {
            // Lengths in the parent's space, where the bone's own scale applies.
            const float b = parent.data->length * std::fabs(sx);
            const float dd = std::sqrt(tx * tx + ty * ty);
            if (((c.compress && dd < b) || (c.stretch && dd > b)) && b > 1e-4f) {
                const float s = (dd / b - 1.0f) * alpha + 1.0f;
                sx *= s;
                if (d.uniform) {
                    sy *= s;
                }
            }
        }
        updateBone(parent, parentPose.x, parentPose.y, rotation, sx, sy, parentPose.shearX,
                   parentPose.shearY);
        _moved[static_cast<size_t>(d.bones[0])] = 1;
        return;
    }
    // Two bones: the triangle of the parent, the child's origin and the target, its
    // sides the parent's reach to the child, the child's length and the target's
    // distance, solved in the world and turned back into local rotations through
    // each bone's parent axes.
    Bone& child = _bones[static_cast<size_t>(d.bones[1])];
    const BonePose childPose = applied(child);
    const float px = parent.worldX, py = parent.worldY;
    const float l1 = std::hypot(child.worldX - px, child.worldY - py);
    const float l2 = child.data->length * std::hypot(child.a, child.c);
    float tx = target.worldX - px, ty = target.worldY - py;
    float dist = std::hypot(tx, ty);
    if (l1 < 1e-4f || dist < 1e-4f) {
        return;
    }
    if (c.softness > 0.0f) {
        // Near full reach the chain slows down instead of snapping straight.
        const float softStart = l1 + l2 - c.softness;
        if (dist > softStart) {
            const float p = std::min(1.0f, (dist - softStart) / (c.softness * 2.0f)) - 1.0f;
            const float reduced = dist - c.softness * (1.0f - p * p);
            tx *= reduced / dist;
            ty *= reduced / dist;
            dist = reduced;
        }
    }
    float parentScale = 1.0f;
    if (c.stretch && l2 > 0.0f && dist > l1 + l2) {
        parentScale = (dist / (l1 + l2) - 1.0f) * alpha + 1.0f;
    }
    // The bend is the chain's own: a mirrored space above it mirrors the bend too.
    const float bend = (c.bendDirection < 0 ? -1.0f : 1.0f) * (parentSpace.det() < 0.0f ? -1.0f : 1.0f);
    float cosParent = (dist * dist + l1 * l1 - l2 * l2) / (2.0f * dist * l1);
    cosParent = std::min(1.0f, std::max(-1.0f, cosParent));
    float cosJoint = l2 > 0.0f ? (l1 * l1 + l2 * l2 - dist * dist) / (2.0f * l1 * l2) : -1.0f;
    cosJoint = std::min(1.0f, std::max(-1.0f, cosJoint));
    const float toChild = std::atan2(ty, tx) - bend * std::acos(cosParent);
    const float childWorld = toChild + bend * (kPi - std::acos(cosJoint));
    BonePose pose = parentPose;
    pose.scaleX *= parentScale;
    pose.scaleY *= d.uniform ? parentScale : 1.0f;
    // The parent turns so that its line to the child's origin lies along `toChild`.
    float cx, cy;
    unrotated(pose, childPose.x, childPose.y, cx, cy);
    const float parentLocal =
        rotationToward(parentSpace, std::cos(toChild), std::sin(toChild), cx, cy, parentPose.rotation);
    const float parentRotation = parentPose.rotation + wrap180(parentLocal - parentPose.rotation) * alpha;
    updateBone(parent, pose.x, pose.y, parentRotation, pose.scaleX, pose.scaleY, pose.shearX, pose.shearY);
    // The child's x axis along the second side, measured against the parent now.
    float ax, ay;
    unrotated(childPose, 1.0f, 0.0f, ax, ay);
    const float childLocal = rotationToward(parentAxes(_bones, child), std::cos(childWorld),
                                            std::sin(childWorld), ax, ay, childPose.rotation);
    const float childRotation = childPose.rotation + wrap180(childLocal - childPose.rotation) * alpha;
    updateBone(child, childPose.x, childPose.y, childRotation, childPose.scaleX, childPose.scaleY,
               childPose.shearX, childPose.shearY);
    _moved[static_cast<size_t>(d.bones[0])] = 1;
    _moved[static_cast<size_t>(d.bones[1])] = 1;
}

void Skeleton::rootFlip(float& x, float& y) const
{
    const BonePose& root = _applied.front();
    x = root.scaleX < 0.0f ? -1.0f : 1.0f;
    y = root.scaleY < 0.0f ? -1.0f : 1.0f;
}

void Skeleton::applyTransform(TransformConstraint& c)
{
    const TransformConstraintData& d = *c.data;
    const Bone& target = _bones[static_cast<size_t>(d.target)];
    // World offsets turn the target's way: against the clock in a mirrored target.
    const float targetMirror = target.a * target.d - target.b * target.c < 0.0f ? -1.0f : 1.0f;
    const float offsetRotation = d.offsetRotation * kRadiansPerDegree * targetMirror;
    const float offsetShearY = d.offsetShearY * kRadiansPerDegree * targetMirror;
    float flipX, flipY;
    rootFlip(flipX, flipY);
    const float flip = flipX * flipY;
    for (int index : d.bones) {
        Bone& bone = _bones[static_cast<size_t>(index)];
        _moved[static_cast<size_t>(index)] = 1;
        if (d.local) {
            float rotation = applied(bone).rotation, x = applied(bone).x, y = applied(bone).y,
                  sx = applied(bone).scaleX, sy = applied(bone).scaleY, shearY = applied(bone).shearY;
            if (d.relative) {
                rotation += (applied(target).rotation + d.offsetRotation) * c.mixRotate;
                x += (applied(target).x + d.offsetX) * c.mixX;
                y += (applied(target).y + d.offsetY) * c.mixY;
                sx *= ((applied(target).scaleX - 1.0f + d.offsetScaleX) * c.mixScaleX) + 1.0f;
                sy *= ((applied(target).scaleY - 1.0f + d.offsetScaleY) * c.mixScaleY) + 1.0f;
                shearY += (applied(target).shearY + d.offsetShearY) * c.mixShearY;
            } else {
                rotation += wrap180(applied(target).rotation - rotation + d.offsetRotation) * c.mixRotate;
                x += (applied(target).x - x + d.offsetX) * c.mixX;
                y += (applied(target).y - y + d.offsetY) * c.mixY;
                if (sx != 0.0f) {
                    sx += (applied(target).scaleX - sx + d.offsetScaleX) * c.mixScaleX;
                }
                if (sy != 0.0f) {
                    sy += (applied(target).scaleY - sy + d.offsetScaleY) * c.mixScaleY;
                }
                shearY += wrap180(applied(target).shearY - shearY + d.offsetShearY) * c.mixShearY;
            }
            updateBone(bone, x, y, rotation, sx, sy, applied(bone).shearX, shearY);
            continue;
        }
        const float targetAngle = std::atan2(target.c, target.a);
        if (c.mixRotate != 0.0f) {
            // Relative to the skeleton's axes as its root mirrors them, so that a
            // mirrored skeleton turns its bones the mirrored way.
            const float r = d.relative
                                ? flip * std::atan2(flipY * target.c, flipX * target.a) + offsetRotation
                                : targetAngle - std::atan2(bone.c, bone.a) + offsetRotation;
            rotateAxes(bone, wrapPi(r) * c.mixRotate);
        }
        if (c.mixX != 0.0f || c.mixY != 0.0f) {
            const float wx = target.a * d.offsetX + target.b * d.offsetY + target.worldX;
            const float wy = target.c * d.offsetX + target.d * d.offsetY + target.worldY;
            bone.worldX += (d.relative ? wx : wx - bone.worldX) * c.mixX;
            bone.worldY += (d.relative ? wy : wy - bone.worldY) * c.mixY;
        }
        if (c.mixScaleX != 0.0f) {
            const float s = std::hypot(bone.a, bone.c);
            const float ts = std::hypot(target.a, target.c);
            const float f = d.relative
                                ? (ts - 1.0f + d.offsetScaleX) * c.mixScaleX + 1.0f
                                : (s > 1e-5f ? (s + (ts - s + d.offsetScaleX) * c.mixScaleX) / s : 1.0f);
            bone.a *= f;
            bone.c *= f;
        }
        if (c.mixScaleY != 0.0f) {
            const float s = std::hypot(bone.b, bone.d);
            const float ts = std::hypot(target.b, target.d);
            const float f = d.relative
                                ? (ts - 1.0f + d.offsetScaleY) * c.mixScaleY + 1.0f
                                : (s > 1e-5f ? (s + (ts - s + d.offsetScaleY) * c.mixScaleY) / s : 1.0f);
            bone.b *= f;
            bone.d *= f;
        }
        if (c.mixShearY != 0.0f) {
            // The angle from the x axis to the y axis is a quarter turn, the other way
            // round in a mirrored bone.
            const float by = std::atan2(bone.d, bone.b);
            const float targetShear = std::atan2(target.d, target.b) - targetAngle;
            float r = d.relative ? wrapPi(targetShear - targetMirror * kPi / 2.0f) + offsetShearY
                                 : wrapPi(targetShear - (by - std::atan2(bone.c, bone.a))) + offsetShearY;
            r = by + r * c.mixShearY;
            const float s = std::hypot(bone.b, bone.d);
            bone.b = std::cos(r) * s;
            bone.d = std::sin(r) * s;
        }
        updateAppliedTransform(bone);
    }
}

namespace {

void bezierPoint(const float* p, float t, float& x, float& y, float& angle)
{
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    x = b0 * p[0] + b1 * p[2] + b2 * p[4] + b3 * p[6];
    y = b0 * p[1] + b1 * p[3] + b2 * p[5] + b3 * p[7];
    // The derivative. Where it vanishes (a handle left on its knot, at the ends of
    // most paths) the curve still heads somewhere: along the next control point
    // that differs, which is where the curve leaves the knot.
    float dx = 3.0f * (u * u * (p[2] - p[0]) + 2.0f * u * t * (p[4] - p[2]) + t * t * (p[6] - p[4]));
    float dy = 3.0f * (u * u * (p[3] - p[1]) + 2.0f * u * t * (p[5] - p[3]) + t * t * (p[7] - p[5]));
    if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f) {
        const float sx = t < 0.5f ? p[0] : p[6], sy = t < 0.5f ? p[1] : p[7];
        const int order[3] = {t < 0.5f ? 2 : 4, t < 0.5f ? 4 : 2, t < 0.5f ? 6 : 0};
        for (int i : order) {
            dx = t < 0.5f ? p[i] - sx : sx - p[i];
            dy = t < 0.5f ? p[i + 1] - sy : sy - p[i + 1];
            if (std::fabs(dx) >= 1e-6f || std::fabs(dy) >= 1e-6f) {
                break;
            }
        }
    }
    angle = std::atan2(dy, dx);
}

// How fast the curve runs at t: the length of its derivative.
float bezierSpeed(const float* p, float t)
{
    const float u = 1.0f - t;
    const float dx = 3.0f * (u * u * (p[2] - p[0]) + 2.0f * u * t * (p[4] - p[2]) + t * t * (p[6] - p[4]));
    const float dy = 3.0f * (u * u * (p[3] - p[1]) + 2.0f * u * t * (p[5] - p[3]) + t * t * (p[7] - p[5]));
    return std::sqrt(dx * dx + dy * dy);
}

// The arc length of the curve from t0 to t1 by Gauss-Legendre quadrature: over a
// tenth of a curve the speed is smooth enough that four points are exact to far
// below a hundredth of a unit, where summing chords is off by parts in a thousand
// (units along a long path).
float bezierLength(const float* p, float t0, float t1)
{
    static const float kNodes[4] = {-0.861136312f, -0.339981044f, 0.339981044f, 0.861136312f};
    static const float kWeights[4] = {0.347854845f, 0.652145155f, 0.652145155f, 0.347854845f};
    const float half = (t1 - t0) * 0.5f, mid = (t0 + t1) * 0.5f;
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sum += kWeights[i] * bezierSpeed(p, mid + half * kNodes[i]);
    }
    return sum * half;
}

// The curve parameter in [t0, t1] at arc length `length` from t0: Newton's steps on
// the arc length from a start as if the speed were even over the piece.
float bezierParameter(const float* p, float t0, float t1, float pieceLength, float length)
{
    float t = pieceLength > 0.0f ? t0 + (t1 - t0) * std::min(std::max(length / pieceLength, 0.0f), 1.0f) : t0;
    for (int step = 0; step < 3; ++step) {
        const float speed = bezierSpeed(p, t);
        if (speed < 1e-6f) {
            break;
        }
        t = std::min(std::max(t - (bezierLength(p, t0, t) - length) / speed, t0), t1);
    }
    return t;
}

} // namespace

void Skeleton::applyPath(PathConstraint& c)
{
    const PathConstraintData& d = *c.data;
    const Slot& slot = _slots[static_cast<size_t>(d.target)];
    const Attachment* path = slot.attachment;
    if (!path || path->type != AttachmentType::Path ||
        (c.mixRotate == 0.0f && c.mixX == 0.0f && c.mixY == 0.0f)) {
        return;
    }
    const int vertexCount = path->vertexCount;
    const int curveCount = path->closed ? vertexCount / 3 : vertexCount / 3 - 1;
    if (curveCount <= 0 || static_cast<size_t>(vertexCount) * 2 > _pathWorld.size()) {
        return;
    }
    computeWorldVertices(d.target, *path, 0, vertexCount * 2, _pathWorld.data());
    // Curve k runs from point k over its out handle and the next point's in handle:
    // vertices are (in, point, out) triples.
    float* curves = _pathCurves.data(); // 8 floats per curve
    const int points = vertexCount / 3;
    for (int k = 0; k < curveCount; ++k) {
        const int next = (k + 1) % points;
        const float* w = _pathWorld.data();
        float* out = curves + k * 8;
        out[0] = w[(k * 3 + 1) * 2];
        out[1] = w[(k * 3 + 1) * 2 + 1];
        out[2] = w[(k * 3 + 2) * 2];
        out[3] = w[(k * 3 + 2) * 2 + 1];
        out[4] = w[(next * 3) * 2];
        out[5] = w[(next * 3) * 2 + 1];
        out[6] = w[(next * 3 + 1) * 2];
        out[7] = w[(next * 3 + 1) * 2 + 1];
    }
    // Lengths: measured in world when the path keeps a constant speed, else the
    // setup lengths the editor wrote.
    float* lengths = _pathLengths.data(); // per curve: length up to its end, then samples
    float total = 0.0f;
    for (int k = 0; k < curveCount; ++k) {
        float length = 0.0f;
        if (path->constantSpeed || path->lengths.size() < static_cast<size_t>(curveCount)) {
            for (int s = 0; s < kPathSegments; ++s) {
                length += bezierLength(curves + k * 8, static_cast<float>(s) / kPathSegments,
                                       static_cast<float>(s + 1) / kPathSegments);
                lengths[curveCount + k * kPathSegments + s] = total + length;
            }
        } else {
            length = path->lengths[static_cast<size_t>(k)] -
                     (k > 0 ? path->lengths[static_cast<size_t>(k) - 1] : 0.0f);
        }
        total += length;
        lengths[k] = total;
    }
    if (total <= 0.0f) {
        return;
    }
    // The offset turns the path's way: against the clock on a mirrored path.
    const Bone& pathBone = _bones[static_cast<size_t>(slot.bone)];
    const float offsetRotation = d.offsetRotation * kRadiansPerDegree *
                                 (pathBone.a * pathBone.d - pathBone.b * pathBone.c < 0.0f ? -1.0f : 1.0f);
    const size_t boneCount = d.bones.size();
    const bool tangents = d.rotateMode == PathRotateMode::Tangent;
    const size_t spaceCount = tangents ? boneCount : boneCount + 1;
    float* spaces = _pathSpaces.data();
    float lengthSum = 0.0f;
    for (size_t i = 0; i < boneCount; ++i) {
        const Bone& bone = _bones[static_cast<size_t>(d.bones[i])];
        lengthSum += bone.data->length * std::hypot(bone.a, bone.c);
    }
    spaces[0] = 0.0f;
    for (size_t i = 1; i < spaceCount; ++i) {
        const Bone& bone = _bones[static_cast<size_t>(d.bones[i - 1])];
        const float boneLength = bone.data->length * std::hypot(bone.a, bone.c);
        switch (d.spacingMode) {
        case PathSpacingMode::Length:
            spaces[i] = boneLength + c.spacing;
            break;
        case PathSpacingMode::Fixed:
            spaces[i] = c.spacing;
            break;
        case PathSpacingMode::Percent:
            spaces[i] = c.spacing * total;
            break;
        case PathSpacingMode::Proportional:
            spaces[i] = lengthSum > 0.0f ? c.spacing * total * boneLength / lengthSum : 0.0f;
            break;
        }
    }
    float* positions = _pathPositions.data(); // x, y, angle per space
    float distance = d.positionMode == PathPositionMode::Percent ? c.position * total : c.position;
    for (size_t i = 0; i < spaceCount; ++i) {
        distance += spaces[i];
        float at = distance;
        if (path->closed) {
            at = std::fmod(at, total);
            if (at < 0.0f) {
                at += total;
            }
        }
        float* out = positions + i * 3;
        // Past the ends an open path goes on straight along its end tangent.
        const float clamped = std::min(std::max(at, 0.0f), total);
        int k = 0;
        while (k + 1 < curveCount && lengths[k] < clamped) {
            ++k;
        }
        const float start = k > 0 ? lengths[k - 1] : 0.0f;
        const float curveLength = lengths[k] - start;
        float t = curveLength > 0.0f ? (clamped - start) / curveLength : 0.0f;
        if (path->constantSpeed || path->lengths.size() < static_cast<size_t>(curveCount)) {
            // Arc length to curve parameter: the measured piece it falls in, then
            // exactly within the piece.
            const float* samples = lengths + curveCount + k * kPathSegments;
            float previous = start;
            int s = 0;
            while (s + 1 < kPathSegments && samples[s] < clamped) {
                previous = samples[s];
                ++s;
            }
            t = bezierParameter(curves + k * 8, static_cast<float>(s) / kPathSegments,
                                static_cast<float>(s + 1) / kPathSegments, samples[s] - previous,
                                clamped - previous);
        }
        bezierPoint(curves + k * 8, std::min(std::max(t, 0.0f), 1.0f), out[0], out[1], out[2]);
        const float beyond = at - clamped;
        out[0] += std::cos(out[2]) * beyond;
        out[1] += std::sin(out[2]) * beyond;
    }
    for (size_t i = 0; i < boneCount; ++i) {
        Bone& bone = _bones[static_cast<size_t>(d.bones[i])];
        _moved[static_cast<size_t>(d.bones[i])] = 1;
        const float* p = positions + i * 3;
        bone.worldX += (p[0] - bone.worldX) * c.mixX;
        bone.worldY += (p[1] - bone.worldY) * c.mixY;
        if (c.mixRotate != 0.0f) {
            float angle = p[2];
            if (!tangents) {
                const float* q = positions + (i + 1) * 3;
                const float dx = q[0] - p[0], dy = q[1] - p[1];
                angle = std::atan2(dy, dx);
                if (d.rotateMode == PathRotateMode::ChainScale) {
                    const float length = bone.data->length * std::hypot(bone.a, bone.c);
                    if (length > 1e-4f) {
                        const float s = (std::hypot(dx, dy) / length - 1.0f) * c.mixRotate + 1.0f;
                        bone.a *= s;
                        bone.c *= s;
                    }
                }
            }
            const float r = wrapPi(angle - std::atan2(bone.c, bone.a) + offsetRotation);
            rotateAxes(bone, r * c.mixRotate);
        }
        updateAppliedTransform(bone);
    }
}

void Skeleton::applyPhysics(PhysicsConstraint& c, PhysicsMode mode)
{
    const PhysicsConstraintData& d = *c.data;
    Bone& bone = _bones[static_cast<size_t>(d.bone)];
    if (mode == PhysicsMode::None) {
        return;
    }
    if (c.reset || mode == PhysicsMode::Reset) {
        c.reset = false;
        c.ux = bone.worldX;
        c.uy = bone.worldY;
        c.xOffset = c.xVelocity = c.yOffset = c.yVelocity = 0.0f;
        c.rotateOffset = c.rotateVelocity = c.scaleOffset = c.scaleVelocity = 0.0f;
        c.lastTime = _time;
        c.remaining = 0.0f;
        return;
    }
    const float length = std::max(bone.data->length, 1.0f);
    if (mode == PhysicsMode::Update) {
        const float delta = std::max(_time - c.lastTime, 0.0f);
        c.lastTime = _time;
        // Where the parents took the bone since the last frame; the bone stays
        // behind by its inertia, as far as the limit lets it.
        float mx = bone.worldX - c.ux, my = bone.worldY - c.uy;
        c.ux = bone.worldX;
        c.uy = bone.worldY;
        const float reach = d.limit * std::max(delta, d.step);
        const float moved = std::hypot(mx, my);
        if (moved > reach && moved > 0.0f) {
            mx *= reach / moved;
            my *= reach / moved;
        }
        if (d.x > 0.0f) {
            c.xOffset -= mx * c.inertia;
        }
        if (d.y > 0.0f) {
            c.yOffset -= my * c.inertia;
        }
        if (d.rotate > 0.0f || d.scaleX > 0.0f || d.shearX > 0.0f) {
            // A move across the bone swings it, one along it stretches it.
            const float ax = std::atan2(bone.c, bone.a);
            const float along = mx * std::cos(ax) + my * std::sin(ax);
            const float across = -mx * std::sin(ax) + my * std::cos(ax);
            c.rotateOffset -= across / length * c.inertia;
            c.scaleOffset -= along / length * c.inertia;
        }
        c.remaining = std::min(c.remaining + delta, 1.0f);
        // A spring of stiffness `strength` (per unit of mass) pulls each offset back to
        // nothing; damping 1 is critical (back without swinging past), 0 none, and
        // between the two the bone swings less the higher it is.
        const float stiffness = std::max(c.strength, 0.0f) * std::max(c.massInverse, 0.0f);
        const float settle = std::exp(-std::max(c.damping, 0.0f) * 2.0f * std::sqrt(stiffness) * d.step);
        const float m = c.massInverse * d.step;
        // Wind blows along the skeleton's x axis and gravity pulls down its y axis,
        // as its root mirrors them.
        float flipX, flipY;
        rootFlip(flipX, flipY);
        const float wind = c.wind * 100.0f * flipX, gravity = -c.gravity * 100.0f * flipY;
        auto spring = [&](float& offset, float& velocity, float force) {
            velocity = (velocity + (force * m - offset * stiffness * d.step)) * settle;
            offset += velocity * d.step;
        };
        while (c.remaining >= d.step) {
            c.remaining -= d.step;
            spring(c.xOffset, c.xVelocity, wind);
            spring(c.yOffset, c.yVelocity, gravity);
            spring(c.rotateOffset, c.rotateVelocity, 0.0f);
            spring(c.scaleOffset, c.scaleVelocity, 0.0f);
        }
    }
    const float mix = c.mix;
    bone.worldX += c.xOffset * mix * d.x;
    bone.worldY += c.yOffset * mix * d.y;
    if (d.rotate > 0.0f) {
        rotateAxes(bone, c.rotateOffset * mix * d.rotate);
    }
    if (d.shearX > 0.0f) {
        // Only the x axis turns: a shear.
        const float r = c.rotateOffset * mix * d.shearX;
        const float cs = std::cos(r), sn = std::sin(r);
        const float a = bone.a, cc = bone.c;
        bone.a = cs * a - sn * cc;
        bone.c = sn * a + cs * cc;
    }
    if (d.scaleX > 0.0f) {
        const float s = 1.0f + c.scaleOffset * mix * d.scaleX;
        bone.a *= s;
        bone.c *= s;
    }
    _moved[static_cast<size_t>(d.bone)] = 1;
    updateAppliedTransform(bone);
}

} // namespace engine
