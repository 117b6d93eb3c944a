// Sprite sheets on arbitrary property lists: loading must never crash, and unloading a
// sheet must take away every frame it added.
#include "FuzzSupport.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr int kTextureSize = 64;
std::string s_sheetPath;
engine::Texture2D* s_texture = nullptr; // kept for the whole run
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_sheetPath = fuzzing::prepareWritableFolder("fuzz-sprite-sheet") + "sheet.plist";
    // Four bytes per pixel, 64 * 64 * 4 = 16384 in all, each 0xff: an opaque white square.
    const std::vector<unsigned char> pixels(kTextureSize * kTextureSize * 4, 0xff);
    s_texture = engine::Texture2D::createWithRGBA(pixels.data(), kTextureSize, kTextureSize, false);
    // The extra reference keeps the texture alive when the cache drops the frames that use it
    // between inputs.
    s_texture->retain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner block closes the stream, which writes out its buffer, before the cache reads
        // the file.
        std::ofstream sheet(s_sheetPath, std::ios::binary | std::ios::trunc);
        sheet.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    if (cache->addSpriteFramesWithFile(s_sheetPath, s_texture) && cache->getSpriteFrameCount() > 0) {
        cache->removeSpriteFramesFromFile(s_sheetPath);
        if (cache->getSpriteFrameCount() != 0) {
            fuzzing::fail("unloading the sheet left frames behind");
        }
    }
    // Empties the cache whatever the load did, because the count check above holds only if each
    // input starts with no frames.
    cache->removeSpriteFrames();
    return 0;
}
