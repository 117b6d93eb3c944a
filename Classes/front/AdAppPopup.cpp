#include "front/AdAppPopup.h"

#include "app/HostBridge.h"
#include "app/ScaleMenuItem.h"
#include "app/Util.h"
#include "front/FrontRpc.h"
#include "front/PopupCover.h"
#include "net/CommonRPC.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

const char* const kFolder = "common/img/popup/adpopup/";
const char* const kCloseImage = "button_close.png";
const char* const kButtonImage = "button.png";
const char* const kFont = "common/font/wesoka.ttf";
const char* const kClickSound = "sound/ui_base_2.mp3";

constexpr float kCloseInset = 20.0f;
constexpr float kButtonY = -5.0f;
constexpr float kStoreLabelSize = 23.0f;
constexpr float kCaptionSize = 32.0f;
constexpr float kCaptionY = 396.0f;
constexpr float kPopInScale = 0.3f;
constexpr float kPopInTime = 0.3f;
const Color4B kButtonTextColor(72, 42, 20, 255);

} // namespace

AdAppPopup::AdAppPopup()
{
    Layer::init();
    setPopupInfo();
    makeBlockMenu();
    setUi();
    autorelease();
}

AdAppPopup* AdAppPopup::create()
{
    auto* popup = new AdAppPopup();
    return popup->hasPanel() ? popup : nullptr;
}

void AdAppPopup::setPopupInfo()
{
    Util* util = Util::getInstance();
    const int count = static_cast<int>(util->popupInfos.size());
    if (count == 0) {
        return;
    }
    int index = util->getPopupIndex();
    if (index < 0 || index >= count) {
        index = 0;
    }
    const PopupInfo& entry = util->popupInfos[static_cast<size_t>(index)];
    imageFile = entry.img;
    storePackage = entry.package;
    reportPackage = entry.package;
    caption = entry.imgText;
    _hasEntry = true;
    // Taken even when the picture turns out unusable, so one bad picture never holds
    // the rotation on its entry.
    util->setPopupIndex(index + 1);
}

void AdAppPopup::makeBlockMenu()
{
    dimLayer = PopupCover::create();
    addChild(dimLayer, 0, kDimTag);
}

void AdAppPopup::setUi()
{
    if (!_hasEntry) {
        return;
    }
    const std::string path = CommonRPC::cachedImagePath(imageFile);
    _panel = path.empty() ? nullptr : Sprite::create(path);
    if (!_panel) {
        log("AdAppPopup: the picture \"%s\" cannot be shown; no promotion this time", imageFile.c_str());
        return;
    }
    const Size window = Director::getInstance()->getWinSize();
    _panel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    _panel->setPosition(Vec2(window.width / 2, window.height / 2));
    _panel->setScale(kPopInScale);
    dimLayer->addChild(_panel, 1, kPanelTag);
    const Size size = _panel->getContentSize();

    buttonMenu = Menu::create();
    buttonMenu->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    buttonMenu->setPosition(Vec2::ZERO);
    buttonMenu->setContentSize(size);
    _panel->addChild(buttonMenu, 2);
    const auto callback = [this](Ref* sender) { menuButtonCallback(sender); };
    ScaleMenuItem* close = ScaleMenuItem::create(std::string(kFolder) + kCloseImage, callback);
    close->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    close->setPosition(Vec2(size.width - kCloseInset, size.height - kCloseInset));
    close->setTag(kCloseTag);
    buttonMenu->addChild(close);
    ScaleMenuItem* store = ScaleMenuItem::create(std::string(kFolder) + kButtonImage, callback);
    store->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    store->setPosition(Vec2(size.width / 2, kButtonY));
    store->setTag(kStoreTag);
    buttonMenu->addChild(store);

    const bool korean = Util::getInstance()->getLanguage() == "korean";
    if (Label* label = Label::createWithTTF(korean ? "앱스토어 가기" : "Go to Store", kFont, kStoreLabelSize,
                                            Size::ZERO, TextHAlignment::CENTER)) {
        label->setTextColor(kButtonTextColor);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        const Size item = store->getContentSize();
        label->setPosition(Vec2(item.width / 2, item.height / 2));
        store->addChild(label, 1, kStoreLabelTag);
    }
    if (Label* text =
            Label::createWithTTF(caption, kFont, kCaptionSize, Size::ZERO, TextHAlignment::CENTER)) {
        text->setTextColor(Color4B::WHITE);
        text->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        text->setPosition(Vec2(size.width / 2, kCaptionY));
        const float width = text->getContentSize().width;
        if (width > kCaptionMaxWidth) {
            text->setScale(kCaptionMaxWidth / width);
        }
        _panel->addChild(text, 1, kCaptionTag);
    }

    _panel->runAction(EaseBackOut::create(ScaleTo::create(kPopInTime, 1.0f)));

    Util* util = Util::getInstance();
    frontRpc()->setUserAction("show", util->getPackageID(), util->getOS(), util->getLanguage(), 0, 0, 0, 1,
                              reportPackage);
}

void AdAppPopup::menuButtonCallback(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    if (item->getTag() == kStoreTag) {
        moveAppStore(storePackage);
    } else if (item->getTag() == kCloseTag) {
        removeFromParentAndCleanup(true);
    }
}

void AdAppPopup::moveAppStore(const std::string& package)
{
    Util* util = Util::getInstance();
    frontRpc()->setUserAction("click", util->getPackageID(), util->getOS(), util->getLanguage(), 0, 0, 0, 1,
                              reportPackage);
    // The engine waits for the return from the store only when the host goes there:
    // paused without it, nothing would ever resume the title.
    if (HostBridge::get()->has(HostBridge::Method::moveAppStoreJNI)) {
        Director::getInstance()->pause();
        util->move_app(package);
    } else {
        log("AdAppPopup: the host cannot open the store page of %s", package.c_str());
    }
    removeFromParentAndCleanup(true);
}
