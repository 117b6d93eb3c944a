// The GPU copies of the engine's textures for one renderer. A texture is uploaded
// the first time something draws it and the copy then travels with the Texture2D as
// its device handle, so every sprite, frame and atlas page showing that texture
// shares one upload, and the copy goes when the texture goes. The CPU pixels stay
// with the texture (game code may read them); a texture whose pixels change is
// uploaded again after `invalidate`.
//
// Handles outlive their renderer safely: each carries the generation of the
// renderer that made it, and a handle of a renderer that has closed is neither used
// nor freed twice (SDL frees a renderer's textures with it); the next renderer
// uploads again. A texture that cannot be uploaded (no pixels, too large for the
// device) logs one line naming it and is drawn as nothing. Main thread only.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class Texture2D;

class DeviceTextureCache {
public:
    // `renderer` is not owned and must outlive the cache.
    explicit DeviceTextureCache(SDL_Renderer* renderer);
    ~DeviceTextureCache();
    DeviceTextureCache(const DeviceTextureCache&) = delete;
    DeviceTextureCache& operator=(const DeviceTextureCache&) = delete;

    // The device copy of `texture`, uploading it on first use; null when it cannot be made.
    SDL_Texture* get(Texture2D* texture);
    // Whether every pixel of `texture` was opaque when it was uploaded (false before).
    static bool isOpaque(const Texture2D* texture);
    // Forgets the device copy so the next get() uploads the pixels again.
    static void invalidate(Texture2D* texture);

    // Textures uploaded since the cache was made.
    uint64_t getUploadCount() const { return _uploads; }

private:
    SDL_Renderer* _renderer; // not owned
    uint64_t _generation;
    uint64_t _uploads = 0;
};

} // namespace engine
