/*
 * Builds the promotion popup in one pass inside the constructor, then serves its buttons. The
 * order of the three set-up calls matters: setPopupInfo picks the entry, makeBlockMenu makes the
 * cover, and setUi needs both to lay out the panel. Whether setUi got a panel decides if create
 * hands the popup out. Taps come back through menuButtonCallback, and both the store and the close
 * button end by removing the popup.
 */
#include "front/AdAppPopup.h"

#include "app/HostBridge.h"
#include "app/HostLink.h"
#include "app/Util.h"
#include "front/FrontRpc.h"
#include "front/PopupCover.h"
#include "front/PromotionPanel.h"
#include "net/CommonRPC.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

constexpr float kCaptionSize = 32.0f;
constexpr float kCaptionY = 396.0f;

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
    // The constructor has already handed the popup to the autorelease pool, so one without a panel
    // needs no delete here; the pool lets go of it.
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
    // The stored index may lie past the end, after the last entry or when the list has become
    // shorter. With 3 entries, index 2 shows the third and stores 3; the next popup reads 3, finds
    // it out of range and starts again at 0.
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
    PromotionPanel::Spec spec;
    spec.picturePath = CommonRPC::cachedImagePath(imageFile);
    spec.panelTag = kPanelTag;
    spec.actionTag = kStoreTag;
    spec.actionText = Util::getInstance()->getLanguage() == "korean" ? "앱스토어 가기" : "Go to Store";
    spec.actionLabelTag = kStoreLabelTag;
    const PromotionPanel::Parts parts =
        PromotionPanel::build(dimLayer, spec, [this](Ref* sender) { menuButtonCallback(sender); });
    _panel = parts.panel;
    if (!_panel) {
        log("AdAppPopup: the picture \"%s\" cannot be shown; no promotion this time", imageFile.c_str());
        return;
    }
    buttonMenu = parts.menu;
    const Size size = _panel->getContentSize();
    if (Label* text = Label::createWithTTF(caption, PromotionPanel::font(), kCaptionSize, Size::ZERO,
                                           TextHAlignment::CENTER)) {
        text->setTextColor(Color4B::WHITE);
        text->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        text->setPosition(Vec2(size.width / 2, kCaptionY));
        const float width = text->getContentSize().width;
        // Only a caption that is too wide is scaled, about its middle, so it stays centred: a
        // width of 830 gives 664 / 830 = 0.8.
        if (width > kCaptionMaxWidth) {
            text->setScale(kCaptionMaxWidth / width);
        }
        _panel->addChild(text, 1, kCaptionTag);
    }

    PromotionPanel::popIn(_panel);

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
    PromotionPanel::playClick();
    if (item->getTag() == kStoreTag) {
        moveAppStore(storePackage);
    } else if (item->getTag() == kCloseTag) {
        removeFromParentAndCleanup(true);
    }
}

void AdAppPopup::moveAppStore(const std::string& package)
{
    // The tap is reported before the package name is checked, so a refused name or a host without
    // a store page still counts as a click.
    Util* util = Util::getInstance();
    frontRpc()->setUserAction("click", util->getPackageID(), util->getOS(), util->getLanguage(), 0, 0, 0, 1,
                              reportPackage);
    // The engine waits for the return from the store only when the host goes there:
    // paused without it, nothing would ever resume the title.
    if (!HostLink::checkPackageName(package, "promotion package")) {
        // Refused, and logged: the store stays shut.
    } else if (HostBridge::get()->has(HostBridge::Method::moveAppStoreJNI)) {
        Director::getInstance()->pause();
        util->move_app(package);
    } else {
        log("AdAppPopup: the host cannot open the store page of %s", package.c_str());
    }
    // Must stay the last step: it may destroy the popup, and package is a reference to its
    // storePackage member when the store button was tapped.
    removeFromParentAndCleanup(true);
}
