/*
 * Holds a picture as an RGBA surface in memory, as a device handle, or both. The init functions
 * convert or copy their input into a surface of their own and pass it to adopt, which records the
 * size. The pixels can then be dropped with releasePixels, while the size remains for makeQuad to
 * turn pixel regions into texture coordinates. Only textures made from a file keep a path, which
 * restorePixels needs to decode them again.
 */
#include "engine/resources/Texture2D.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <utility>

namespace engine {

Texture2D* Texture2D::createWithFile(const std::string& fullPath)
{
    auto* texture = new Texture2D();
    if (!texture->initWithFile(fullPath)) {
        // A failed init gives up the only reference, which disposes of the object; on success
        // autorelease passes that reference to the pool, so a caller who keeps the texture must
        // retain it.
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithRGBA(const unsigned char* pixels, int width, int height,
                                     bool premultipliedAlpha)
{
    auto* texture = new Texture2D();
    if (!texture->initWithRGBA(pixels, width, height, premultipliedAlpha)) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithSurface(SDL_Surface* surface, bool premultipliedAlpha)
{
    auto* texture = new Texture2D();
    if (!texture->initWithSurface(surface, premultipliedAlpha)) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// Sets a size but neither pixels nor a path: getPixels gives null, and the content has to come
// through the device handle.
Texture2D* Texture2D::createForDevice(int width, int height, bool premultipliedAlpha)
{
    if (width <= 0 || height <= 0) {
        log("Texture2D: refused a device texture of %d x %d", width, height);
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    texture->_premultipliedAlpha = premultipliedAlpha;
    texture->autorelease();
    return texture;
}

Texture2D::~Texture2D()
{
    releasePixels();
    setDeviceHandle(nullptr, nullptr);
}

bool Texture2D::initWithFile(const std::string& fullPath)
{
    SDL_Surface* decoded = IMG_Load(fullPath.c_str());
    if (!decoded) {
        log("Texture2D: cannot decode %s: %s", fullPath.c_str(), IMG_GetError());
        return false;
    }
    // RGBA32 means the bytes lie in the order R, G, B, A on any machine, whatever format the file
    // was decoded to.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!converted) {
        log("Texture2D: cannot convert %s to RGBA: %s", fullPath.c_str(), SDL_GetError());
        return false;
    }
    adopt(converted);
    _path = fullPath;
    _premultipliedAlpha = false;
    return true;
}

bool Texture2D::initWithRGBA(const unsigned char* pixels, int width, int height, bool premultipliedAlpha)
{
    if (!pixels || width <= 0 || height <= 0) {
        log("Texture2D: refused an RGBA buffer of %d x %d%s", width, height, pixels ? "" : " without pixels");
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        log("Texture2D: cannot allocate %d x %d pixels: %s", width, height, SDL_GetError());
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* dst = static_cast<unsigned char*>(surface->pixels);
    // Rows are copied one at a time because the surface's pitch may be wider than the tightly
    // packed source rows of width * 4 bytes.
    for (int y = 0; y < height; ++y) {
        std::copy_n(pixels + rowBytes * static_cast<size_t>(y), rowBytes,
                    dst + static_cast<size_t>(surface->pitch) * static_cast<size_t>(y));
    }
    adopt(surface);
    _premultipliedAlpha = premultipliedAlpha;
    return true;
}

bool Texture2D::initWithSurface(SDL_Surface* surface, bool premultipliedAlpha)
{
    if (!surface) {
        log("Texture2D: refused a null surface");
        return false;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!converted) {
        log("Texture2D: cannot convert a surface to RGBA: %s", SDL_GetError());
        return false;
    }
    adopt(converted);
    _premultipliedAlpha = premultipliedAlpha;
    return true;
}

// Takes ownership of the surface, which the caller must not free, and frees the one held before.
void Texture2D::adopt(SDL_Surface* converted)
{
    releasePixels();
    _surface = converted;
    _width = converted->w;
    _height = converted->h;
}

const unsigned char* Texture2D::getPixels() const
{
    return _surface ? static_cast<const unsigned char*>(_surface->pixels) : nullptr;
}

int Texture2D::getPitch() const
{
    return _surface ? _surface->pitch : 0;
}

void Texture2D::releasePixels()
{
    if (_surface) {
        SDL_FreeSurface(_surface);
        _surface = nullptr;
    }
}

bool Texture2D::restorePixels()
{
    if (_surface) {
        return true;
    }
    if (_path.empty()) {
        return false;
    }
    SDL_Surface* decoded = IMG_Load(_path.c_str());
    SDL_Surface* converted = decoded ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (decoded) {
        SDL_FreeSurface(decoded);
    }
    // The new picture must match the recorded size, because regions and texture coordinates were
    // worked out from it. On a mismatch the texture stays without pixels.
    if (!converted || converted->w != _width || converted->h != _height) {
        log("Texture2D: cannot decode %s again: %s", _path.c_str(),
            converted ? "its size has changed" : IMG_GetError());
        if (converted) {
            SDL_FreeSurface(converted);
        }
        return false;
    }
    _surface = converted;
    return true;
}

void Texture2D::setDeviceHandle(void* handle, DeviceRelease release)
{
    // The old handle is let go with the release function that came with it, before both are
    // overwritten. Setting the same handle again releases nothing and only replaces the function;
    // the destructor passes null to drop the handle.
    if (_deviceHandle && _deviceRelease && _deviceHandle != handle) {
        _deviceRelease(_deviceHandle);
    }
    _deviceHandle = handle;
    _deviceRelease = release;
}

TexQuad Texture2D::makeQuad(const Rect& rect, bool rotated, const Rect& dest, bool flippedX,
                            bool flippedY) const
{
    TexQuad quad;
    quad.bl.position = Vec2(dest.getMinX(), dest.getMinY());
    quad.br.position = Vec2(dest.getMaxX(), dest.getMinY());
    quad.tl.position = Vec2(dest.getMinX(), dest.getMaxY());
    quad.tr.position = Vec2(dest.getMaxX(), dest.getMaxY());
    // Without a size the divisions below are impossible, so only the positions are filled in.
    if (_width <= 0 || _height <= 0) {
        return quad;
    }
    const float w = static_cast<float>(_width);
    const float h = static_cast<float>(_height);
    // A rotated region spans the frame's height across and its width down.
    const float spanX = rotated ? rect.size.height : rect.size.width;
    const float spanY = rotated ? rect.size.width : rect.size.height;
    // For a 30 x 50 region at (10, 20) in a 100 x 200 texture, left to right is 0.1 to 0.4 and top
    // to bottom 0.1 to 0.35. Rotated, it spans 50 x 30, giving 0.1 to 0.6 and 0.1 to 0.25.
    const float left = rect.origin.x / w;
    const float right = (rect.origin.x + spanX) / w;
    const float top = rect.origin.y / h;
    const float bottom = (rect.origin.y + spanY) / h;
    if (rotated) {
        // Turned clockwise in the texture: the picture's top edge runs down its right side.
        quad.bl.texCoord = Vec2(left, top);
        quad.br.texCoord = Vec2(left, bottom);
        quad.tl.texCoord = Vec2(right, top);
        quad.tr.texCoord = Vec2(right, bottom);
    } else {
        // Texture rows count downwards while positions count upwards, so the lower corners take
        // the larger coordinate.
        quad.bl.texCoord = Vec2(left, bottom);
        quad.br.texCoord = Vec2(right, bottom);
        quad.tl.texCoord = Vec2(left, top);
        quad.tr.texCoord = Vec2(right, top);
    }
    // Flips swap texture coordinates between corners after rotation is settled, so they mirror the
    // upright picture and leave the positions alone.
    if (flippedX) {
        std::swap(quad.bl.texCoord, quad.br.texCoord);
        std::swap(quad.tl.texCoord, quad.tr.texCoord);
    }
    if (flippedY) {
        std::swap(quad.bl.texCoord, quad.tl.texCoord);
        std::swap(quad.br.texCoord, quad.tr.texCoord);
    }
    return quad;
}

} // namespace engine
