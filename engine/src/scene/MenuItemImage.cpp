/*
 * Builds menu items from picture files or sprite frames by making sprites and handing them to the
 * sprite-based item. Only the normal picture is required: if it does not load, the creation fails,
 * while a selected or disabled picture that gives no sprite just leaves its slot empty.
 */
#include "engine/scene/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace engine {

// --- MenuItemImage ---------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const Callback& callback)
{
    return create(normalFile, selectedFile, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, const Callback& callback)
{
    return createAutoreleasedWith<MenuItemImage>([&](MenuItemImage* item) {
        return item->initWithNormalImage(normalFile, selectedFile, disabledFile, callback);
    });
}

bool MenuItemImage::initWithNormalImage(const std::string& normalFile, const std::string& selectedFile,
                                        const std::string& disabledFile, const Callback& callback)
{
    Sprite* normal = Sprite::create(normalFile);
    if (!normal) {
        log("MenuItemImage: cannot create the item: its picture '%s' did not load", normalFile.c_str());
        return false;
    }
    // An empty name skips the load, and the item falls back to the normal picture in that state.
    Sprite* selected = selectedFile.empty() ? nullptr : Sprite::create(selectedFile);
    Sprite* disabled = disabledFile.empty() ? nullptr : Sprite::create(disabledFile);
    return initWithNormalSprite(normal, selected, disabled, callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    // A null frame, or one that gives no sprite, leaves the current picture in place instead of
    // clearing it. A new normal picture also resizes the item, through setNormalImage().
    if (Sprite* sprite = frame ? Sprite::createWithSpriteFrame(frame) : nullptr) {
        setNormalImage(sprite);
    }
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    if (Sprite* sprite = frame ? Sprite::createWithSpriteFrame(frame) : nullptr) {
        setSelectedImage(sprite);
    }
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    if (Sprite* sprite = frame ? Sprite::createWithSpriteFrame(frame) : nullptr) {
        setDisabledImage(sprite);
    }
}

} // namespace engine
