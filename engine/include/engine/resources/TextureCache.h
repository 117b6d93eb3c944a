// The process-wide store of textures loaded from image files, keyed by full path.
// The cache retains every texture it holds; sprites and frames retain the ones they
// show, so a texture removed from the cache lives on while something shows it.
// A missing file is reported as a missing asset; an undecodable one logs one line
// with the decoder's reason; both return null. Main thread only.
#pragma once

#include <string>
#include <unordered_map>

namespace engine {

class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();

    // The cached texture of `file` (found through the file search paths), loading it
    // on first use; null when the file is missing or cannot be decoded.
    Texture2D* addImage(const std::string& file);
    // A texture made elsewhere (render target, text) stored under `key`; retained.
    void addTexture(Texture2D* texture, const std::string& key);

    // By the name given to addImage or by full path; null when not cached.
    Texture2D* getTextureForKey(const std::string& key) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops the textures nothing but the cache holds.
    void removeUnusedTextures();

    size_t getTextureCount() const { return _textures.size(); }

private:
    TextureCache() = default;
    std::string keyFor(const std::string& name) const;

    std::unordered_map<std::string, Texture2D*> _textures; // retained
};

} // namespace engine
