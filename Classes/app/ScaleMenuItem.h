// A picture button whose picture is an image file, drawn 10 % larger about its
// centre while a finger holds it. Both the normal and the selected picture are
// sprites of that file.
//
// Ownership: the constructor hands the item to the autorelease pool, like `create`;
// add it to a menu, which keeps it. A file that cannot be loaded is logged
// ("____ ScaleMenuItem, IMAGE IS NOT CONSIST :: <path>") and leaves the item without
// pictures and without a callback.
#pragma once

#include "engine/scene/MenuItem.h"

#include <string>

class ScaleMenuItem : public engine::MenuItemImage {
public:
    // The callback runs with the item when a press ends on it.
    ScaleMenuItem(const std::string& imagePath, const Callback& callback);
    static ScaleMenuItem* create(const std::string& imagePath, const Callback& callback);

    static constexpr float kPressedScale = 1.1f;

protected:
    ~ScaleMenuItem() override = default;

private:
    bool initWithImage(const std::string& imagePath, const Callback& callback);
};
