// The GPU copies of the engine's textures for one renderer. A texture is uploaded the
// first time something draws it, premultiplied (unless it says it is already), and
// the copy then travels with the Texture2D as its device handle, so every sprite,
// frame and atlas page showing that texture shares one upload, and the copy goes when
// the texture goes. Once uploaded, the texture's decoded pixels are freed unless a
// caller asked it to keep them (Texture2D::setKeepPixels); a later renderer decodes a
// file's pixels again to upload them. A texture whose pixels change is uploaded again
// after `invalidate`.
//
// Handles outlive their renderer safely: each carries the generation of the renderer
// that made it, and a handle of a renderer that has closed is neither used nor freed
// twice (its context took its textures with it); the next renderer uploads again. A
// texture that cannot be uploaded (no pixels left, too large for the device) logs one
// line naming it and is drawn as nothing. GL thread only.
//
// A render target's picture also carries the box of texels drawn into since it was
// last cleared to transparent (see DrawnPart): outside it every texel is clear, so a
// sprite showing it need not be drawn there.
#pragma once

#include <cstdint>

namespace engine {

class Texture2D;

// Texels [x0, x1) x [y0, y1), rows from the top.
struct TexelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

class DeviceTextureCache {
public:
    // `maxSize`: the device's largest texture side.
    explicit DeviceTextureCache(int maxSize);
    ~DeviceTextureCache();
    DeviceTextureCache(const DeviceTextureCache&) = delete;
    DeviceTextureCache& operator=(const DeviceTextureCache&) = delete;

    // The GL texture of `texture`, uploading it on first use; 0 when it cannot be made.
    uint32_t get(Texture2D* texture);
    // Makes `glTexture` the device copy of `texture` (a render target's picture); the
    // texture deletes it when it goes.
    void adopt(Texture2D* texture, uint32_t glTexture);
    // Whether every pixel of `texture` was opaque when it was uploaded (false before).
    static bool isOpaque(const Texture2D* texture);
    // A number for the device copy of a picture uploaded from its pixels, given to no
    // other copy ever (so a copy made again after `invalidate` has a new one); 0 for a
    // render target's picture, whose texels change as it is drawn into, or before upload.
    static uint64_t pictureSerial(const Texture2D* texture);
    // Forgets the device copy so the next get() uploads the pixels again.
    static void invalidate(Texture2D* texture);

    // What of the device copy may hold anything but clear texels: false when all of it
    // may (a picture from pixels, or one never told otherwise); else `*part`, which
    // may be empty.
    static bool drawnPart(const Texture2D* texture, TexelBox* part);
    // The copy holds nothing outside `part` (empty: it is clear all over).
    static void setDrawnPart(Texture2D* texture, const TexelBox& part);
    // Something was drawn into `part` as well.
    static void addDrawnPart(Texture2D* texture, const TexelBox& part);
    // Anything may be anywhere.
    static void setDrawnWhole(Texture2D* texture);

    // Textures uploaded since the cache was made.
    uint64_t getUploadCount() const { return _uploads; }
    // What the device copies alive now take, four bytes a pixel (render targets'
    // pictures included; their stencil buffers and the label pictures not).
    uint64_t getDeviceBytes() const;

private:
    int _maxSize;
    uint32_t _format; // the layout of device copies (see DevicePixels)
    uint64_t _generation;
    uint64_t _uploads = 0;
};

} // namespace engine
