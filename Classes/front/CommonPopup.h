// The modal notice of the title scene for when the app cannot go on: no network, the
// service under maintenance, or a server error. An icon, a message and one button on a
// panel over a dimmed cover; the button tells the caller (with 0) and closes the notice.
// The texts follow the setting "is_korean" at creation.
//
// Ownership: the constructor builds the notice and hands it to the autorelease pool,
// like `create`; the caller adds it to its scene and the button removes it. A kind
// outside the table builds nothing; a missing picture or font is reported by the
// caches and leaves that part out. The callback may be empty.
#pragma once

#include "engine/scene/Layer.h"

#include <functional>

namespace engine {
class Menu;
class Ref;
} // namespace engine

enum E_POPUP {
    POPUP_NETWORK_ERROR = 0,
    POPUP_MAINTENANCE = 1,
    POPUP_RPC_EXCEPTION = 2,
};

class CommonPopup : public engine::Layer {
public:
    using NoticeCallback = std::function<void(int)>;

    static constexpr int kDimTag = 0;
    static constexpr int kPanelTag = 1;
    static constexpr int kButtonTag = 100;
    // Children of the panel, for those who look at the notice.
    static constexpr int kMessageTag = 2;
    static constexpr int kDateTag = 3;

    CommonPopup(E_POPUP kind, const NoticeCallback& callback);
    static CommonPopup* create(E_POPUP kind, const NoticeCallback& callback);

    void setNetworkErrorUI();
    void setMaintanenceUI();
    void setRPCExceptionUI();
    void makeBlockMenu();
    void callbackMenuButtons(engine::Ref* sender);

    NoticeCallback noticeCallback;
    engine::LayerColor* dimLayer = nullptr; // a child
    engine::Menu* buttonMenu = nullptr;     // on the panel
    E_POPUP kind;

protected:
    ~CommonPopup() override = default;

private:
    void layOut(int kindIndex);
};
