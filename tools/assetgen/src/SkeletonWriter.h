// Writes one skeleton of the pack in the Spine JSON format with its atlas text and
// atlas page: a header with the bounding box (the origin is the box centre), a root
// bone with body, head and hand bones, one region attachment on each, and every
// animation of the manifest keyed with rotate, translate and scale timelines that end
// exactly at the animation's length. Skins are written as an object for versions
// before 3.8 and as a list from 3.8 on. The atlas is in the 3.x layout (xy/size/orig/
// offset/index) or the 4.x layout (bounds/offsets/rotate: 90); a tall region is
// stored turned a quarter anticlockwise, its size being its unturned size.
#pragma once

#include "Manifest.h"

#include <string>

namespace assetgen {

class SkeletonWriter {
public:
    static bool write(const AssetEntry& skeleton, const std::string& packDir, std::string* error);
};

} // namespace assetgen
