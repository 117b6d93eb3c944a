// Reads skeleton JSON as the editor exports it, versions 3.7 to 4.2: the header
// (version and setup-pose bounding box), bones, slots, skins (an object in 3.7, an
// array from 3.8 on) with their attachments, events and animations. Fields that
// differ between versions are read in every spelling ("angle"/"value", "transform"/
// "inherit", "color"/"rgba", 3.7 curve arrays, 3.8 "curve"/"c2".."c4", 4.x curve
// arrays per channel); keys may omit their time (0) and be empty; unknown fields are
// ignored. Attachments of every kind (regions, meshes weighted or not, linked meshes,
// bounding boxes, paths, points, clipping, 4.x sequences), the IK, transform, path and
// 4.2 physics constraints with the skins' lists of them, and their timelines, deform
// ("deform"/"ffd" in 3.x, "attachments" in 4.x), sequence, draw-order and event
// timelines are read; 4.2 "inherit" keys only count towards the duration.
//
// Text that is not JSON, or that lacks the skeleton structure (an object with at
// least one bone, every parent and slot bone known), gives null and one log line
// naming the file and the reason. Smaller faults (an attachment for an unknown slot,
// a mesh whose vertices, texture coordinates or triangles do not fit together, a
// linked mesh without its parent, a constraint naming an unknown bone, a timeline of
// an unknown bone) are logged and skipped. An attachment of any kind whose region
// (or sequence frame) the atlas lacks is kept without it, drawn as nothing, and
// logged once with its name, its skin and the atlas. Nothing here throws.
#pragma once

#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"

#include <memory>
#include <string>

namespace engine {

class SkeletonJson {
public:
    // `atlas` (may be null) supplies the regions of region attachments; `scale`
    // multiplies every length and position. `sourceName` names the text in log lines.
    static std::shared_ptr<SkeletonData> readSkeletonData(const std::string& json,
                                                          std::shared_ptr<const Atlas> atlas, float scale,
                                                          const std::string& sourceName);
    // Finds the file through FileUtils; a missing file is reported as a missing asset.
    static std::shared_ptr<SkeletonData>
    readSkeletonDataFile(const std::string& file, std::shared_ptr<const Atlas> atlas, float scale);
};

} // namespace engine
