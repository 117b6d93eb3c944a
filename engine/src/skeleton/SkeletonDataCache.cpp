/*
 * Loads skeletons and atlases once and hands out shared pointers to the same read-only data
 * afterwards. A skeleton request resolves both paths, looks in the cache and only then reads
 * files, going through the atlas cache so that several skeletons can share one atlas. Failed loads
 * are not stored, so a later request tries again.
 */
#include "engine/skeleton/SkeletonDataCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/skeleton/SkeletonJson.h"

#include <cstdio>
#include <iterator>

namespace engine {

namespace {

// A use count of 1 means the map holds the only reference. Erasing returns the next iterator,
// which keeps the loop valid.
template <typename Map> void dropUnused(Map& map)
{
    for (auto it = map.begin(); it != map.end();) {
        it = it->second.use_count() == 1 ? map.erase(it) : std::next(it);
    }
}

} // namespace

SkeletonDataCache* SkeletonDataCache::getInstance()
{
    static SkeletonDataCache* instance = new SkeletonDataCache();
    return instance;
}

std::shared_ptr<const SkeletonData>
SkeletonDataCache::getSkeletonData(const std::string& jsonFile, const std::string& atlasFile, float scale)
{
    const std::string jsonPath = FileUtils::getInstance()->fullPathForFilename(jsonFile);
    if (jsonPath.empty()) {
        reportMissingAsset("file", jsonFile);
        return nullptr;
    }
    const std::string atlasPath = FileUtils::getInstance()->fullPathForFilename(atlasFile);
    if (atlasPath.empty()) {
        reportMissingAsset("file", atlasFile);
        return nullptr;
    }
    char scaleText[32];
    // Nine significant digits tell any two float values apart, so 0.1f becomes 0.100000001. Scale
    // is part of the key because it is passed to the reader, and data read at another scale cannot
    // be reused.
    std::snprintf(scaleText, sizeof scaleText, "%.9g", static_cast<double>(scale));
    const std::string key = jsonPath + '\n' + atlasPath + '\n' + scaleText;
    auto it = _skeletons.find(key);
    if (it != _skeletons.end()) {
        return it->second;
    }
    std::shared_ptr<const Atlas> atlas = getAtlas(atlasFile);
    if (!atlas) {
        return nullptr;
    }
    std::shared_ptr<const SkeletonData> data = SkeletonJson::readSkeletonData(
        FileUtils::getInstance()->getStringFromFile(jsonPath), atlas, scale, jsonFile);
    if (data) {
        _skeletons.emplace(key, data);
    }
    return data;
}

std::shared_ptr<const Atlas> SkeletonDataCache::getAtlas(const std::string& atlasFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(atlasFile);
    if (path.empty()) {
        reportMissingAsset("file", atlasFile);
        return nullptr;
    }
    auto it = _atlases.find(path);
    if (it != _atlases.end()) {
        return it->second;
    }
    std::shared_ptr<const Atlas> atlas = Atlas::createFromFile(path);
    if (atlas) {
        _atlases.emplace(path, atlas);
    }
    return atlas;
}

void SkeletonDataCache::removeUnused()
{
    // Skeletons first: they hold their atlases.
    dropUnused(_skeletons);
    dropUnused(_atlases);
}

// Data still in use stays alive through its other owners, but the next request for it loads a
// second copy.
void SkeletonDataCache::removeAll()
{
    _skeletons.clear();
    _atlases.clear();
}

} // namespace engine
