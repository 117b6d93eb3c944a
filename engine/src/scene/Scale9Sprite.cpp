/*
 * Shows a picture cut into a 3 by 3 grid, so that it can be stretched while its corners keep their
 * size. The factories find or make a sprite frame and pass it on to setSpriteFrame(), which
 * retains it, takes over its size and sets the cap insets. When the size, the insets or the frame
 * change, updateParts() lays out the nine quads again from those three values.
 */
#include "engine/scene/Scale9Sprite.h"

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"

#include <algorithm>

namespace engine {
namespace {

// Three spans along one axis: the source caps, and how they are laid out over `length`.
struct Spans {
    float source[3];
    float dest[3];
};

// Cuts one axis into a leading cap, a middle and a trailing cap. The caps keep their length and
// the middle takes what is left: a picture 30 long with its middle from 10 to 20, drawn at 100,
// gives 10, 80 and 10.
Spans splitAxis(float pictureLength, float capStart, float capLength, float length)
{
    Spans s{};
    s.source[0] = capStart;
    s.source[1] = capLength;
    s.source[2] = std::max(pictureLength - capStart - capLength, 0.0f);
    const float caps = s.source[0] + s.source[2];
    if (length >= caps) {
        s.dest[0] = s.source[0];
        s.dest[1] = length - caps;
        s.dest[2] = s.source[2];
    } else {
        // Too short for both caps, so they shrink in proportion and the middle vanishes: caps of
        // 10 and 10 at length 15 become 7.5 each. The test on `caps` avoids a division by zero.
        const float scale = caps > 0.0f ? std::max(length, 0.0f) / caps : 0.0f;
        s.dest[0] = s.source[0] * scale;
        s.dest[1] = 0.0f;
        s.dest[2] = s.source[2] * scale;
    }
    return s;
}

} // namespace

Scale9Sprite::Scale9Sprite() = default;

Scale9Sprite::~Scale9Sprite()
{
    if (_spriteFrame) {
        _spriteFrame->release();
    }
}

Scale9Sprite* Scale9Sprite::create()
{
    return createAutoreleasedWith<Scale9Sprite>([](Scale9Sprite* s) { return s->init(); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets)
{
    return createAutoreleasedWith<Scale9Sprite>([&](Scale9Sprite* s) {
        Texture2D* texture = TextureCache::getInstance()->addImage(file);
        // A texture that did not load stops here, before its size is read, and the creation fails.
        return texture && s->initWithSpriteFrame(SpriteFrame::createWithTexture(
                                                     texture, Rect(Vec2::ZERO, texture->getContentSize())),
                                                 capInsets);
    });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    return createAutoreleasedWith<Scale9Sprite>([&](Scale9Sprite* s) {
        SpriteFrame* frame = SpriteFrame::create(file, rect);
        return frame && s->initWithSpriteFrame(frame, capInsets);
    });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets)
{
    return createAutoreleasedWith<Scale9Sprite>([&](Scale9Sprite* s) {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        return frame && s->initWithSpriteFrame(frame, capInsets);
    });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    return createAutoreleasedWith<Scale9Sprite>(
        [&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

bool Scale9Sprite::init()
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    return init() && setSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    // Tested before anything is changed, so a refused frame leaves the current one in use.
    if (!frame || !frame->getTexture()) {
        return false;
    }
    // Retained before the old frame is released, so setting the same frame again cannot destroy
    // it.
    frame->retain();
    if (_spriteFrame) {
        _spriteFrame->release();
    }
    _spriteFrame = frame;
    _originalSize = frame->getOriginalSize();
    // The blend function has to match how the texture stores its alpha, or translucent edges come
    // out too dark or too bright.
    _blendFunc = frame->getTexture()->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                              : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // The base version is enough here: setCapInsets() runs updateParts() next, while the override
    // would first lay out the parts with the old insets.
    Node::setContentSize(_originalSize);
    setCapInsets(capInsets);
    return true;
}

Texture2D* Scale9Sprite::getTexture() const
{
    return _spriteFrame ? _spriteFrame->getTexture() : nullptr;
}

void Scale9Sprite::setContentSize(const Size& size)
{
    // Negative sizes become 0, so the parts are never laid out backwards.
    Node::setContentSize(Size(std::max(size.width, 0.0f), std::max(size.height, 0.0f)));
    updateParts();
}

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    // Insets are measured within the frame's own rectangle, not within _originalSize.
    const Size picture = _spriteFrame ? _spriteFrame->getRect().size : Size::ZERO;
    Rect insets = capInsets;
    // A zero rectangle stands for no insets given and splits the picture into equal thirds: 90 by
    // 60 gives a middle at (30, 20), sized 30 by 20.
    if (insets == Rect::ZERO) {
        insets =
            Rect(picture.width / 3.0f, picture.height / 3.0f, picture.width / 3.0f, picture.height / 3.0f);
    }
    // Insets beyond the picture are pulled back inside it.
    const float x = std::clamp(insets.origin.x, 0.0f, picture.width);
    const float y = std::clamp(insets.origin.y, 0.0f, picture.height);
    // Limited to what is left beyond x: in a picture 30 wide, a middle starting at 20 with width
    // 25 is cut to 10. As x is already within the picture, the upper limit cannot fall below 0,
    // which std::clamp requires.
    const float w = std::clamp(insets.size.width, 0.0f, picture.width - x);
    const float h = std::clamp(insets.size.height, 0.0f, picture.height - y);
    _capInsets = Rect(x, y, w, h);
    updateParts();
}

float Scale9Sprite::getInsetRight() const
{
    // The width of the right cap, measured in the picture: 30 wide with the middle ending at 20
    // gives 10.
    return _spriteFrame ? _spriteFrame->getRect().size.width - _capInsets.getMaxX() : 0.0f;
}

float Scale9Sprite::getInsetBottom() const
{
    return _spriteFrame ? _spriteFrame->getRect().size.height - _capInsets.getMaxY() : 0.0f;
}

void Scale9Sprite::updateParts()
{
    // Cleared first, so a sprite without a frame is left with empty parts.
    _parts = {};
    if (!_spriteFrame) {
        return;
    }
    const Texture2D* texture = _spriteFrame->getTexture();
    const Rect& frameRect = _spriteFrame->getRect();
    const bool rotated = _spriteFrame->isRotated();
    const Spans cols =
        splitAxis(frameRect.size.width, _capInsets.origin.x, _capInsets.size.width, _contentSize.width);
    const Spans rows =
        splitAxis(frameRect.size.height, _capInsets.origin.y, _capInsets.size.height, _contentSize.height);
    float sourceY = 0.0f;
    // The picture's rows are counted from the top while y grows upwards in the node, so the layout
    // starts at the top edge and moves down.
    float destTop = _contentSize.height;
    for (int row = 0; row < 3; ++row) {
        float sourceX = 0.0f;
        float destX = 0.0f;
        for (int col = 0; col < 3; ++col) {
            // Width and height stay those of the upright picture even for a rotated frame;
            // makeQuad() is told about the turn separately. For a rotated frame at x 10 with
            // height 30 and rows of 10, the top row is read at x 30 and the bottom row at x 10.
            const float sw = cols.source[col];
            const float sh = rows.source[row];
            // The part's place in the texture; a rotated frame is stored turned clockwise,
            // so the picture's rows run right to left across the texture.
            const Rect source =
                rotated ? Rect(frameRect.origin.x + frameRect.size.height - sourceY - sh,
                               frameRect.origin.y + sourceX, sw, sh)
                        : Rect(frameRect.origin.x + sourceX, frameRect.origin.y + sourceY, sw, sh);
            // The rectangle starts at its bottom-left corner, so the row's height is taken off the
            // top edge.
            const Rect dest(destX, destTop - rows.dest[row], cols.dest[col], rows.dest[row]);
            // Parts are stored row by row from the top left, which puts the stretched middle at
            // index 4.
            _parts[static_cast<size_t>(row * 3 + col)] = texture->makeQuad(source, rotated, dest);
            sourceX += sw;
            destX += cols.dest[col];
        }
        // Source and target advance separately, because a stretched or shrunk row differs in
        // height from its source.
        sourceY += rows.source[row];
        destTop -= rows.dest[row];
    }
}

} // namespace engine
