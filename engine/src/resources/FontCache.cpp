/*
 * Hands out shared font faces, one for each pair of resolved path and pixel size. A request goes
 * from name to full path, then to the face map, and on a miss to the file's bytes and
 * FontFace::open. Faces are held strongly, bytes only weakly, so sizes of one file share a buffer
 * while some face keeps it alive.
 */
#include "engine/resources/FontCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <vector>

namespace engine {

FontCache* FontCache::getInstance()
{
    static FontCache* instance = new FontCache();
    return instance;
}

std::string FontCache::resolve(const std::string& file) const
{
    const std::string fullPath =
        file.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(file);
    if (fullPath.empty()) {
        reportMissingAsset("font", file);
    }
    return fullPath;
}

std::shared_ptr<FontFace> FontCache::getFont(const std::string& file, int pixelSize)
{
    const std::string fullPath = resolve(file);
    if (fullPath.empty()) {
        return nullptr;
    }
    // Clamped before the key is built, so sizes 0 and -5 both find the face of size 1.
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const auto key = std::make_pair(fullPath, pixelSize);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) {
        return it->second;
    }
    // FreeType reads the face's tables as it needs them, so the bytes stay with the face.
    std::string reason;
    std::shared_ptr<FontFace> face = FontFace::open(fileBytes(fullPath), pixelSize, &reason);
    if (!face) {
        log("FontCache: cannot open font %s: %s", fullPath.c_str(), reason.c_str());
        return nullptr;
    }
    _fonts.emplace(key, face);
    return face;
}

std::shared_ptr<const FontCache::Bytes> FontCache::fileBytes(const std::string& fullPath)
{
    if (auto held = _files[fullPath].lock()) {
        return held;
    }
    // Read through FileUtils: a phone's package assets have no path.
    auto bytes = std::make_shared<const Bytes>(FileUtils::getInstance()->getDataFromFile(fullPath));
    if (!bytes->empty()) {
        _files[fullPath] = bytes;
    } else {
        // The lookup above made an empty entry; dropping it leaves no trace of a failed read.
        _files.erase(fullPath);
    }
    return bytes;
}

} // namespace engine
