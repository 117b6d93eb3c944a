// A decoded picture in memory, shared by the sprites that show it. It owns its
// pixels (an RGBA32 SDL surface) until the renderer uploads them, and may own the
// renderer's device texture, released with it. Loaded textures are normally made
// and kept by the texture cache; sprites and frames retain the ones they show.
// Decoding failures return null and log one line naming the file and SDL_image's
// reason. Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>

struct SDL_Surface;

namespace engine {

// A corner of a textured rectangle: its place in node space and its texture
// coordinate (0..1, v growing downwards from the top row of the image).
struct TexVertex {
    Vec2 position;
    Vec2 texCoord;
};

// A textured rectangle as the renderer draws it: two triangles over the corners.
struct TexQuad {
    TexVertex bl, br, tl, tr;
};

class Texture2D : public Ref {
public:
    // Decodes an image file by its full path (SDL_image: PNG, JPEG, ...).
    static Texture2D* createWithFile(const std::string& fullPath);
    // Copies `width` x `height` RGBA pixels (rows of width*4 bytes, top row first).
    static Texture2D* createWithRGBA(const unsigned char* pixels, int width, int height,
                                     bool premultipliedAlpha = false);
    // Copies (and converts) a surface; the caller keeps its own.
    static Texture2D* createWithSurface(SDL_Surface* surface, bool premultipliedAlpha = false);

    bool initWithFile(const std::string& fullPath);
    bool initWithRGBA(const unsigned char* pixels, int width, int height, bool premultipliedAlpha);
    bool initWithSurface(SDL_Surface* surface, bool premultipliedAlpha);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // Points and pixels are the same in this engine.
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    // The file it came from; empty for textures made from pixels.
    const std::string& getPath() const { return _path; }
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }

    // The decoded RGBA32 pixels, owned by the texture; null once released.
    SDL_Surface* getSurface() const { return _surface; }
    const unsigned char* getPixels() const;
    int getPitch() const;
    // Frees the CPU copy (after the renderer has uploaded it); the size stays.
    void releasePixels();

    // The renderer's own texture object; `release` (may be null) frees it when this
    // texture goes or another handle replaces it.
    using DeviceRelease = void (*)(void* handle);
    void setDeviceHandle(void* handle, DeviceRelease release);
    void* getDeviceHandle() const { return _deviceHandle; }

    // The quad showing `rect` (in pixels of this texture, with the unrotated width and
    // height; a rotated region is stored turned 90 degrees clockwise) over `dest` in
    // node space, optionally mirrored.
    TexQuad makeQuad(const Rect& rect, bool rotated, const Rect& dest, bool flippedX = false,
                     bool flippedY = false) const;

    Texture2D() = default;

protected:
    ~Texture2D() override;

private:
    void adopt(SDL_Surface* converted);

    SDL_Surface* _surface = nullptr; // owned
    int _width = 0;
    int _height = 0;
    std::string _path;
    bool _premultipliedAlpha = false;
    void* _deviceHandle = nullptr; // owned through _deviceRelease
    DeviceRelease _deviceRelease = nullptr;
};

} // namespace engine
