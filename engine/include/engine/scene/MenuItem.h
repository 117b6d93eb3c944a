// Menu items: the pressable parts of a `Menu`. The menu tells an item when a finger
// goes down on it (selected), leaves it (unselected) and is lifted over it
// (activate, which calls the callback when the item is enabled).
// `MenuItemSprite` shows its normal, selected or disabled picture (child nodes it
// owns) by state; `MenuItemImage` builds those pictures from files or sprite frames.
#pragma once

#include "engine/scene/Node.h"

#include <functional>
#include <string>

namespace engine {

class SpriteFrame;

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;

    // An empty item; give it a content size to make it pressable.
    static MenuItem* create();
    static MenuItem* create(const Callback& callback);
    bool init() override;
    bool initWithCallback(const Callback& callback);

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selected; }
    void setCallback(const Callback& callback) { _callback = callback; }
    // The item's area in its parent's space.
    Rect rect() const;

protected:
    bool _enabled = true;
    bool _selected = false;
    Callback _callback;
};

class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  const Callback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    void replaceImage(Node*& slot, Node* image);
    // Shows the one picture the state calls for; the normal one stands in for a missing one.
    void updateImagesVisibility();

    Node* _normalImage = nullptr;   // owned as a child
    Node* _selectedImage = nullptr; // owned as a child
    Node* _disabledImage = nullptr; // owned as a child
};

class MenuItemImage : public MenuItemSprite {
public:
    // Null when the normal picture cannot be loaded; missing optional pictures are skipped.
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const Callback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, const Callback& callback);
    bool initWithNormalImage(const std::string& normalFile, const std::string& selectedFile,
                             const std::string& disabledFile, const Callback& callback);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

} // namespace engine
