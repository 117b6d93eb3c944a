// A node showing one picture: a region of a texture, usually a sprite frame. Its
// content size is the picture's untrimmed size and its anchor is the centre. The
// sprite retains its texture and the frame it shows, and keeps the quad the
// renderer draws (positions in node space with the trim offset and flips applied,
// texture coordinates with rotation applied), rebuilt only when the picture
// changes. Every `create` returns null when its file or frame is missing (the
// caches report it).
#pragma once

#include "engine/resources/Texture2D.h"
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class SpriteFrame;

class Sprite : public Node {
public:
    // An empty sprite (no texture, zero size) to be given a picture later.
    static Sprite* create();
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const Rect& rect);
    bool initWithSpriteFrameName(const std::string& name);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);

    // Shows the frame: its texture, region, rotation, trim offset and untrimmed size.
    void setSpriteFrame(SpriteFrame* frame);
    // By name from the sprite-frame cache; a missing name is reported and changes nothing.
    void setSpriteFrame(const std::string& name);
    // The frame shown; for a picture set another way, a frame describing it (owned by
    // the sprite, valid until the picture changes). Null without a texture.
    SpriteFrame* getSpriteFrame();
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    // Keeps the region; a sprite without one gets the whole texture.
    void setTexture(Texture2D* texture);
    // From the texture cache; a missing file is reported and changes nothing.
    void setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture.get(); }

    // The region of the texture shown (points, unrotated width and height); the
    // content size becomes the region's size.
    void setTextureRect(const Rect& rect);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // Where the trimmed region's lower-left corner sits in the untrimmed content.
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    // What the renderer draws, tinted with the displayed colour and opacity.
    const TexQuad& getQuad() const { return _quad; }

    Sprite();

protected:
    ~Sprite() override;

    void applyPicture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                      const Size& untrimmedSize);
    void replaceTexture(Texture2D* texture);
    void updateQuad();

    RefPtr<Texture2D> _texture;
    RefPtr<SpriteFrame> _spriteFrame; // the frame shown, when known
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _unflippedOffsetFromCenter; // the frame's offset, y up
    Vec2 _offsetPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    TexQuad _quad;
};

} // namespace engine
