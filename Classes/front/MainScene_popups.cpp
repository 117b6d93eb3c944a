// The title scene's talk with the server and what follows from it: the loading
// overlay, the reply's outcomes, the notices, the chain of event popups and the
// promotion popup, the back key, the quit dialog and the host's on-resume call.
#include "front/MainScene.h"

#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "app/ToastBox.h"
#include "app/Util.h"
#include "front/AdAppPopup.h"
#include "front/CommonPopup.h"
#include "front/EventAppPopup.h"
#include "front/FrontRpc.h"
#include "front/PopupCover.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <cstdlib>

using namespace engine;

namespace {

constexpr int kPopupZ = 180;
// The overlay lies above the popups at 180 and below the network-error notice at 190.
constexpr int kLoadingZ = 185;
constexpr int kNetworkErrorZ = 190;
constexpr int kQuitZ = 100;
constexpr float kResumeDelay = 0.3f;

const char* const kUpdateKorean = "최신 버전으로 업데이트가 필요해요.";
const char* const kUpdateEnglish = "Update the app to the latest version.";
const char* const kOkKorean = "확인";
const char* const kOkEnglish = "Ok";
const char* const kQuitMessage = "앱을 종료할까요?";
const char* const kQuitNo = "아니요";
const char* const kQuitYes = "종료";
constexpr int kQuitYesIndex = 1;

// The back key closes the first of these that is open.
const int kClosedByBackKey[] = {MainScene::kPromotionTag, MainScene::kOptionTag, MainScene::kUpdateTag,
                                MainScene::kQuitTag};

void placeAtOrigin(Node* node)
{
    node->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    node->setPosition(Vec2::ZERO);
}

} // namespace

bool MainScene::checkInternet()
{
    Util* util = Util::getInstance();
    return util->isWifiConnected() || util->isNetWorkConnected();
}

void MainScene::requestInfo()
{
    if (!checkInternet()) {
        _stage = Stage::NetworkError;
        showNetworkError();
        return;
    }
    _stage = Stage::Waiting;
    showLoading();
    frontRpc()->startNetwork([this, alive = std::weak_ptr<char>(_alive)](bool ok) {
        if (!alive.expired()) {
            onInitReply(ok);
        }
    });
}

// Sorts the reply in a fixed order: maintenance, then a forced update, then the header and the
// popups. A failed exchange skips both checks and ends at the network notice. The first two
// outcomes return early, so they build no header and start no popup chain.
void MainScene::onInitReply(bool ok)
{
    // A reply that comes after this scene has gone has nobody to show itself to.
    if (mainScene != this) {
        return;
    }
    hideLoading();
    if (ok && !checkActive()) {
        _stage = Stage::Maintenance;
        CommonPopup* notice = CommonPopup::create(POPUP_MAINTENANCE, [](int) { endProcess(); });
        placeAtOrigin(notice);
        addChild(notice, kPopupZ);
        return;
    }
    if (ok && checkUpdate()) {
        _stage = Stage::UpdateRequired;
        isUpdateRequired = true;
        const bool korean = UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 0) == 1;
        ToastBox* dialog = ToastBox::create([](ToastBox*, int) { Util::getInstance()->updateApp(); },
                                            korean ? kUpdateKorean : kUpdateEnglish,
                                            korean ? kOkKorean : kOkEnglish, "", true);
        addChild(dialog, kPopupZ, kUpdateTag);
        return;
    }
    if (ok) {
        setHeader();
        _stage = Stage::Ready;
        showEventPopUp();
    } else {
        _stage = Stage::NetworkError;
        showNetworkError();
    }
    // Cleared after setHeader has run, because setHeader does nothing once this is false.
    isFirstBuild = false;
}

bool MainScene::checkActive()
{
    // Only 1 counts as active; 0 or another value leads to the maintenance notice.
    return Util::getInstance()->activeStatus == 1;
}

bool MainScene::checkUpdate()
{
    Util* util = Util::getInstance();
    // Strictly below: version 11 against a latest of 12 needs the update, 12 against 12 does not.
    return util->getVersionCode() < util->latestVersionCode;
}

void MainScene::showLoading()
{
    LayerColor* overlay = PopupCover::create();
    addChild(overlay, kLoadingZ, kLoadingTag);
    // MainScene::init stores the animation under this same name, so the two literals must stay
    // equal. If it is missing or has no frames, the overlay goes up without a spinner.
    Animation* spin = AnimationCache::getInstance()->getAnimation("load_anim");
    Sprite* spinner = spin && !spin->getFrames().empty()
                          ? Sprite::createWithSpriteFrame(spin->getFrames().front()->getSpriteFrame())
                          : nullptr;
    if (spinner) {
        const Size window = Director::getInstance()->getWinSize();
        spinner->setPosition(Vec2(window.width / 2, window.height / 2));
        spinner->runAction(RepeatForever::create(Animate::create(spin)));
        overlay->addChild(spinner, 1);
    }
}

