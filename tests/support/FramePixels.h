// A picture's alpha as the engine stores it, read back for tests of the generated pack:
// a sheet frame in its own upright orientation (a frame stored turned is turned back),
// or a whole texture, (0, 0) at the top left. Holds no reference: valid while the sprite
// frame cache or texture cache keeps the picture. Invalid when the picture is missing.
#pragma once

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"

#include <string>

namespace testing_support {

class FramePixels {
public:
    static FramePixels ofFrame(const std::string& frameName)
    {
        FramePixels p;
        engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        if (frame && p.read(frame->getTexture())) {
            p._left = static_cast<int>(frame->getRect().origin.x);
            p._top = static_cast<int>(frame->getRect().origin.y);
            p.width = static_cast<int>(frame->getRect().size.width);
            p.height = static_cast<int>(frame->getRect().size.height);
            p._turned = frame->isRotated();
        }
        return p;
    }

    static FramePixels ofFile(const std::string& file)
    {
        FramePixels p;
        if (p.read(engine::TextureCache::getInstance()->addImage(file))) {
            p.width = p._texture->getPixelsWide();
            p.height = p._texture->getPixelsHigh();
        }
        return p;
    }

    bool valid() const { return _pixels != nullptr; }

    // Channel 0 to 3 (red, green, blue, alpha) of pixel (i, j).
    int at(int i, int j, int channel = 3) const
    {
        // A turned frame is stored a quarter clockwise: its left column is the top row.
        const int tx = _left + (_turned ? height - 1 - j : i);
        const int ty = _top + (_turned ? i : j);
        return _pixels[(static_cast<size_t>(ty) * _texture->getPixelsWide() + tx) * 4 + channel];
    }

    int width = 0;
    int height = 0;

private:
    bool read(engine::Texture2D* texture)
    {
        if (!texture || !texture->restorePixels()) {
            return false;
        }
        _texture = texture;
        _pixels = texture->getPixels();
        return _pixels != nullptr;
    }

    engine::Texture2D* _texture = nullptr;
    const unsigned char* _pixels = nullptr;
    int _left = 0;
    int _top = 0;
    bool _turned = false;
};

} // namespace testing_support
