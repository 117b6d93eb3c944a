// The event popup of the title scene: the picture of the first pending event of Util's
// event list, an action button with the server's label that opens the event page in
// the host's web view, and a close button, on a dimmed cover. Both buttons hide the
// event until the server's interval has passed; it reports its impression and the
// action button's tap to the server.
//
// The popup keeps its own copy of the event it shows, so the hide-until time it
// writes is always that event's, whatever happens to the list meanwhile.
//
// Ownership: the constructor builds the popup and hands it to the autorelease pool;
// the caller adds it to its scene and a button removes it. How it fails: with an
// empty list nothing is built; a picture that is not in the cache or cannot be
// decoded leaves it without a panel (hasPanel false, nothing reported or stored) and
// `create` answers null, so such a popup is never shown. Main thread only.
#pragma once

#include "net/EventInfo.h"

#include "engine/scene/Layer.h"

#include <functional>
#include <string>

namespace engine {
class Menu;
class Ref;
class Sprite;
} // namespace engine

class EventAppPopup : public engine::Layer {
public:
    using CloseCallback = std::function<void()>;

    static constexpr int kDimTag = 0;
    static constexpr int kPanelTag = 1;
    static constexpr int kActionTag = 10;
    static constexpr int kCloseTag = 100;
    // A child of the action button, for those who look at the popup.
    static constexpr int kActionLabelTag = 4;
    static constexpr float kActionLabelMaxWidth = 124.0f;

    explicit EventAppPopup(const CloseCallback& closeCallback);
    // Null when there is nothing to show (no event, or its picture cannot be loaded).
    static EventAppPopup* create(const CloseCallback& closeCallback);

    void setPopupInfo();
    void makeBlockMenu();
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveEventPage(const std::string& link);
    // The local file name of a picture address, the name the picture cache keeps it
    // under (`Util::getImageName`).
    static std::string getImageName(const std::string& url);
    bool hasPanel() const { return _panel != nullptr; }
    const EventInfo& shownEvent() const { return _event; }

    engine::LayerColor* dimLayer = nullptr; // a child
    engine::Menu* buttonMenu = nullptr;     // on the panel
    std::string imageUrl;
    std::string buttonText;
    std::string eventLink;
    std::string eventName;
    CloseCallback closeCallback;

protected:
    ~EventAppPopup() override = default;

private:
    // Stores the shown event's hide-until time: the server's time plus its interval.
    void hideShownEvent();

    bool _hasEntry = false;
    EventInfo _event;
    engine::Sprite* _panel = nullptr; // a child of dimLayer
};
