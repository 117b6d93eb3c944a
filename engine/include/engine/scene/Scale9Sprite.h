// A nine-slice picture: a sprite frame cut by its cap insets into corners that keep
// their size, edges that stretch along one axis and a centre that stretches along
// both, filling whatever content size is set. When the content is smaller than the
// two caps together, the caps shrink in proportion and the middle vanishes. The node
// retains its frame and keeps the nine quads the renderer draws, rebuilt when the
// size, insets or frame change. `create` returns null when the file or frame is
// missing (the caches report it).
#pragma once

#include "engine/resources/Texture2D.h"
#include "engine/scene/Node.h"

#include <array>
#include <string>

namespace engine {

class SpriteFrame;

class Scale9Sprite : public Node {
public:
    static constexpr int kPartCount = 9;

    // Cap insets: the centre part as a rectangle in the picture, measured in points
    // from its top-left corner (y down, like the image). Rect::ZERO means the middle third.
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name,
                                                   const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);

    bool init() override;
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);

    // Shows another frame; the content size becomes the frame's original size.
    bool setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    Texture2D* getTexture() const;

    void setContentSize(const Size& size) override;
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return _contentSize; }
    // The untrimmed size of the picture.
    const Size& getOriginalSize() const { return _originalSize; }

    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    float getInsetLeft() const { return _capInsets.origin.x; }
    float getInsetTop() const { return _capInsets.origin.y; }
    float getInsetRight() const;
    float getInsetBottom() const;

    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // The nine parts, rows from the top, columns from the left; a part with no area
    // has a quad of zero size (the renderer may skip it).
    const std::array<TexQuad, kPartCount>& getParts() const { return _parts; }

    Scale9Sprite();

protected:
    ~Scale9Sprite() override;
    void updateParts();

    SpriteFrame* _spriteFrame = nullptr; // retained
    Size _originalSize;
    Rect _capInsets; // resolved: never ZERO once a frame is set
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    std::array<TexQuad, kPartCount> _parts{};
};

} // namespace engine
