/*
 * Maps string keys to textures and holds one reference per entry, so a cached texture stays alive
 * until its entry is removed or replaced. Files loaded here are stored under their resolved path,
 * while textures added by hand keep the caller's key. Lookup and removal by key go through the
 * same resolution, so either form works. Returned pointers are borrowed: retain one to keep it
 * past its removal.
 */
#include "engine/resources/TextureCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"

#include <vector>

namespace engine {

TextureCache* TextureCache::getInstance()
{
    // Never destroyed: textures may still be released by nodes during process exit.
    static TextureCache* instance = new TextureCache();
    return instance;
}

// An exact key wins and skips path resolution. A name that resolves to nothing comes back
// unchanged and then simply misses in the map.
std::string TextureCache::keyFor(const std::string& name) const
{
    if (_textures.count(name)) {
        return name;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    return full.empty() ? name : full;
}

Texture2D* TextureCache::addImage(const std::string& file)
{
    if (file.empty()) {
        reportMissingAsset("file", file);
        return nullptr;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(file);
    if (fullPath.empty()) {
        reportMissingAsset("file", file);
        return nullptr;
    }
    auto it = _textures.find(fullPath);
    if (it != _textures.end()) {
        return it->second;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithFile(fullPath)) {
        // Drops the creation reference. Nothing was cached, so a later call tries the file again.
        texture->release();
        return nullptr;
    }
    _textures.emplace(fullPath, texture); // the creation reference is the cache's
    return texture;
}

void TextureCache::addTexture(Texture2D* texture, const std::string& key)
{
    if (!texture) {
        return;
    }
    // Retained before the old entry is released, because both may be the same texture.
    texture->retain();
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _textures.emplace(key, texture);
    }
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto it = _textures.find(keyFor(key));
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture) {
        return;
    }
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            // Ends at the first match: a texture stored under two keys keeps the other entry and
            // its reference.
            _textures.erase(it);
            texture->release();
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto it = _textures.find(keyFor(key));
    if (it != _textures.end()) {
        Texture2D* texture = it->second;
        _textures.erase(it);
        texture->release();
    }
}

void TextureCache::removeAllTextures()
{
    // Moved out first: a texture's release must not see a half-cleared map.
    std::unordered_map<std::string, Texture2D*> textures;
    textures.swap(_textures);
    for (auto& entry : textures) {
        entry.second->release();
    }
}

void TextureCache::removeUnusedTextures()
{
    std::vector<Texture2D*> unused;
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 means that only the cache's own reference is left. Releasing waits until
        // the walk is over, so it cannot disturb the iterator.
        if (it->second->getReferenceCount() == 1) {
            unused.push_back(it->second);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
    for (Texture2D* texture : unused) {
        texture->release();
    }
}

} // namespace engine
