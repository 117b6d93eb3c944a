// The title scene: background, title logo, the animated title character and the start
// button, with the title music. At creation it asks the maker's server for the init
// data behind a loading overlay; the reply stops it at a maintenance notice or a
// forced-update dialog, or builds its header (more-apps icon, video-channel icon,
// options button) and runs the event popups one after another, then the promotion
// popup. It answers the back key (closing the topmost popup, or asking whether to
// quit; nothing while a notice or the update dialog is up), the host's on-resume call and taps on the
// character; the start button fades to black and goes on to the puzzle scene.
//
// Ownership: `createScene` puts the layer alone in a new scene, which owns it; the
// process-wide `mainScene` names it while it lives and is cleared when it goes.
// Popups, notices and the overlay are its children, found by tag. How it fails: no
// network or a failed exchange shows the network-error notice, whose button (like
// the maintenance notice's and the quit dialog's "종료") ends the process; a cached
// picture that cannot be loaded leaves its header item unscaled and its popup unshown.
// Main thread only.
#pragma once

#include "app/ToastBox.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"

#include <memory>

namespace engine {
class Event;
class Menu;
class Ref;
class Scene;
class SkeletonAnimation;
class Touch;
} // namespace engine

class MainScene : public engine::Layer, public ToastBoxDelegate {
public:
    // Children by tag.
    static constexpr int kLoadingTag = 2;
    static constexpr int kOptionTag = 100;
    static constexpr int kUpdateTag = 102;
    static constexpr int kPromotionTag = 103;
    static constexpr int kQuitTag = 105;
    static constexpr int kEventTag = 106;
    static constexpr int kNetworkErrorTag = 190;
    // Header items in `titleMenu`.
    static constexpr int kMoreAppsTag = 0;
    static constexpr int kVideoChannelTag = 1;
    static constexpr int kOptionsButtonTag = 3;

    // Where the scene is: what the server's reply made of it, and whether it is leaving.
    enum class Stage { Checking, Waiting, NetworkError, Maintenance, UpdateRequired, Ready, Leaving };

    static engine::Scene* createScene();
    static MainScene* create();
    bool init() override;

    void makeBg();
    void requestInfo();
    void setHeader();
    void callbackHeaderButtons(engine::Ref* sender);
    void menuStartCallback(engine::Ref* sender);
    void showEventPopUp();
    void showAppAdPopUp();
    void makeFinishPopup();
    bool checkInternet();
    void showLoading();
    void hideLoading();
    void showNetworkError();
    void showWebView();
    bool checkActive();
    bool checkUpdate();
    // The host activity resumed (called with `mainScene`); `data` is ignored.
    static void onResume(MainScene* scene, void* data);

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    // The dialogs of this scene report through their callbacks instead.
    void clickedButtonAtIndex(ToastBox* box, int index) override;

    Stage stage() const { return _stage; }

    engine::SkeletonAnimation* titleCharacter = nullptr; // owned by the scene graph
    bool isCharacterBusy = false;
    engine::Menu* titleMenu = nullptr; // owned by the scene graph
    bool isUpdateRequired = false;
    bool isFirstBuild = false;

protected:
    ~MainScene() override;

private:
    void onInitReply(bool ok);
    // The event list has moved on: drops its first entry, when there is one.
    static void dropFirstEvent();
    // Ends the process, as the notices and the quit dialog do.
    [[noreturn]] static void endProcess();

    Stage _stage = Stage::Checking;
    // The init reply's callback lives in the process-wide RPC client and may come after
    // this scene has gone: it holds a weak reference to this and asks it first.
    std::shared_ptr<char> _alive = std::make_shared<char>();
};
