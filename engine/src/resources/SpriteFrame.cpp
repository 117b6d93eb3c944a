/*
 * Builds sprite frames, each a region of a texture plus its rotation, offset and untrimmed size.
 * The create functions lead to the full createWithTexture, whose values init stores. A frame holds
 * its own reference to its texture, exchanged only through setTexture, and a clone shares that
 * texture.
 */
#include "engine/resources/SpriteFrame.h"

#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"

namespace engine {

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    return texture ? createWithTexture(texture, rect) : nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize)
{
    return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                       const Size& originalSize)
{
    if (!texture) {
        return false;
    }
    setTexture(texture);
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

SpriteFrame::~SpriteFrame()
{
    setTexture(nullptr);
}

SpriteFrame* SpriteFrame::clone() const
{
    return createWithTexture(_texture, _rect, _rotated, _offset, _originalSize);
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    if (texture == _texture) {
        return;
    }
    // The new texture is retained before the old one is released, so the old one's destruction
    // cannot take the new one with it. Passing null, as the destructor does, just drops the
    // reference.
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
}

} // namespace engine
