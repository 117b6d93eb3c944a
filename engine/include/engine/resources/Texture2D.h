// A decoded picture, shared by the sprites that show it. It owns its pixels (RGBA,
// 8 bits a channel, rows without padding) until the renderer has uploaded them, which frees them unless a
// caller asked to keep them (setKeepPixels); a texture from a file decodes it again
// when a later renderer needs the pixels (restorePixels). It may own the renderer's
// device texture, released with it. Loaded textures are normally made
// and kept by the texture cache; sprites and frames retain the ones they show.
// Decoding failures return null and log one line naming the file and the decoder's
// reason (see ImageDecoder). Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>
#include <vector>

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
    // Decodes a PNG or JPEG file by its full path.
    static Texture2D* createWithFile(const std::string& fullPath);
    // Copies `width` x `height` RGBA pixels (rows of width*4 bytes, top row first).
    static Texture2D* createWithRGBA(const unsigned char* pixels, int width, int height,
                                     bool premultipliedAlpha = false);
    // A texture of that size without CPU pixels, whose picture lives only on the device
    // (a render target's).
    static Texture2D* createForDevice(int width, int height, bool premultipliedAlpha);

    bool initWithFile(const std::string& fullPath);
    bool initWithRGBA(const unsigned char* pixels, int width, int height, bool premultipliedAlpha);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // Points and pixels are the same in this engine.
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    // The file it came from; empty for textures made from pixels.
    const std::string& getPath() const { return _path; }
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }
    // For pictures whose file says its pixels are premultiplied (skeleton atlas pages).
    void setPremultipliedAlpha(bool premultiplied) { _premultipliedAlpha = premultiplied; }

    // The decoded RGBA pixels, owned by the texture; null once released.
    const unsigned char* getPixels() const;
    int getPitch() const;
    // Frees the CPU copy (after the renderer has uploaded it); the size stays.
    void releasePixels();
    // Whether the renderer leaves the pixels in memory after uploading them (false
    // unless asked: most pictures are never read back).
    bool keepsPixels() const { return _keepPixels; }
    void setKeepPixels(bool keep) { _keepPixels = keep; }
    // Decodes the file again after the pixels were released; false (with a log line)
    // for a texture made from pixels or a file that no longer decodes to the same size.
    bool restorePixels();

    // The renderer's own texture object; `release` (may be null) frees it when this
    // texture goes or another handle replaces it.
    using DeviceRelease = void (*)(void* handle);
    void setDeviceHandle(void* handle, DeviceRelease releaseHandle);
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
    std::vector<unsigned char> _pixels; // empty once released
    int _width = 0;
    int _height = 0;
    std::string _path;
    bool _premultipliedAlpha = false;
    bool _keepPixels = false;
    void* _deviceHandle = nullptr; // owned through _deviceRelease
    DeviceRelease _deviceRelease = nullptr;
};

} // namespace engine
