// How pictures are laid out on the device: premultiplied, and in the byte order of
// the device's own framebuffers (BGRA) where it takes textures in that order, which
// lets a software rasteriser draw them on its fast 8-bit paths. GL thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

struct DevicePixels {
    // GL_BGRA_EXT where the current context takes it (GL_EXT_texture_format_BGRA8888),
    // else GL_RGBA; asked once per context.
    static uint32_t formatForContext();

    // Forgets the errors GL has recorded so far, so the next check sees only its call's.
    static void clearErrors();

    // A new texture name, bound to GL_TEXTURE_2D, sampled as every picture of ours is:
    // linear both ways, clamped to its edges (GLES 2.0 repeats only powers of two).
    static uint32_t newBoundTexture();

    // Converts RGBA rows (`pitch` bytes apart) into packed rows of `format`,
    // premultiplied when `premultiply`; `out` may be `in` when the pitch is width * 4.
    // Whether every pixel is opaque.
    static bool convert(const uint8_t* in, int pitch, int width, int height, bool premultiply,
                        uint32_t format, uint8_t* out);
};

} // namespace engine
