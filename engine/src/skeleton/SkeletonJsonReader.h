// The reader behind SkeletonJson, shared by its sources: SkeletonJson.cpp reads the
// skeleton's structure (header, bones, slots, events), SkeletonJson_attachments.cpp its
// skins and attachments, SkeletonJson_constraints.cpp its constraints and
// SkeletonJson_animations.cpp its animations. Internal to the engine library.
#pragma once

#include "engine/base/Log.h"
#include "engine/skeleton/SkeletonData.h"

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace skeleton_json {

using rapidjson::Value;

// Typed reads that never assert: a missing or mistyped field gives the fallback.
const Value* member(const Value& object, const char* key);
float toFloat(const Value* v, float fallback);
float getFloat(const Value& object, const char* key, float fallback);
int getInt(const Value& object, const char* key, int fallback);
bool getBool(const Value& object, const char* key, bool fallback);
std::string getString(const Value& object, const char* key, const std::string& fallback = std::string());
float arrayFloat(const Value& array, rapidjson::SizeType i, float fallback);
// A colour written "RRGGBBAA" or "RRGGBB"; the fallback when it is neither.
SkeletonColor readColor(const Value& object, const char* key, SkeletonColor fallback);

// Fills one SkeletonData from a parsed document; failures log one line naming the source.
class Reader {
public:
    Reader(SkeletonData& data, const std::string& source, float scale)
        : _data(data), _source(source), _scale(scale)
    {
    }

    bool read(const Value& root);

private:
    bool fail(const char* reason, const std::string& detail = std::string()) const
    {
        log("SkeletonJson: cannot load '%s': %s%s", _source.c_str(), reason, detail.c_str());
        return false;
    }
    void warn(const char* what, const std::string& name) const
    {
        log("SkeletonJson: '%s': %s '%s' skipped", _source.c_str(), what, name.c_str());
    }

    void readHeader(const Value& root);
    bool readBones(const Value& root);
    bool readSlots(const Value& root);
    void readConstraints(const Value& root);
    void readSkins(const Value& root);
    bool readSkin(const std::string& name, const Value* slotsObject);
    void readSkinLists(Skin& skin, const Value& v);
    void readAttachment(Skin& skin, int slot, const std::string& name, const Value& v);
    // The region (or sequence frames) the attachment shows; what the atlas lacks
    // is logged once, naming the attachment, its skin and the atlas.
    void findRegions(Attachment& a, const Skin& skin);
    void missingRegion(const Attachment& a, const Skin& skin, const std::string& region, int missing,
                       int wanted) const;
    void placeMesh(Attachment& a);
    void readSequenceFrames(Attachment& a);
    void linkMeshes();
    void readEvents(const Value& root);
    void readAnimation(const std::string& name, const Value& v);
    void readConstraintTimelines(const Value& animation, std::vector<std::unique_ptr<SkeletonTimeline>>& out);
    void readAttachmentTimelines(const Value& animation, std::vector<std::unique_ptr<SkeletonTimeline>>& out);
    void readDeformKeys(int slot, const Attachment& attachment, const Value& keys,
                        std::vector<std::unique_ptr<SkeletonTimeline>>& out);
    std::unique_ptr<SkeletonTimeline> readEventKeys(const Value& keys);
    void readBoneTimelines(const Value& bones, std::vector<std::unique_ptr<SkeletonTimeline>>& out);
    void readSlotTimelines(const Value& slots, std::vector<std::unique_ptr<SkeletonTimeline>>& out);
    std::unique_ptr<SkeletonTimeline> readDrawOrder(const std::string& animation, const Value& keys);
    // Fills a curve timeline from its keys: `values` reads one key's channels.
    // `unit` multiplies values given in curves, as `values` does for the keys.
    void readCurveKeys(CurveTimeline& timeline, const Value& keys,
                       const std::function<void(const Value& key, float* values)>& values, float unit,
                       bool shortestTurns);
    // `fraction`: the curve's values are fractions 0..1 of the way between the keys
    // (deform keys), which the timeline keeps as key index plus fraction.
    void readCurve(CurveTimeline& timeline, const Value& key, int frame, float unit, bool fraction = false);

    // A linked mesh waiting for its parent.
    struct Link {
        size_t skin;
        int slot;
        std::string name;
        std::string parent;
        std::string parentSkin;
        bool inherit;
    };
    std::vector<Link> _links;
    // While constraint keys are read: per channel the unit its values (and curve
    // handles) are multiplied by; null elsewhere.
    const float* _channelUnits = nullptr;

    SkeletonData& _data;
    const std::string& _source;
    float _scale;
};

} // namespace skeleton_json
} // namespace engine
