#include "engine/resources/FontCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <SDL_ttf.h>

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

std::shared_ptr<TTF_Font> FontCache::getFont(const std::string& file, int pixelSize)
{
    const std::string fullPath = resolve(file);
    if (fullPath.empty()) {
        return nullptr;
    }
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const auto key = std::make_pair(fullPath, pixelSize);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) {
        return it->second;
    }
    // Never quit again: open fonts outlive the cache in the labels that hold them.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("FontCache: cannot start SDL_ttf for %s: %s", file.c_str(), TTF_GetError());
        return nullptr;
    }
    // SDL_ttf reads the font's tables as it needs them, so the bytes stay with the font
    // until it closes; each font reads them through a source of its own.
    std::shared_ptr<const Bytes> bytes = fileBytes(fullPath);
    SDL_RWops* source =
        bytes->empty() ? nullptr : SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    TTF_Font* font = source ? TTF_OpenFontRW(source, 1, pixelSize) : nullptr;
    if (!font) {
        log("FontCache: cannot open font %s: %s", fullPath.c_str(),
            source ? TTF_GetError() : "the file could not be read");
        return nullptr;
    }
    std::shared_ptr<TTF_Font> shared(font, [bytes](TTF_Font* open) { TTF_CloseFont(open); });
    _fonts.emplace(key, shared);
    return shared;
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
        _files.erase(fullPath);
    }
    return bytes;
}

} // namespace engine
