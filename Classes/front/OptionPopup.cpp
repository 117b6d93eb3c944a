/*
 * Builds a row of options on a picture panel and turns taps on them into calls of the caller's
 * callback. The constructor picks the panel picture, and one of three small methods hands `layOut`
 * a table of option numbers and x places. `layOut` makes the cover, the menu and the close button
 * before the options, since each of these hangs on the one before. An option's number is also its
 * button's tag, so the single tap handler tells from the tag alone what was pressed. Texts and the
 * language icon follow the saved language as it stands while the popup is built.
 */
#include "front/OptionPopup.h"

#include "app/ScaleMenuItem.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/PopupCover.h"

#include "engine/audio/AudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

using namespace engine;

namespace {

const char* const kFolder = "common/img/popup/option/";
// Indexed by the category's value, so the order must follow E_CATEGORY: CATEGORY_THREE is 1 and
// takes popup_back_5.png.
const char* const kPanels[] = {"popup_back_4.png", "popup_back_5.png", "popup_back_6.png"};
const char* const kFont = "common/font/wesoka.ttf";
const char* const kClickSound = "sound/ui_base_2.mp3";
const char* const kButtonImage = "button.png";
const char* const kCloseImage = "button_close.png";

// Heights within the panel, since icons and buttons are placed in its coordinates.
constexpr float kIconY = 203.0f;
constexpr float kButtonY = 99.0f;
constexpr float kCloseInset = 14.0f;
constexpr float kLabelSize = 22.0f;
const Color4B kLabelColor(72, 42, 20, 255);

// A null `icon` marks the language option, whose picture `layOut` picks.
struct OptionLook {
    int number;
    const char* icon;
    const char* korean;
    const char* english;
};

// The language icon shows the other language, so its picture depends on the texts shown.
const OptionLook kLooks[] = {
    {OptionPopup::kLanguage, nullptr, "언어", "Language"},
    {OptionPopup::kPrivacyPolicy, "icon_setup_privacy.png", "개인정보방침", "Privacy Policy"},
    {OptionPopup::kReview, "icon_setup_review.png", "앱 리뷰", "Rate us"},
};

// Gives null for a number without an entry. `layOut` uses the result unchecked, so each number in
// a `setUI` table needs an entry in `kLooks`.
const OptionLook* lookOf(int number)
{
    for (const OptionLook& look : kLooks) {
        if (look.number == number) {
            return &look;
        }
    }
    return nullptr;
}

// A setting that was never stored reads as 0, which shows English.
bool koreanShown()
{
    return UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 0) == 1;
}

} // namespace

OptionPopup::OptionPopup(E_CATEGORY popupCategory, const OptionCallback& callback)
    : optionCallback(callback), category(popupCategory)
{
    Layer::init();
    const int kind = static_cast<int>(popupCategory);
    if (kind >= 0 && kind < 3) {
        // Must be set before the `setUI` call below, because `makeBlockMenu` loads the panel from
        // this path.
        panelImage = std::string(kFolder) + kPanels[kind];
    }
    switch (kind) {
    case CATEGORY_TWO:
        setUITwo();
        break;
    case CATEGORY_THREE:
        setUIThree();
        break;
    case CATEGORY_FOUR:
        setUIFour();
        break;
    default:
        break;
    }
    autorelease();
}

OptionPopup* OptionPopup::create(E_CATEGORY category, const OptionCallback& callback)
{
    // The constructor has already called `autorelease`; a second call here would release the popup
    // once too often.
    return new OptionPopup(category, callback);
}

void OptionPopup::setUITwo()
{
    static const Option options[] = {{kPrivacyPolicy, 351.0f}};
    layOut(options, 1);
}

void OptionPopup::setUIThree()
{
    static const Option options[] = {{kLanguage, 133.0f}, {kPrivacyPolicy, 535.0f}};
    layOut(options, 2);
}

void OptionPopup::setUIFour()
{
    static const Option options[] = {{kLanguage, 137.0f}, {kPrivacyPolicy, 537.0f}, {kReview, 737.0f}};
    layOut(options, 3);
}

