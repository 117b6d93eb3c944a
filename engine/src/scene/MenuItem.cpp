/*
 * Implements a pressable item with a callback, and a variant that shows one of up to three images
 * for its state. The base class keeps the enabled and selected flags; the variant's overrides
 * update the flag through the base first and then choose the visible image again. The images are
 * children of the item, and the fields that point at them are changed through replaceImage().
 */
#include "engine/scene/MenuItem.h"

#include "engine/base/Log.h"

namespace engine {

// --- MenuItem --------------------------------------------------------------------

MenuItem* MenuItem::create()
{
    return create(nullptr);
}

MenuItem* MenuItem::create(const Callback& callback)
{
    return createAutoreleasedWith<MenuItem>([&](MenuItem* item) { return item->initWithCallback(callback); });
}

bool MenuItem::init()
{
    return initWithCallback(nullptr);
}

bool MenuItem::initWithCallback(const Callback& callback)
{
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

void MenuItem::activate()
{
    if (_enabled && _callback) {
        // A copy: the callback may replace itself or remove this item.
        Callback callback = _callback;
        retain();
        callback(this);
        release();
    }
}

void MenuItem::selected()
{
    _selected = true;
}

void MenuItem::unselected()
{
    _selected = false;
}

void MenuItem::setEnabled(bool enabled)
{
    _enabled = enabled;
}

Rect MenuItem::rect() const
{
    // The position marks the anchor point, so taking the anchor off gives the bottom-left corner:
    // position (100, 50), size 40 by 20 and a middle anchor give the origin (80, 40). Scale is not
    // counted.
    const Vec2 anchor = getAnchorPointInPoints();
    return Rect(_position.x - anchor.x, _position.y - anchor.y, _contentSize.width, _contentSize.height);
}

// --- MenuItemSprite --------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback)
{
    return createAutoreleasedWith<MenuItemSprite>([&](MenuItemSprite* item) {
        return item->initWithNormalSprite(normal, selected, disabled, callback);
    });
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback)
{
    return create(normal, selected, nullptr, callback);
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          const Callback& callback)
{
    if (!initWithCallback(callback)) {
        return false;
    }
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (_normalImage) {
        setContentSize(_normalImage->getContentSize());
    }
    return true;
}

// Swaps the image held in one of the three fields, passed by reference so that the field itself is
// updated. A null image just empties it.
void MenuItemSprite::replaceImage(Node*& slot, Node* image)
{
    // Without this exit, an image set a second time would be removed below as the old one while
    // the slot still pointed at it.
    if (slot == image) {
        return;
    }
    if (image) {
        addChild(image);
        image->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        image->setPosition(Vec2::ZERO);
    }
    if (slot) {
        removeChild(slot, true);
    }
    // The slot must hold the new image before the visibility is worked out, because that reads the
    // fields.
    slot = image;
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image)
{
    replaceImage(_normalImage, image);
    // The item takes the size of its normal image, and that size is the area Menu tests for
    // touches. The other two images do not affect it.
    if (_normalImage) {
        setContentSize(_normalImage->getContentSize());
    }
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    replaceImage(_selectedImage, image);
}
void MenuItemSprite::setDisabledImage(Node* image)
{
    replaceImage(_disabledImage, image);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility()
{
    // The normal image is the fallback: a disabled item without a disabled image shows it, and so
    // does a selected item without a selected image. A disabled item never shows the selected
    // image.
    Node* shown = _normalImage;
    if (!_enabled && _disabledImage) {
        shown = _disabledImage;
    } else if (_enabled && _selected && _selectedImage) {
        shown = _selectedImage;
    }
    for (Node* image : {_normalImage, _selectedImage, _disabledImage}) {
        if (image) {
            image->setVisible(image == shown);
        }
    }
}

} // namespace engine
