/*
 * Holds a picture's RGBA pixels and size together with an opaque device handle, and computes the
 * quads that show parts of it. The create functions fill it from a file or from memory, or only
 * set a size for a texture that lives on the device. Pixels can be dropped with releasePixels and,
 * for a texture loaded from a file, decoded again by restorePixels. The handle is let go through
 * the release function that was stored with it.
 */
#include "engine/resources/Texture2D.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/ImageDecoder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The picture's bytes come through FileUtils, so a phone's package assets decode like
// the desktop's files.
bool decodeFile(const std::string& fullPath, DecodedImage* image, std::string* error)
{
    const std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (bytes.empty()) {
        *error = "the file could not be read";
        return false;
    }
    return ImageDecoder::decode(bytes.data(), bytes.size(), image, error);
}

} // namespace

Texture2D* Texture2D::createWithFile(const std::string& fullPath)
{
    auto* texture = new Texture2D();
    if (!texture->initWithFile(fullPath)) {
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

// Sets size and alpha mode but no pixels or path, so getPixels returns null and restorePixels
// fails unless something else fills them in.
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
    // Passing null makes setDeviceHandle release the handle still held, if it came with a release
    // function.
    setDeviceHandle(nullptr, nullptr);
}

bool Texture2D::initWithFile(const std::string& fullPath)
{
    DecodedImage image;
    std::string error;
    if (!decodeFile(fullPath, &image, &error)) {
        log("Texture2D: cannot decode %s: %s", fullPath.c_str(), error.c_str());
        return false;
    }
    _pixels = std::move(image.pixels);
    _width = image.width;
    _height = image.height;
    // Remembered so that restorePixels can decode the same file again.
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
    // Takes a copy, so the caller may free its buffer. The rows must be packed at width * 4 bytes;
    // the product is computed in size_t because it could overflow an int.
    _pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    _width = width;
    _height = height;
    _premultipliedAlpha = premultipliedAlpha;
    return true;
}

const unsigned char* Texture2D::getPixels() const
{
    return _pixels.empty() ? nullptr : _pixels.data();
}

int Texture2D::getPitch() const
{
    // Zero goes with the null from getPixels once the pixels are released, while width and height
    // stay valid.
    return _pixels.empty() ? 0 : _width * 4;
}

void Texture2D::releasePixels()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<unsigned char>().swap(_pixels);
}

// Brings back the pixels after releasePixels. It succeeds at once if they are still there, and
// fails for a texture without a path, which has nothing to decode from.
bool Texture2D::restorePixels()
{
    if (!_pixels.empty()) {
        return true;
    }
    if (_path.empty()) {
        return false;
    }
    DecodedImage image;
    std::string error;
    const bool decoded = decodeFile(_path, &image, &error);
    // The size must match, because the texture's width and height stay as they were and makeQuad
    // divides by them.
    if (!decoded || image.width != _width || image.height != _height) {
        log("Texture2D: cannot decode %s again: %s", _path.c_str(),
            decoded ? "its size has changed" : error.c_str());
        return false;
    }
    _pixels = std::move(image.pixels);
    return true;
}

void Texture2D::setDeviceHandle(void* handle, DeviceRelease releaseHandle)
{
    // The old handle goes through its own release function, before that is replaced. Setting the
    // same handle again does not release it, and only swaps the function.
    if (_deviceHandle && _deviceRelease && _deviceHandle != handle) {
        _deviceRelease(_deviceHandle);
    }
    _deviceHandle = handle;
    _deviceRelease = releaseHandle;
}

// Builds the quad that shows rect, given in texture pixels from the top left, at dest. Texture
// coordinates come out as fractions of the texture's size.
TexQuad Texture2D::makeQuad(const Rect& rect, bool rotated, const Rect& dest, bool flippedX,
                            bool flippedY) const
{
    TexQuad quad;
    quad.bl.position = Vec2(dest.getMinX(), dest.getMinY());
    quad.br.position = Vec2(dest.getMaxX(), dest.getMinY());
    quad.tl.position = Vec2(dest.getMinX(), dest.getMaxY());
    quad.tr.position = Vec2(dest.getMaxX(), dest.getMaxY());
    // Without a size there is nothing to divide by, so only the positions are filled in.
    if (_width <= 0 || _height <= 0) {
        return quad;
    }
    const float w = static_cast<float>(_width);
    const float h = static_cast<float>(_height);
    // A rotated region spans the frame's height across and its width down.
    const float spanX = rotated ? rect.size.height : rect.size.width;
    const float spanY = rotated ? rect.size.width : rect.size.height;
    // For a 30 x 40 rect at (10, 20) in a 100 x 200 texture, x runs from 0.1 to 0.4 and y from 0.1
    // to 0.3. Rotated, the ends are 0.5 and 0.25 instead.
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
        // Texture rows count downwards while dest's y grows upwards, so the lower corners take the
        // larger coordinate.
        quad.bl.texCoord = Vec2(left, bottom);
        quad.br.texCoord = Vec2(right, bottom);
        quad.tl.texCoord = Vec2(left, top);
        quad.tr.texCoord = Vec2(right, top);
    }
    // Flips come after the rotation is undone, so they mirror the upright picture; both together
    // turn it by half.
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
