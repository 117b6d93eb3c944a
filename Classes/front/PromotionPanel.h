// The picture panel both promotion popups of the title scene show (the event popup and
// the promotion popup): the cached picture in the middle of the window, popping in from
// 0.3 of its size, with a close button at its top right corner and one action button
// under it carrying a label, in a menu of the panel's size. The popups differ only in
// what the buttons do and what they report.
//
// Ownership: the panel is added to `cover` (z 1); the menu and buttons belong to the
// panel. How it fails: a picture that is missing or cannot be decoded builds nothing
// and gives a null panel.
#pragma once

#include "engine/scene/MenuItem.h"

#include <string>

namespace engine {
class Label;
class Menu;
class Node;
class Sprite;
} // namespace engine

class ScaleMenuItem;

namespace PromotionPanel {

constexpr int kCloseTag = 100;

struct Parts {
    engine::Sprite* panel = nullptr; // null when the picture cannot be shown
    engine::Menu* menu = nullptr;
    ScaleMenuItem* action = nullptr;
    engine::Label* actionLabel = nullptr; // null when the font cannot draw it
};

struct Spec {
    std::string picturePath; // a cached picture's full path; empty for none
    int panelTag = 0;
    int actionTag = 0;
    std::string actionText;
    int actionLabelTag = 0;
    float actionLabelMaxWidth = 0.0f; // wider labels are scaled down; 0 for no limit
};

Parts build(engine::Node* cover, const Spec& spec, const engine::MenuItem::Callback& callback);
// Scales the panel up to its size with the popups' ease.
void popIn(engine::Sprite* panel);
// The buttons' click, when the sound setting allows it.
void playClick();
// The font of every text on the panels.
const char* font();

} // namespace PromotionPanel