// Comes first in `layOut`: `createMenu` and `panel` rely on the cover made here. If the picture
// fails to load, the cover stays without a panel and `panel` gives null.
void OptionPopup::makeBlockMenu()
{
    dimLayer = PopupCover::create();
    addChild(dimLayer, 0, kDimTag);
    if (Sprite* board = Sprite::create(panelImage)) {
        board->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        const Size window = Director::getInstance()->getWinSize();
        board->setPosition(Vec2(window.width / 2, window.height / 2));
        dimLayer->addChild(board, 1, kPanelTag);
    }
}

Node* OptionPopup::panel() const
{
    return dimLayer ? dimLayer->getChildByTag(kPanelTag) : nullptr;
}

// The menu takes the panel's size and sits at its origin, so button places are panel coordinates.
// Its z of 4 keeps the buttons above the icons at 2. Without a panel it hangs on the cover.
void OptionPopup::createMenu()
{
    Node* board = panel();
    buttonMenu = Menu::create();
    buttonMenu->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    buttonMenu->setPosition(Vec2::ZERO);
    if (board) {
        buttonMenu->setContentSize(board->getContentSize());
        board->addChild(buttonMenu, 4);
    } else {
        dimLayer->addChild(buttonMenu, 4);
    }
}

void OptionPopup::createCloseButton()
{
    const Node* board = panel();
    const Size size = board ? board->getContentSize() : Size::ZERO;
    ScaleMenuItem* close = ScaleMenuItem::create(std::string(kFolder) + kCloseImage,
                                                 [this](Ref* sender) { callbackMenuButtons(sender); });
    close->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Measured from the top right corner: a panel of 800 by 400 puts the button's centre at (786,
    // 386).
    close->setPosition(Vec2(size.width - kCloseInset, size.height - kCloseInset));
    close->setTag(kCloseTag);
    buttonMenu->addChild(close);
}

void OptionPopup::layOut(const Option* options, int count)
{
    makeBlockMenu();
    createMenu();
    createCloseButton();
    Node* board = panel();
    const bool korean = koreanShown();
    for (int i = 0; i < count; ++i) {
        const OptionLook* look = lookOf(options[i].number);
        const char* icon =
            look->icon ? look->icon : (korean ? "icon_setup_language_en.png" : "icon_setup_language_kr.png");
        // A missing icon or panel skips only the picture; the button below is still made.
        if (Sprite* picture = Sprite::create(std::string(kFolder) + icon); picture && board) {
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            picture->setPosition(Vec2(options[i].x, kIconY));
            board->addChild(picture, 2);
        }
        ScaleMenuItem* button = ScaleMenuItem::create(std::string(kFolder) + kButtonImage,
                                                      [this](Ref* sender) { callbackMenuButtons(sender); });
        button->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        button->setPosition(Vec2(options[i].x, kButtonY));
        button->setTag(options[i].number);
        buttonMenu->addChild(button);
        Label* label = Label::createWithTTF(korean ? look->korean : look->english, kFont, kLabelSize,
                                            Size::ZERO, TextHAlignment::CENTER);
        if (label) {
            label->setTextColor(kLabelColor);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            const Size item = button->getContentSize();
            // The label is the button's child, centred in it, so it moves and scales with the
            // button.
            label->setPosition(Vec2(item.width / 2, item.height / 2));
            button->addChild(label, 1);
        }
    }
}

void OptionPopup::callbackMenuButtons(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    const int tag = item->getTag();
    // The caller may remove the popup itself; keep it alive until it is done here.
    retain();
    switch (tag) {
    case kLanguage:
    case kReview:
        if (optionCallback) {
            // The callback runs while the popup is still in place; removal follows.
            optionCallback(tag);
        }
        removeFromParentAndCleanup(true);
        break;
    case kPrivacyPolicy:
        if (optionCallback) {
            optionCallback(tag);
        }
        break;
    case kCloseTag:
        removeFromParentAndCleanup(true);
        break;
    default:
        break;
    }
    // Balances the `retain` above. This may destroy the popup, so no member may be touched after
    // it.
    release();
}
