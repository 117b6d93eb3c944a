#include "engine/render/DeviceTextureCache.h"

#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <vector>

namespace engine {
namespace {

// What a Texture2D keeps as its device handle.
struct DeviceTexture {
    GLuint texture = 0; // 0: the upload failed (and was told once)
    uint64_t generation = 0;
    bool opaque = false; // every pixel's alpha is 255: drawing it needs no blending
};

// The generation of the cache whose renderer is open; 0 while none is.
uint64_t liveGeneration = 0;
uint64_t lastGeneration = 0;

void releaseDeviceTexture(void* handle)
{
    auto* device = static_cast<DeviceTexture*>(handle);
    // A closed renderer's context has taken its textures with it.
    if (device->texture && device->generation == liveGeneration) {
        glDeleteTextures(1, &device->texture);
    }
    delete device;
}

const char* nameOf(const Texture2D* texture)
{
    return texture->getPath().empty() ? "a texture made from pixels" : texture->getPath().c_str();
}

// Rows of RGBA pixels, premultiplied when asked, packed without padding; whether all are opaque.
bool packRows(const Texture2D* texture, bool premultiply, std::vector<uint8_t>* out)
{
    const int width = texture->getPixelsWide();
    const int height = texture->getPixelsHigh();
    const unsigned char* rows = texture->getPixels();
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    out->resize(rowBytes * static_cast<size_t>(height));
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = rows + static_cast<ptrdiff_t>(y) * texture->getPitch();
        uint8_t* row = out->data() + rowBytes * static_cast<size_t>(y);
        for (size_t x = 0; x < rowBytes; x += 4) {
            const unsigned a = in[x + 3];
            opaque = opaque && a == 255;
            if (premultiply && a != 255) {
                row[x] = static_cast<uint8_t>((in[x] * a + 127) / 255);
                row[x + 1] = static_cast<uint8_t>((in[x + 1] * a + 127) / 255);
                row[x + 2] = static_cast<uint8_t>((in[x + 2] * a + 127) / 255);
            } else {
                row[x] = in[x];
                row[x + 1] = in[x + 1];
                row[x + 2] = in[x + 2];
            }
            row[x + 3] = static_cast<uint8_t>(a);
        }
    }
    return opaque;
}

} // namespace

DeviceTextureCache::DeviceTextureCache(int maxSize) : _maxSize(maxSize), _generation(++lastGeneration)
{
    liveGeneration = _generation;
}

DeviceTextureCache::~DeviceTextureCache()
{
    if (liveGeneration == _generation) {
        liveGeneration = 0;
    }
}

GLuint DeviceTextureCache::get(Texture2D* texture)
{
    auto* device = static_cast<DeviceTexture*>(texture->getDeviceHandle());
    if (device && device->generation == _generation) {
        return device->texture;
    }
    auto* made = new DeviceTexture();
    made->generation = _generation;
    const int width = texture->getPixelsWide();
    const int height = texture->getPixelsHigh();
    if (!texture->getPixels() && !texture->restorePixels()) {
        log("Renderer: cannot upload %s: its pixels were released", nameOf(texture));
    } else if (width > _maxSize || height > _maxSize) {
        log("Renderer: cannot upload %s (%d x %d): the device takes at most %d x %d", nameOf(texture), width,
            height, _maxSize, _maxSize);
    } else {
        std::vector<uint8_t> rows;
        made->opaque = packRows(texture, !texture->hasPremultipliedAlpha(), &rows);
        glGenTextures(1, &made->texture);
        glBindTexture(GL_TEXTURE_2D, made->texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            log("Renderer: cannot upload %s (%d x %d): GL error 0x%04x", nameOf(texture), width, height,
                error);
            glDeleteTextures(1, &made->texture);
            made->texture = 0;
        } else {
            ++_uploads;
            if (!texture->keepsPixels()) {
                texture->releasePixels();
            }
        }
    }
    texture->setDeviceHandle(made, &releaseDeviceTexture);
    return made->texture;
}

void DeviceTextureCache::adopt(Texture2D* texture, uint32_t glTexture)
{
    auto* made = new DeviceTexture();
    made->generation = _generation;
    made->texture = glTexture;
    texture->setDeviceHandle(made, &releaseDeviceTexture);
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
