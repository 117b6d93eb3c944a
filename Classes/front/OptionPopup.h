// The options popup of the title scene's header: a row of options (an icon above a
// labelled button each) and a close button on a panel over a dimmed cover. It acts on
// no option itself: it tells its caller the option's number and closes, except for
// the privacy policy, whose page opens over it while it stays. The kind picks how many
// options the row holds; the title scene uses CATEGORY_TWO.
//
// Ownership: the constructor builds the popup and hands it to the autorelease pool,
// like `create`; the caller adds it to its scene, and a closing button removes it.
// A kind outside the table builds nothing; a missing picture or font is reported by
// the caches and leaves that part out; without a callback the options call nothing.
#pragma once

#include "engine/scene/Layer.h"

#include <functional>
#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

enum E_CATEGORY {
    CATEGORY_TWO = 0,   // privacy policy
    CATEGORY_THREE = 1, // language, privacy policy
    CATEGORY_FOUR = 2,  // language, privacy policy, review
};

class OptionPopup : public engine::Layer {
public:
    using OptionCallback = std::function<void(int option)>;

    // The option numbers: the buttons' tags and what the callback is given.
    static constexpr int kLanguage = 0;
    static constexpr int kPrivacyPolicy = 2;
    static constexpr int kReview = 3;
    static constexpr int kCloseTag = 100;
    static constexpr int kDimTag = 0;
    static constexpr int kPanelTag = 1;

    OptionPopup(E_CATEGORY category, const OptionCallback& callback);
    static OptionPopup* create(E_CATEGORY category, const OptionCallback& callback);

    void setUITwo();
    void setUIThree();
    void setUIFour();
    void makeBlockMenu();
    void createMenu();
    void createCloseButton();
    void callbackMenuButtons(engine::Ref* sender);

    OptionCallback optionCallback;
    E_CATEGORY category;
    std::string panelImage;
    engine::LayerColor* dimLayer = nullptr; // a child
    engine::Menu* buttonMenu = nullptr;     // on the panel

protected:
    ~OptionPopup() override = default;

private:
    struct Option {
        int number;
        float x;
    };
    void layOut(const Option* options, int count);
    engine::Node* panel() const;
};
