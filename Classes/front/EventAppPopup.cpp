#include "front/EventAppPopup.h"

#include "app/ScaleMenuItem.h"
#include "app/Util.h"
#include "front/FrontRpc.h"
#include "front/PopupCover.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

using namespace engine;

namespace {

const char* const kFolder = "common/img/popup/adpopup/";
const char* const kCloseImage = "button_close.png";
const char* const kButtonImage = "button.png";
const char* const kFont = "common/font/wesoka.ttf";
const char* const kClickSound = "sound/ui_base_2.mp3";

constexpr float kCloseInset = 20.0f;
constexpr float kButtonY = -5.0f;
constexpr float kActionLabelSize = 23.0f;
constexpr float kPopInScale = 0.3f;
constexpr float kPopInTime = 0.3f;
const Color4B kButtonTextColor(72, 42, 20, 255);

} // namespace

EventAppPopup::EventAppPopup(const CloseCallback& closeCallback) : closeCallback(closeCallback)
{
    Layer::init();
    setPopupInfo();
    makeBlockMenu();
    setUi();
    autorelease();
}

EventAppPopup* EventAppPopup::create(const CloseCallback& closeCallback)
{
    auto* popup = new EventAppPopup(closeCallback);
    return popup->hasPanel() ? popup : nullptr;
}

std::string EventAppPopup::getImageName(const std::string& url)
{
    const size_t png = url.find(".png");
    if (png == std::string::npos) {
        return "";
    }
    const size_t slash = png == 0 ? std::string::npos : url.rfind('/', png - 1);
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

void EventAppPopup::setPopupInfo()
{
    const std::vector<EventInfo>& events = Util::getInstance()->eventInfos;
    if (events.empty()) {
        return;
    }
    _event = events.front();
    imageUrl = _event.imgUrl;
    buttonText = _event.btnText;
    eventLink = _event.eventLink;
    eventName = _event.eventName;
    _hasEntry = true;
}

void EventAppPopup::makeBlockMenu()
{
    dimLayer = PopupCover::create();
    addChild(dimLayer, 0, kDimTag);
}

void EventAppPopup::setUi()
{
    if (!_hasEntry) {
        return;
    }
    const std::string path = CommonRPC::cachedImagePath(getImageName(imageUrl));
    _panel = path.empty() ? nullptr : Sprite::create(path);
    if (!_panel) {
        log("EventAppPopup: the picture of %s cannot be shown; the event is skipped", imageUrl.c_str());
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
    ScaleMenuItem* action = ScaleMenuItem::create(std::string(kFolder) + kButtonImage, callback);
    action->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    action->setPosition(Vec2(size.width / 2, kButtonY));
    action->setTag(kActionTag);
    buttonMenu->addChild(action);
    if (Label* label =
            Label::createWithTTF(buttonText, kFont, kActionLabelSize, Size::ZERO, TextHAlignment::CENTER)) {
        label->setTextColor(kButtonTextColor);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        const Size item = action->getContentSize();
        label->setPosition(Vec2(item.width / 2, item.height / 2));
        const float width = label->getContentSize().width;
        if (width > kActionLabelMaxWidth) {
            label->setScale(kActionLabelMaxWidth / width);
        }
        action->addChild(label, 1, kActionLabelTag);
    }

    _panel->runAction(EaseBackOut::create(ScaleTo::create(kPopInTime, 1.0f)));

    Util* util = Util::getInstance();
    frontRpc()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(), "show", eventName);
}

void EventAppPopup::hideShownEvent()
{
    UserDefault* store = UserDefault::getInstance();
    store->setFloatForKey(_event.hideUntilKey().c_str(), Util::getInstance()->serverTime + _event.interval);
    store->flush();
}

void EventAppPopup::menuButtonCallback(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    // The callback may open the next popup or remove this one; keep it alive until it is done here.
    retain();
    if (item->getTag() == kActionTag) {
        hideShownEvent();
        moveEventPage(eventLink);
        // The title scene moves on when the host reports the return from the page.
        removeFromParentAndCleanup(true);
    } else if (item->getTag() == kCloseTag) {
        if (closeCallback) {
            hideShownEvent();
            closeCallback();
        }
        removeFromParentAndCleanup(true);
    }
    release();
}

void EventAppPopup::moveEventPage(const std::string& link)
{
    Util* util = Util::getInstance();
    util->moveEventWebView(link);
    frontRpc()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(), "click", eventName);
}
