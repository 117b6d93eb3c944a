// The promotion popup of the title scene: the picture of another app of the maker
// with its caption, a button to the app's store page and a close button, on a dimmed
// cover. Each showing takes the next entry of Util's promotion list (after the last,
// the first again) and records the time of the showing; it reports its impression
// and the store button's tap to the server.
//
// Ownership: the constructor builds the popup and hands it to the autorelease pool;
// the caller adds it to its scene and a button removes it. How it fails: with an
// empty list nothing is built; a picture that is not in the cache or cannot be
// decoded leaves it without a panel (hasPanel false, nothing reported) and `create`
// answers null, so such a popup is never shown. Main thread only.
#pragma once

#include "engine/scene/Layer.h"

#include <string>

namespace engine {
class Menu;
class Ref;
class Sprite;
} // namespace engine

class AdAppPopup : public engine::Layer {
public:
    static constexpr int kDimTag = 0;
    static constexpr int kPanelTag = 1;
    static constexpr int kStoreTag = 10;
    static constexpr int kCloseTag = 100;
    // Children of the panel, for those who look at the popup.
    static constexpr int kCaptionTag = 3;
    static constexpr int kStoreLabelTag = 4;
    static constexpr float kCaptionMaxWidth = 664.0f;

    AdAppPopup();
    // Null when there is nothing to show (no entry, or its picture cannot be loaded).
    static AdAppPopup* create();

    void setPopupInfo();
    void makeBlockMenu();
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveAppStore(const std::string& package);
    bool hasPanel() const { return _panel != nullptr; }

    engine::LayerColor* dimLayer = nullptr; // a child
    engine::Menu* buttonMenu = nullptr;     // on the panel
    std::string imageFile;
    std::string storePackage;
    std::string reportPackage;
    std::string caption;

protected:
    ~AdAppPopup() override = default;

private:
    bool _hasEntry = false;
    engine::Sprite* _panel = nullptr; // a child of dimLayer
};