void MainScene::hideLoading()
{
    removeChildByTag(kLoadingTag);
}

void MainScene::showNetworkError()
{
    CommonPopup* notice = CommonPopup::create(POPUP_NETWORK_ERROR, [](int) { endProcess(); });
    placeAtOrigin(notice);
    addChild(notice, kNetworkErrorZ, kNetworkErrorTag);
}

void MainScene::dropFirstEvent()
{
    std::vector<EventInfo>& events = Util::getInstance()->eventInfos;
    if (!events.empty()) {
        events.erase(events.begin());
    }
}

// Opens the popup for the first entry and returns; that entry stays in the list while the popup is
// open. The popup's callback drops it and comes back here. With entries A and B where A cannot be
// shown, the loop drops A and opens B; closing B empties the list and leads on to the promotion
// popup.
void MainScene::showEventPopUp()
{
    std::vector<EventInfo>& events = Util::getInstance()->eventInfos;
    while (!events.empty()) {
        EventAppPopup* popup = EventAppPopup::create([this] {
            dropFirstEvent();
            showEventPopUp();
        });
        if (popup) {
            placeAtOrigin(popup);
            addChild(popup, kPopupZ, kEventTag);
            return;
        }
        // Its picture cannot be shown: on to the next, and it stays due next time.
        dropFirstEvent();
    }
    showAppAdPopUp();
}

void MainScene::showAppAdPopUp()
{
    Util* util = Util::getInstance();
    if (!util->isTimeToShowPopup() || util->popupInfos.empty()) {
        return;
    }
    if (AdAppPopup* popup = AdAppPopup::create()) {
        placeAtOrigin(popup);
        addChild(popup, kPopupZ, kPromotionTag);
    }
}

void MainScene::makeFinishPopup()
{
    ToastBox* dialog = ToastBox::create(
        [](ToastBox*, int index) {
            // Index 1 stands for kQuitYes; another index does nothing here.
            if (index == kQuitYesIndex) {
                endProcess();
            }
        },
        kQuitMessage, kQuitNo, kQuitYes, true);
    addChild(dialog, kQuitZ, kQuitTag);
}

void MainScene::onKeyReleased(EventKeyboard::KeyCode keyCode, Event*)
{
    if (isUpdateRequired || keyCode != EventKeyboard::KeyCode::KEY_BACK) {
        return;
    }
    // A notice ends the app from its own button; a quit dialog opened beneath it could
    // never be reached, and each further back key would stack another.
    if (_stage == Stage::NetworkError || _stage == Stage::Maintenance) {
        return;
    }
    if (Node* event = getChildByTag(kEventTag)) {
        event->removeFromParentAndCleanup(true);
        dropFirstEvent();
        showEventPopUp();
        return;
    }
    for (int tag : kClosedByBackKey) {
        if (Node* open = getChildByTag(tag)) {
            open->removeFromParentAndCleanup(true);
            return;
        }
    }
    makeFinishPopup();
}

void MainScene::onResume(MainScene* scene, void*)
{
    if (!scene) {
        return;
    }
    log("MainScene: resumed");
    // Only a ready title with no event or promotion popup open moves the chain on: the
    // popup shown stays the one its list entry names, and no second one opens over it.
    const auto canMoveOn = [scene] {
        return scene->_stage == Stage::Ready && !scene->getChildByTag(kEventTag) &&
               !scene->getChildByTag(kPromotionTag);
    };
    if (!canMoveOn()) {
        return;
    }
    // The test is repeated after the 0.3 s, because the start button may have been pressed or a
    // popup opened meanwhile. The action runs on the scene itself, so it does not outlive it.
    scene->runAction(Sequence::create(DelayTime::create(kResumeDelay), CallFunc::create([scene, canMoveOn] {
                                          if (!canMoveOn()) {
                                              return;
                                          }
                                          // With an empty list this drops nothing, and the next
                                          // call goes straight on to the promotion popup's own
                                          // conditions.
                                          dropFirstEvent();
                                          scene->showEventPopUp();
                                      })));
}

void MainScene::endProcess()
{
    // Settings are written out first, since exit does not return to code that could save them
    // later.
    UserDefault::getInstance()->flush();
    std::exit(0);
}
