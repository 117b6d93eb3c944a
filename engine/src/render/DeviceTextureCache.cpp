#include "engine/render/DeviceTextureCache.h"

#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"

#include <SDL.h>

#include <cstddef>

namespace engine {
namespace {

// What a Texture2D keeps as its device handle.
struct DeviceTexture {
    SDL_Texture* texture = nullptr; // null: the upload failed (and was told once)
    uint64_t generation = 0;
    bool opaque = false; // every pixel's alpha is 255: drawing it needs no blending
};

// The generation of the cache whose renderer is open; 0 while none is.
uint64_t liveGeneration = 0;
uint64_t lastGeneration = 0;

void releaseDeviceTexture(void* handle)
{
    auto* device = static_cast<DeviceTexture*>(handle);
    // A closed renderer has freed its textures already.
    if (device->texture && device->generation == liveGeneration) {
        SDL_DestroyTexture(device->texture);
    }
    delete device;
}

bool allOpaque(const SDL_Surface* surface)
{
    const auto* rows = static_cast<const uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) {
        const uint8_t* pixel = rows + static_cast<ptrdiff_t>(y) * surface->pitch;
        // RGBA32 keeps alpha in the fourth byte of every pixel.
        for (int x = 0; x < surface->w; ++x) {
            if (pixel[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

const char* nameOf(const Texture2D* texture)
{
    return texture->getPath().empty() ? "a texture made from pixels" : texture->getPath().c_str();
}

} // namespace

DeviceTextureCache::DeviceTextureCache(SDL_Renderer* renderer)
    : _renderer(renderer), _generation(++lastGeneration)
{
    liveGeneration = _generation;
}

DeviceTextureCache::~DeviceTextureCache()
{
    if (liveGeneration == _generation) {
        liveGeneration = 0;
    }
}

SDL_Texture* DeviceTextureCache::get(Texture2D* texture)
{
    auto* device = static_cast<DeviceTexture*>(texture->getDeviceHandle());
    if (device && device->generation == _generation) {
        return device->texture;
    }
    auto* made = new DeviceTexture();
    made->generation = _generation;
    SDL_Surface* surface = texture->getSurface();
    if (!surface) {
        log("Renderer: cannot upload %s: its pixels were released", nameOf(texture));
    } else {
        made->texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                          surface->w, surface->h);
        if (!made->texture) {
            log("Renderer: cannot upload %s (%d x %d): %s", nameOf(texture), surface->w, surface->h,
                SDL_GetError());
        } else {
            SDL_UpdateTexture(made->texture, nullptr, surface->pixels, surface->pitch);
            SDL_SetTextureScaleMode(made->texture, SDL_ScaleModeLinear);
            made->opaque = allOpaque(surface);
            ++_uploads;
        }
    }
    texture->setDeviceHandle(made, &releaseDeviceTexture);
    return made->texture;
}

bool DeviceTextureCache::isOpaque(const Texture2D* texture)
{
    const auto* device = static_cast<const DeviceTexture*>(texture->getDeviceHandle());
    return device && device->generation == liveGeneration && device->opaque;
}

void DeviceTextureCache::invalidate(Texture2D* texture)
{
    texture->setDeviceHandle(nullptr, nullptr);
}

} // namespace engine
