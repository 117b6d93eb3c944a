/*
 * Lays out one of three notices from a table and serves its single button. The constructor turns
 * the kind into a row of kLooks, and layOut builds cover, panel, icon, texts and button from that
 * row, so the notices differ only in their data, apart from the extra date line of the maintenance
 * notice. A tap runs through callbackMenuButtons, which tells the caller first and removes the
 * notice afterwards.
 */
#include "front/CommonPopup.h"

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

#include <string>

using namespace engine;

namespace {

const char* const kFont = "common/font/wesoka.ttf";
const char* const kClickSound = "sound/ui_base_2.mp3";
const char* const kPanelImage = "popup_back_3.png";
const char* const kButtonImage = "button.png";

constexpr float kMessageSize = 36.0f;
constexpr float kDateSize = 32.0f;
constexpr float kButtonLabelSize = 32.0f;
constexpr float kButtonY = 73.0f;
const Color4B kMessageColor(73, 42, 21, 255);

// One row of the table: the picture folder, which also holds the panel and button pictures, the
// heights of icon and message measured from the panel's bottom edge, and the texts in both
// languages.
struct NoticeLook {
    const char* folder;
    const char* icon;
    float iconY;
    float messageY;
    const char* korean;
    const char* english;
    const char* buttonKorean;
    const char* buttonEnglish;
};

// By kind; the texts are the notices' own, kept exactly as they were written.
const NoticeLook kLooks[] = {
    {"common/img/popup/network/", "icon_wifi.png", 285.0f, 173.0f,
     "네트워크 연결이 불안정해요.\n앱을 재실행해 주세요.", "Something went wrong.\nPlease try again.", "확인",
     "확인"},
    {"common/img/popup/maintenance/", "icon_maintenance.png", 291.0f, 187.0f, "서비스 점검 중이에요.",
     "The app is current under\nmaintenance.", "확인", "OK"},
    {"common/img/popup/maintenance/", "icon_maintenance.png", 291.0f, 116.0f,
     "에러가 발생했어요.\n앱을 재실행해 주세요.", "Something went wrong.\nPlease try again.", "확인", "OK"},
};

// The maintenance notice's second line, in both languages.
const char* const kMaintenanceDate = "(점검 일시 : 2021/02/03))";
// Between the maintenance message at 187 and the button at 73, so a change to either height has to
// leave room for this line.
constexpr float kMaintenanceDateY = 150.0f;

// Gives null when the font cannot be loaded, so callers test the result before placing it. The
// middle anchor lets them position a text by its centre, whatever its length.
Label* makeLabel(const std::string& text, float size, const Color4B& color)
{
    Label* label = Label::createWithTTF(text, kFont, size, Size::ZERO, TextHAlignment::CENTER);
    if (label) {
        label->setTextColor(color);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    }
    return label;
}

} // namespace

CommonPopup::CommonPopup(E_POPUP popupKind, const NoticeCallback& callback)
    : noticeCallback(callback), kind(popupKind)
{
    Layer::init();
    // Only the three kinds with a row in kLooks reach layOut, which uses the kind as an index
    // without a range check. A new kind needs its row at the same place in the table and a case
    // here.
    switch (popupKind) {
    case POPUP_NETWORK_ERROR:
        setNetworkErrorUI();
        break;
    case POPUP_MAINTENANCE:
        setMaintanenceUI();
        break;
    case POPUP_RPC_EXCEPTION:
        setRPCExceptionUI();
        break;
    default:
        break;
    }
    autorelease();
}

CommonPopup* CommonPopup::create(E_POPUP kind, const NoticeCallback& callback)
{
    return new CommonPopup(kind, callback);
}

void CommonPopup::setNetworkErrorUI()
{
    layOut(POPUP_NETWORK_ERROR);
}

void CommonPopup::setMaintanenceUI()
{
    layOut(POPUP_MAINTENANCE);
}

void CommonPopup::setRPCExceptionUI()
{
    layOut(POPUP_RPC_EXCEPTION);
}

void CommonPopup::makeBlockMenu()
{
    dimLayer = PopupCover::create();
    addChild(dimLayer, 0, kDimTag);
}

void CommonPopup::layOut(int kindIndex)
{
    const NoticeLook& look = kLooks[kindIndex];
    // An absent setting reads as 0 and so gives the English texts. The choice is made once, while
    // the notice is built; a later change of the setting does not touch a notice already on
    // screen.
    const bool korean = UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 0) == 1;
    const std::string folder = look.folder;
    makeBlockMenu();

    Sprite* panel = Sprite::create(folder + kPanelImage);
    // Everything else is a child of the panel and placed by its size, so without it the layout
    // ends here, with the cover in place and buttonMenu still null.
    if (!panel) {
        return;
    }
    const Size window = Director::getInstance()->getWinSize();
    panel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    panel->setPosition(Vec2(window.width / 2, window.height / 2));
    dimLayer->addChild(panel, 1, kPanelTag);
    const Size size = panel->getContentSize();

    if (Sprite* icon = Sprite::create(folder + look.icon)) {
        icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        icon->setPosition(Vec2(size.width / 2, look.iconY));
        panel->addChild(icon);
    }
    if (Label* message = makeLabel(korean ? look.korean : look.english, kMessageSize, kMessageColor)) {
        message->setPosition(Vec2(size.width / 2, look.messageY));
        panel->addChild(message, 0, kMessageTag);
    }
    if (kindIndex == POPUP_MAINTENANCE) {
        if (Label* date = makeLabel(kMaintenanceDate, kDateSize, kMessageColor)) {
            date->setPosition(Vec2(size.width / 2, kMaintenanceDateY));
            panel->addChild(date, 0, kDateTag);
        }
    }

    buttonMenu = Menu::create();
    buttonMenu->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    // With the menu at the panel's lower left corner, positions inside it are panel coordinates,
    // so kButtonY is measured from the panel's bottom edge like the other heights.
    buttonMenu->setPosition(Vec2::ZERO);
    buttonMenu->setContentSize(size);
    panel->addChild(buttonMenu, 4);
    ScaleMenuItem* button =
        ScaleMenuItem::create(folder + kButtonImage, [this](Ref* sender) { callbackMenuButtons(sender); });
    button->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    button->setPosition(Vec2(size.width / 2, kButtonY));
    button->setTag(kButtonTag);
    buttonMenu->addChild(button);
    if (Label* label =
            makeLabel(korean ? look.buttonKorean : look.buttonEnglish, kButtonLabelSize, Color4B::WHITE)) {
        // The text is a child of the button, so it moves and scales with it; its centre is set
        // from the button's own size.
        const Size item = button->getContentSize();
        label->setPosition(Vec2(item.width / 2, item.height / 2));
        button->addChild(label, 1);
    }
}

void CommonPopup::callbackMenuButtons(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    if (item->getTag() != kButtonTag) {
        return;
    }
    // The callback may itself remove this notice from its scene. The extra reference keeps the
    // notice, and the callback stored in it, alive until the last line here has run.
    retain();
    if (noticeCallback) {
        noticeCallback(0);
    }
    removeFromParentAndCleanup(true);
    release();
}
