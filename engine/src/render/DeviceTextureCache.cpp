#include "engine/render/DeviceTextureCache.h"

#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"
#include "render/DevicePixels.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace engine {
namespace {

// What a Texture2D keeps as its device handle.
struct DeviceTexture {
    GLuint texture = 0; // 0: the upload failed (and was told once)
    uint64_t generation = 0;
    bool opaque = false; // every pixel's alpha is 255: drawing it needs no blending
    uint64_t bytes = 0;  // what the copy takes on the device, four bytes a pixel
    bool partly = false; // only `drawn` may hold texels that are not clear
    TexelBox drawn;
    uint64_t serial = 0; // an upload's, never given twice; 0 for a render target's picture
};

// Serials of uploads, across renderers: a new copy of a picture is never taken for an old one.
uint64_t lastSerial = 0;

// The generation of the cache whose renderer is open; 0 while none is.
uint64_t liveGeneration = 0;
uint64_t lastGeneration = 0;
// What the live generation's copies take on the device.
uint64_t liveBytes = 0;

uint64_t bytesOf(const Texture2D* texture)
{
    return static_cast<uint64_t>(texture->getPixelsWide()) * static_cast<uint64_t>(texture->getPixelsHigh()) *
           4;
}

void releaseDeviceTexture(void* handle)
{
    auto* device = static_cast<DeviceTexture*>(handle);
    // A closed renderer's context has taken its textures with it.
    if (device->texture && device->generation == liveGeneration) {
        glDeleteTextures(1, &device->texture);
        liveBytes -= device->bytes;
    }
    delete device;
}

const char* nameOf(const Texture2D* texture)
{
    return texture->getPath().empty() ? "a texture made from pixels" : texture->getPath().c_str();
}

} // namespace

uint64_t DeviceTextureCache::getDeviceBytes() const
{
    return liveGeneration == _generation ? liveBytes : 0;
}

DeviceTextureCache::DeviceTextureCache(int maxSize)
    : _maxSize(maxSize), _format(DevicePixels::formatForContext()), _generation(++lastGeneration)
{
    liveGeneration = _generation;
    liveBytes = 0;
}

DeviceTextureCache::~DeviceTextureCache()
{
    if (liveGeneration == _generation) {
        liveGeneration = 0;
        liveBytes = 0;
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
        // Pixels that are freed after the upload are premultiplied where they lie: a
        // large picture is then never held three times over, even for a moment.
        const bool premultiply = !texture->hasPremultipliedAlpha();
        const auto* pixels = texture->getPixels();
        const int pitch = texture->getPitch();
        std::vector<uint8_t> copy;
        const uint8_t* upload = pixels;
        if (!texture->keepsPixels() && pitch == width * 4) {
            auto* own = const_cast<uint8_t*>(pixels); // the texture's own, about to be released
            made->opaque = DevicePixels::convert(own, pitch, width, height, premultiply, _format, own);
        } else {
            copy.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            made->opaque =
                DevicePixels::convert(pixels, pitch, width, height, premultiply, _format, copy.data());
            upload = copy.data();
        }
        made->texture = DevicePixels::newBoundTexture();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        DevicePixels::clearErrors();
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(_format), width, height, 0, _format,
                     GL_UNSIGNED_BYTE, upload);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            log("Renderer: cannot upload %s (%d x %d): GL error 0x%04x", nameOf(texture), width, height,
                error);
            glDeleteTextures(1, &made->texture);
            made->texture = 0;
        } else {
            ++_uploads;
            made->serial = ++lastSerial;
            made->bytes = bytesOf(texture);
            liveBytes += made->bytes;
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
    made->bytes = glTexture ? bytesOf(texture) : 0;
    liveBytes += made->bytes;
    texture->setDeviceHandle(made, &releaseDeviceTexture);
}

// Known only once get() has uploaded the texture in the live generation; until then the answer is
// false, which costs blending but not correctness.
bool DeviceTextureCache::isOpaque(const Texture2D* texture)
{
    const auto* device = static_cast<const DeviceTexture*>(texture->getDeviceHandle());
    return device && device->generation == liveGeneration && device->opaque;
}

uint64_t DeviceTextureCache::pictureSerial(const Texture2D* texture)
{
    const auto* device = static_cast<const DeviceTexture*>(texture->getDeviceHandle());
    return device && device->generation == liveGeneration ? device->serial : 0;
}

// With no handle left, the next get() uploads again; a texture whose pixels were released then
// depends on restorePixels().
void DeviceTextureCache::invalidate(Texture2D* texture)
{
    texture->setDeviceHandle(nullptr, nullptr);
}

bool DeviceTextureCache::drawnPart(const Texture2D* texture, TexelBox* part)
{
    const auto* device = static_cast<const DeviceTexture*>(texture->getDeviceHandle());
    if (!device || device->generation != liveGeneration || !device->partly) {
        return false;
    }
    *part = device->drawn;
    return true;
}

void DeviceTextureCache::setDrawnPart(Texture2D* texture, const TexelBox& part)
{
    if (auto* device = static_cast<DeviceTexture*>(texture->getDeviceHandle())) {
        device->partly = true;
        device->drawn = part.empty() ? TexelBox{} : part;
    }
}

void DeviceTextureCache::addDrawnPart(Texture2D* texture, const TexelBox& part)
{
    auto* device = static_cast<DeviceTexture*>(texture->getDeviceHandle());
    if (!device || !device->partly || part.empty()) {
        return;
    }
    TexelBox& drawn = device->drawn;
    drawn = drawn.empty() ? part
                          : TexelBox{std::min(drawn.x0, part.x0), std::min(drawn.y0, part.y0),
                                     std::max(drawn.x1, part.x1), std::max(drawn.y1, part.y1)};
}

void DeviceTextureCache::setDrawnWhole(Texture2D* texture)
{
    if (auto* device = static_cast<DeviceTexture*>(texture->getDeviceHandle())) {
        device->partly = false;
    }
}

} // namespace engine
