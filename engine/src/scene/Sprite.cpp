/*
 * Shows a rectangle of a texture as a node, keeping the quad to draw in step with the picture, its
 * trim and the two flips. The create functions hand over to an init function, which refuses a
 * missing texture or frame, runs the base init and then sets the picture. Frame, rectangle and
 * texture changes go through applyPicture or replaceTexture and end in updateQuad, which derives
 * the quad from the stored fields. The remembered sprite frame is dropped whenever the texture or
 * rectangle is set by other means, so it matches what is shown.
 */
#include "engine/scene/Sprite.h"

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"

namespace engine {
namespace {

// Null gives an empty rectangle, so initWithTexture can call this before the texture has been
// checked.
Rect wholeTexture(const Texture2D* texture)
{
    return Rect(Vec2::ZERO, texture ? texture->getContentSize() : Size::ZERO);
}

} // namespace

Sprite::Sprite() = default;

Sprite::~Sprite() = default;

Sprite* Sprite::create()
{
    return createAutoreleasedWith<Sprite>([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& file)
{
    return createAutoreleasedWith<Sprite>([&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::create(const std::string& file, const Rect& rect)
{
    return createAutoreleasedWith<Sprite>([&](Sprite* s) { return s->initWithFile(file, rect); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name)
{
    return createAutoreleasedWith<Sprite>([&](Sprite* s) { return s->initWithSpriteFrameName(name); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return createAutoreleasedWith<Sprite>([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return createAutoreleasedWith<Sprite>([&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    return createAutoreleasedWith<Sprite>(
        [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

bool Sprite::init()
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    updateQuad();
    return true;
}

bool Sprite::initWithFile(const std::string& file)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    return texture && initWithTexture(texture);
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    return texture && initWithTexture(texture, rect, false);
}

bool Sprite::initWithSpriteFrameName(const std::string& name)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame && initWithSpriteFrame(frame);
}

// A frame without a texture is refused before init runs, so a failed call leaves the sprite
// untouched.
bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame || !frame->getTexture() || !init()) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    return initWithTexture(texture, wholeTexture(texture), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    if (!texture || !init()) {
        return false;
    }
    applyPicture(texture, rect, rotated, Vec2::ZERO, rect.size);
    return true;
}

// The comparison is by pointer: setting the same frame object again does nothing, even if its
// contents have changed since. Null keeps the current picture.
void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame || _spriteFrame == frame) {
        return;
    }
    _spriteFrame = frame;
    applyPicture(frame->getTexture(), frame->getRect(), frame->isRotated(), frame->getOffset(),
                 frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name)
{
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        setSpriteFrame(frame);
    }
}

// Builds a frame from the current fields when none was set, and keeps it for later calls. The
// unflipped offset goes in, so a flipped sprite yields a frame that can be shown unflipped
// elsewhere. With no texture and no frame the result is null.
SpriteFrame* Sprite::getSpriteFrame()
{
    if (!_spriteFrame && _texture) {
        _spriteFrame = SpriteFrame::createWithTexture(_texture.get(), _rect, _rectRotated,
                                                      _unflippedOffsetFromCenter, _contentSize);
    }
    return _spriteFrame.get();
}

// Compares what is shown, not which frame object was set, so two frames with equal texture,
// rectangle, rotation and offset both match. The original size takes no part.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    return frame && _texture == frame->getTexture() && frame->getRect() == _rect &&
           frame->isRotated() == _rectRotated && frame->getOffset() == _unflippedOffsetFromCenter;
}

// A sprite that already has a region keeps it and reads the same rectangle from the new texture.
// One with an empty rectangle takes the whole texture and its size.
void Sprite::setTexture(Texture2D* texture)
{
    if (_texture == texture) {
        return;
    }
    _spriteFrame = nullptr;
    const bool hadRegion = _rect.size.width > 0 || _rect.size.height > 0;
    replaceTexture(texture);
    if (!hadRegion && texture) {
        applyPicture(texture, wholeTexture(texture), false, Vec2::ZERO, texture->getContentSize());
    } else {
        updateQuad();
    }
}

void Sprite::setTexture(const std::string& file)
{
    if (Texture2D* texture = TextureCache::getInstance()->addImage(file)) {
        setTexture(texture);
    }
}

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// The offset becomes zero, so the rectangle sits centred in the untrimmed size.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _spriteFrame = nullptr;
    applyPicture(_texture.get(), rect, rotated, Vec2::ZERO, untrimmedSize);
}

void Sprite::setFlippedX(bool flipped)
{
    if (_flippedX != flipped) {
        _flippedX = flipped;
        updateQuad();
    }
}

void Sprite::setFlippedY(bool flipped)
{
    if (_flippedY != flipped) {
        _flippedY = flipped;
        updateQuad();
    }
}

void Sprite::applyPicture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                          const Size& untrimmedSize)
{
    // The fields and the content size must be in place before updateQuad, which computes the quad
    // from them.
    replaceTexture(texture);
    _rect = rect;
    _rectRotated = rotated;
    _unflippedOffsetFromCenter = offset;
    setContentSize(untrimmedSize);
    updateQuad();
}

void Sprite::replaceTexture(Texture2D* texture)
{
    if (_texture == texture) {
        return;
    }
    // A new texture resets the blend function to suit its alpha, replacing one set earlier. Null
    // leaves the blend function alone.
    if (texture) {
        _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                      : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
    _texture = texture;
}

// The frame's offset runs from the centre of the untrimmed picture to the centre of the trimmed
// one; this turns it into the trimmed picture's lower left corner. With content 100x80, rectangle
// 60x40 and offset (5, -3) the corner is (5 + 20, -3 + 20) = (25, 17). Flipped in x it is -5 + 20
// = 15, the mirror image within the width of 100.
void Sprite::updateQuad()
{
    const Vec2 offset(_flippedX ? -_unflippedOffsetFromCenter.x : _unflippedOffsetFromCenter.x,
                      _flippedY ? -_unflippedOffsetFromCenter.y : _unflippedOffsetFromCenter.y);
    _offsetPosition = Vec2(offset.x + (_contentSize.width - _rect.size.width) * 0.5f,
                           offset.y + (_contentSize.height - _rect.size.height) * 0.5f);
    const Rect dest(_offsetPosition, _rect.size);
    if (_texture) {
        _quad = _texture->makeQuad(_rect, _rectRotated, dest, _flippedX, _flippedY);
    } else {
        // Without a texture the corners still get positions, while the rest of the quad keeps its
        // default values.
        _quad = TexQuad();
        _quad.bl.position = Vec2(dest.getMinX(), dest.getMinY());
        _quad.br.position = Vec2(dest.getMaxX(), dest.getMinY());
        _quad.tl.position = Vec2(dest.getMinX(), dest.getMaxY());
        _quad.tr.position = Vec2(dest.getMaxX(), dest.getMaxY());
    }
}

} // namespace engine
