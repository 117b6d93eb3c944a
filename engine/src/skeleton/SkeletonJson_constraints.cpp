// The constraints of a skeleton file (IK, transform, path and physics) and the
// bone and constraint lists of skins.
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/Log.h"
#include "skeleton/SkeletonJsonReader.h"

#include <rapidjson/document.h>

namespace engine {
namespace skeleton_json {

namespace {

// Bone names into indices; false when one is unknown.
bool boneList(const SkeletonData& data, const Value* names, std::vector<int>& out)
{
    if (!names || !names->IsArray()) {
        return false;
    }
    for (const Value& n : names->GetArray()) {
        const int bone = n.IsString() ? data.findBone(n.GetString()) : -1;
        if (bone < 0) {
            return false;
        }
        out.push_back(bone);
    }
    return !out.empty();
}

template <typename T> void nameList(const std::vector<T>& all, const Value* names, std::vector<int>& out)
{
    if (!names || !names->IsArray()) {
        return;
    }
    for (const Value& n : names->GetArray()) {
        const int index = n.IsString() ? SkeletonData::findNamed(all, n.GetString()) : -1;
        if (index >= 0) {
            out.push_back(index);
        }
    }
}

} // namespace

void Reader::readConstraints(const Value& root)
{
    if (const Value* list = member(root, "ik"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            IkConstraintData ik;
            ik.name = getString(c, "name");
            ik.order = getInt(c, "order", 0);
            ik.skinRequired = getBool(c, "skin", false);
            ik.target = _data.findBone(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), ik.bones) || ik.bones.size() > 2 || ik.target < 0) {
                warn("IK constraint", ik.name);
                continue;
            }
            ik.mix = getFloat(c, "mix", 1.0f);
            ik.softness = getFloat(c, "softness", 0.0f) * _scale;
            ik.bendDirection = getBool(c, "bendPositive", true) ? 1 : -1;
            ik.compress = getBool(c, "compress", false);
            ik.stretch = getBool(c, "stretch", false);
            ik.uniform = getBool(c, "uniform", false);
            _data.ikConstraints.push_back(std::move(ik));
        }
    }
    if (const Value* list = member(root, "transform"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            TransformConstraintData t;
            t.name = getString(c, "name");
            t.order = getInt(c, "order", 0);
            t.skinRequired = getBool(c, "skin", false);
            t.target = _data.findBone(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), t.bones) || t.target < 0) {
                warn("transform constraint", t.name);
                continue;
            }
            t.local = getBool(c, "local", false);
            t.relative = getBool(c, "relative", false);
            t.offsetRotation = getFloat(c, "rotation", 0.0f);
            t.offsetX = getFloat(c, "x", 0.0f) * _scale;
            t.offsetY = getFloat(c, "y", 0.0f) * _scale;
            t.offsetScaleX = getFloat(c, "scaleX", 0.0f);
            t.offsetScaleY = getFloat(c, "scaleY", 0.0f);
            t.offsetShearY = getFloat(c, "shearY", 0.0f);
            t.mixRotate = getFloat(c, "mixRotate", getFloat(c, "rotateMix", 1.0f));
            t.mixX = getFloat(c, "mixX", getFloat(c, "translateMix", 1.0f));
            t.mixY = getFloat(c, "mixY", t.mixX);
            t.mixScaleX = getFloat(c, "mixScaleX", getFloat(c, "scaleMix", 1.0f));
            t.mixScaleY = getFloat(c, "mixScaleY", t.mixScaleX);
            t.mixShearY = getFloat(c, "mixShearY", getFloat(c, "shearMix", 1.0f));
            _data.transformConstraints.push_back(std::move(t));
        }
    }
    if (const Value* list = member(root, "path"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            PathConstraintData p;
            p.name = getString(c, "name");
            p.order = getInt(c, "order", 0);
            p.skinRequired = getBool(c, "skin", false);
            p.target = _data.findSlot(getString(c, "target"));
            if (!boneList(_data, member(c, "bones"), p.bones) || p.target < 0) {
                warn("path constraint", p.name);
                continue;
            }
            const std::string position = getString(c, "positionMode", "percent");
            const std::string spacing = getString(c, "spacingMode", "length");
            const std::string rotate = getString(c, "rotateMode", "tangent");
            p.positionMode = position == "fixed" ? PathPositionMode::Fixed : PathPositionMode::Percent;
            p.spacingMode = spacing == "fixed"          ? PathSpacingMode::Fixed
                            : spacing == "percent"      ? PathSpacingMode::Percent
                            : spacing == "proportional" ? PathSpacingMode::Proportional
                                                        : PathSpacingMode::Length;
            p.rotateMode = rotate == "chain"        ? PathRotateMode::Chain
                           : rotate == "chainScale" ? PathRotateMode::ChainScale
                                                    : PathRotateMode::Tangent;
            p.offsetRotation = getFloat(c, "rotation", 0.0f);
            p.position =
                getFloat(c, "position", 0.0f) * (p.positionMode == PathPositionMode::Fixed ? _scale : 1.0f);
            const bool lengthSpacing =
                p.spacingMode == PathSpacingMode::Length || p.spacingMode == PathSpacingMode::Fixed;
            p.spacing = getFloat(c, "spacing", 0.0f) * (lengthSpacing ? _scale : 1.0f);
            p.mixRotate = getFloat(c, "mixRotate", getFloat(c, "rotateMix", 1.0f));
            p.mixX = getFloat(c, "mixX", getFloat(c, "translateMix", 1.0f));
            p.mixY = getFloat(c, "mixY", p.mixX);
            _data.pathConstraints.push_back(std::move(p));
        }
    }
    if (const Value* list = member(root, "physics"); list && list->IsArray()) {
        for (const Value& c : list->GetArray()) {
            PhysicsConstraintData p;
            p.name = getString(c, "name");
            p.order = getInt(c, "order", 0);
            p.skinRequired = getBool(c, "skin", false);
            p.bone = _data.findBone(getString(c, "bone"));
            if (p.bone < 0) {
                warn("physics constraint", p.name);
                continue;
            }
            p.x = getFloat(c, "x", 0.0f);
            p.y = getFloat(c, "y", 0.0f);
            p.rotate = getFloat(c, "rotate", 0.0f);
            p.scaleX = getFloat(c, "scaleX", 0.0f);
            p.shearX = getFloat(c, "shearX", 0.0f);
            p.limit = getFloat(c, "limit", 5000.0f) * _scale;
            const float fps = getFloat(c, "fps", 60.0f);
            p.step = 1.0f / std::min(std::max(fps, 1.0f), 1000.0f);
            p.inertia = getFloat(c, "inertia", 1.0f);
            p.strength = getFloat(c, "strength", 100.0f);
            p.damping = getFloat(c, "damping", 1.0f);
            const float mass = getFloat(c, "mass", 1.0f);
            p.massInverse = mass > 0.0f ? 1.0f / mass : 1.0f;
            p.wind = getFloat(c, "wind", 0.0f);
            p.gravity = getFloat(c, "gravity", 0.0f);
            p.mix = getFloat(c, "mix", 1.0f);
            _data.physicsConstraints.push_back(std::move(p));
        }
    }
}

void Reader::readSkinLists(Skin& skin, const Value& v)
{
    std::vector<int> bones;
    nameList(_data.bones, member(v, "bones"), skin.bones);
    nameList(_data.ikConstraints, member(v, "ik"), skin.ikConstraints);
    nameList(_data.transformConstraints, member(v, "transform"), skin.transformConstraints);
    nameList(_data.pathConstraints, member(v, "path"), skin.pathConstraints);
    nameList(_data.physicsConstraints, member(v, "physics"), skin.physicsConstraints);
}

} // namespace skeleton_json
} // namespace engine
