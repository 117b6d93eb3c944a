/*
 * Shows the first event of the list and remembers when it may appear again. The constructor copies
 * the event, makes the cover and then builds the panel, in that order, since setUi needs the copy
 * and the cover. A tap goes through menuButtonCallback, which stores the hide-until time before it
 * opens the event page or tells the caller.
 */
#include "front/EventAppPopup.h"

#include "app/HostLink.h"
#include "app/Util.h"
#include "front/FrontRpc.h"
#include "front/PopupCover.h"
#include "front/PromotionPanel.h"
#include "net/CommonRPC.h"

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

using namespace engine;

EventAppPopup::EventAppPopup(const CloseCallback& onClose) : closeCallback(onClose)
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
    // A popup without a panel is left to the autorelease pool, which the constructor has already
    // given it to.
    return popup->hasPanel() ? popup : nullptr;
}

std::string EventAppPopup::getImageName(const std::string& url)
{
    return Util::getImageName(url);
}

void EventAppPopup::setPopupInfo()
{
    const std::vector<EventInfo>& events = Util::getInstance()->eventInfos;
    if (events.empty()) {
        return;
    }
    // The event is copied but stays in the list; this class never removes it.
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
    PromotionPanel::Spec spec;
    // The server gives a full address, while the cache is asked by file name, hence the conversion
    // before the lookup.
    spec.picturePath = CommonRPC::cachedImagePath(getImageName(imageUrl));
    spec.panelTag = kPanelTag;
    spec.actionTag = kActionTag;
    spec.actionText = buttonText;
    spec.actionLabelTag = kActionLabelTag;
    spec.actionLabelMaxWidth = kActionLabelMaxWidth;
    const PromotionPanel::Parts parts =
        PromotionPanel::build(dimLayer, spec, [this](Ref* sender) { menuButtonCallback(sender); });
    _panel = parts.panel;
    if (!_panel) {
        log("EventAppPopup: the picture of %s cannot be shown; the event is skipped", imageUrl.c_str());
        return;
    }
    buttonMenu = parts.menu;

    PromotionPanel::popIn(_panel);

    Util* util = Util::getInstance();
    frontRpc()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(), "show", eventName);
}

void EventAppPopup::hideShownEvent()
{
    UserDefault* store = UserDefault::getInstance();
    // Counted from the server's time, not the device's clock, so changing the clock does not
    // shorten the wait. The interval has to be in the same unit as serverTime.
    store->setFloatForKey(_event.hideUntilKey().c_str(), Util::getInstance()->serverTime + _event.interval);
    store->flush();
}

void EventAppPopup::menuButtonCallback(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    PromotionPanel::playClick();
    // The callback may open the next popup or remove this one; keep it alive until it is done here.
    retain();
    if (item->getTag() == kActionTag) {
        hideShownEvent();
        moveEventPage(eventLink);
        // The title scene moves on when the host reports the return from the page.
        removeFromParentAndCleanup(true);
    } else if (item->getTag() == kCloseTag) {
        if (closeCallback) {
            // Stored before the callback runs, so whatever the callback opens next already finds
            // the new time. Without a callback the close button only removes the popup and stores
            // nothing.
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
    // A refused link opens no page, yet the click is reported below in both cases.
    if (HostLink::checkWebAddress(link, "event link")) {
        util->moveEventWebView(link);
    }
    frontRpc()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(), "click", eventName);
}
