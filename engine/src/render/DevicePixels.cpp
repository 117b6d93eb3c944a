/*
 * Picks the byte order for textures, makes texture names ready for an upload and rewrites RGBA
 * rows in that order. The format given to convert must be the one the upload names, or red and
 * blue trade places. The GL calls need a current context; convert is plain arithmetic.
 */
#include "render/DevicePixels.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace engine {

uint32_t DevicePixels::formatForContext()
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_EXT_texture_format_BGRA8888") ? GL_BGRA_EXT : GL_RGBA;
}

void DevicePixels::clearErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

uint32_t DevicePixels::newBoundTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter reads mipmaps; with only level 0 uploaded the texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

bool DevicePixels::convert(const uint8_t* in, int pitch, int width, int height, bool premultiply,
                           uint32_t format, uint8_t* out)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Where red and blue go.
    const size_t r = format == GL_BGRA_EXT ? 2 : 0;
    const size_t b = 2 - r;
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = in + static_cast<ptrdiff_t>(y) * pitch;
        uint8_t* to = out + rowBytes * static_cast<size_t>(y);
        for (size_t x = 0; x < rowBytes; x += 4) {
            // All four channels are read before any is written, so converting in place survives
            // the red and blue swap.
            const unsigned a = from[x + 3];
            unsigned red = from[x];
            unsigned green = from[x + 1];
            unsigned blue = from[x + 2];
            opaque = opaque && a == 255;
            if (premultiply && a != 255) {
                // Adding 127 rounds to nearest: 3 at alpha 128 gives 511 / 255 = 2, where plain
                // division would give 1.
                red = (red * a + 127) / 255;
                green = (green * a + 127) / 255;
                blue = (blue * a + 127) / 255;
            }
            to[x + r] = static_cast<uint8_t>(red);
            to[x + 1] = static_cast<uint8_t>(green);
            to[x + b] = static_cast<uint8_t>(blue);
            to[x + 3] = static_cast<uint8_t>(a);
        }
    }
    return opaque;
}

} // namespace engine
