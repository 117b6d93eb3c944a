// The process-wide store of loaded skeletons: each skeleton file, with its atlas and
// scale, is read once and its data shared by every node that shows it; an atlas
// used by several skeletons is read once too. Entries are held through shared_ptr
// and nodes keep their own references, so emptying the cache never takes data from
// under a node. A failed load is not remembered: the next request tries again.
// Main thread only.
#pragma once

#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class SkeletonDataCache {
public:
    static SkeletonDataCache* getInstance();

    // The skeleton of `jsonFile` with its regions from `atlasFile`, lengths times
    // `scale`, loaded on first use. Null when a file is missing (reported as a missing
    // asset) or malformed (one log line naming it and the reason).
    std::shared_ptr<const SkeletonData> getSkeletonData(const std::string& jsonFile,
                                                        const std::string& atlasFile, float scale = 1.0f);
    // The atlas of `atlasFile` with its page pictures, loaded on first use; null as above.
    std::shared_ptr<const Atlas> getAtlas(const std::string& atlasFile);

    // Drops what nothing but the cache holds.
    void removeUnused();
    void removeAll();
    size_t getSkeletonCount() const { return _skeletons.size(); }
    size_t getAtlasCount() const { return _atlases.size(); }

private:
    SkeletonDataCache() = default;

    std::unordered_map<std::string, std::shared_ptr<const SkeletonData>>
        _skeletons;                                                         // by full paths and scale
    std::unordered_map<std::string, std::shared_ptr<const Atlas>> _atlases; // by full path
};

} // namespace engine
