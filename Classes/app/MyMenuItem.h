// A picture button whose picture comes from the sprite-frame cache and is drawn 10 %
// larger about its centre while a finger holds it. Both the normal and the selected
// picture are sprites of the one named frame.
//
// Ownership: the constructor hands the item to the autorelease pool, like `create`;
// add it to a menu, which keeps it. A frame missing from the cache is reported by the
// cache and leaves the item without pictures and without a callback.
#pragma once

#include "engine/scene/MenuItem.h"

#include <string>

class MyMenuItem : public engine::MenuItemImage {
public:
    // The callback runs with the item when a press ends on it.
    MyMenuItem(const std::string& frameName, const Callback& callback);
    static MyMenuItem* create(const std::string& frameName, const Callback& callback);

    static constexpr float kPressedScale = 1.1f;

protected:
    ~MyMenuItem() override = default;

private:
    bool initWithFrameName(const std::string& frameName, const Callback& callback);
};
