// The title scene against a real server whose init reply each test shapes.
#include "FrontFixture.h"

#include "app/NativeEntries.h"

#include "front/AdAppPopup.h"
#include "front/CommonPopup.h"
#include "front/EventAppPopup.h"
#include "front/OptionPopup.h"
#include "minigame/PuzzleGameLayer.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>

using namespace engine;
using namespace fronttest;

namespace {

// A typical test shapes a Reply, serves it and opens the title, then looks up popups by tag on the
// title node. mainScene comes from the fixture and is expected to read null once the title is
// gone, so a test may check it after the scene has been replaced.
class MainSceneTest : public FrontTest {
protected:
    template <typename T> static T* childOf(Node* parent)
    {
        for (Node* child : parent->getChildren()) {
            if (auto* found = dynamic_cast<T*>(child)) {
                return found;
            }
        }
        return nullptr;
    }
    // Null when the title has no child under that tag, and null too when the child there is of
    // another type. After a close the next event may already stand under the same tag, so a test
    // asks again instead of keeping the old pointer.
    EventAppPopup* eventPopup(MainScene* title)
    {
        return dynamic_cast<EventAppPopup*>(title->getChildByTag(MainScene::kEventTag));
    }
    AdAppPopup* promotion(MainScene* title)
    {
        return dynamic_cast<AdAppPopup*>(title->getChildByTag(MainScene::kPromotionTag));
    }
    // A lookup by tag hands back one node, so a second popup stacked on the first would go unseen.
    // Counting shows it.
    int countTagged(MainScene* title, int tag)
    {
        int count = 0;
        for (Node* child : title->getChildren()) {
            count += child->getTag() == tag ? 1 : 0;
        }
        return count;
    }
    // Taps a popup's button once the popup has grown into place.
    void press(Menu* menu, int tag)
    {
        ASSERT_NE(menu, nullptr);
        driver.advance(0.5);
        tapNode(menu->getChildByTag(tag));
    }
    // -1 stands for an event without a stored hide time. The stored times are positive, so the
    // tests can tell the two apart.
    float hiddenUntil(const std::string& key)
    {
        return driver.settings()->getFloatForKey(key.c_str(), -1.0f);
    }
    // The key is made by EventInfo itself from the table key and the fix date, so the tests follow
    // its format instead of repeating it. Both values have to match the reply that was served.
    static std::string keyOf(const std::string& tblKey, float fixDate)
    {
        EventInfo event;
        event.tblKey = tblKey;
        event.fixDate = fixDate;
        return event.hideUntilKey();
    }
};

TEST_F(MainSceneTest, WithoutANetworkTheNoticeComesAtOnceWithoutOverlayOrRequest)
{
    // Set before the scene is created, because the notice is expected with no time advanced in
    // between. The server is still set up below, so a count of zero means that nothing was asked,
    // not that nobody listened.
    frontHost.online = false;
    serve(twoEventsThreePromotions(), usualPictures());
    driver.runScene(MainScene::createScene());
    MainScene* title = mainScene;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getChildByTag(MainScene::kLoadingTag), nullptr);
    auto* notice = dynamic_cast<CommonPopup*>(title->getChildByTag(MainScene::kNetworkErrorTag));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, POPUP_NETWORK_ERROR);
    EXPECT_EQ(notice->getLocalZOrder(), 190);
    EXPECT_EQ(title->stage(), MainScene::Stage::NetworkError);
    // The notice ends the app from its own button: no quit dialog opens beneath it.
    driver.backKey();
    driver.backKey();
    EXPECT_EQ(title->getChildByTag(MainScene::kQuitTag), nullptr);
    EXPECT_EQ(title->getChildByTag(MainScene::kNetworkErrorTag), notice);
    settle(0.2);
    EXPECT_EQ(server.count(), 0u);
    // Korean is marked at every creation, and the title music plays.
    EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kIsKorean, 0), 1);
    EXPECT_EQ(driver.playingSounds(), std::vector<std::string>{"back.mp3"});
}

TEST_F(MainSceneTest, TheOverlayCoversTheTitleWhileTheReplyIsAwaitedAndAFailedExchangeShowsTheNotice)
{
    server.server.Post(CommonRPC::kInitPath,
                       [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    startServer();
    driver.runScene(MainScene::createScene());
    MainScene* title = mainScene;
    Node* overlay = title->getChildByTag(MainScene::kLoadingTag);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getLocalZOrder(), 185);
    // A tap on the start button while waiting reaches nothing.
    driver.tap(Vec2(1014, 720 - 498));
    EXPECT_EQ(effectsPlayed("ui_base_4"), 0);
    // The reply comes from the server's own thread, so the test pumps until the overlay is gone
    // instead of advancing by a fixed time.
    ASSERT_TRUE(pumpUntil([title] { return title->getChildByTag(MainScene::kLoadingTag) == nullptr; }));
    EXPECT_NE(title->getChildByTag(MainScene::kNetworkErrorTag), nullptr);
    EXPECT_FALSE(title->isFirstBuild);
}

TEST_F(MainSceneTest, AnInitReplyThatComesAfterTheTitleHasGoneReachesNothing)
{
    // The server holds its answer until the title scene is gone.
    std::promise<void> answer;
    // The handler has to be copyable to be stored in the server, which a plain future would
    // prevent. Each copy of a shared future can wait for the same promise.
    std::shared_future<void> answered = answer.get_future().share();
    // Whatever fails below, the server's thread is let go before the server stops.
    struct LetGo {
        std::promise<void>& answer;
        bool given = false;
        void now()
        {
            // The flag goes up first so that the destructor leaves the promise alone. A second
            // set_value would throw, and a throw out of the destructor would end the program.
            given = true;
            answer.set_value();
        }
        // Matters when an ASSERT leaves the test body early. Without it the handler would wait for
        // ever and hold up the server's stop.
        ~LetGo()
        {
            if (!given) {
                answer.set_value();
            }
        }
    } letGo{answer};
    // Written on the server's thread and read on the test's, hence atomic. The handler holds its
    // own share, which keeps the flag alive after the test body has ended.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    server.server.Post(CommonRPC::kInitPath,
                       [answered, asked](const httplib::Request&, httplib::Response& res) {
                           *asked = true;
                           answered.wait();
                           res.set_content("{}", "application/json");
                       });
    startServer();
    driver.runScene(MainScene::createScene());
    ASSERT_NE(mainScene, nullptr);
    // The title may go only once its request is inside the handler. Replaced earlier, the scene
    // might not have asked at all, and the test would pass with nothing in flight.
    ASSERT_TRUE(pumpUntil([&] { return asked->load(); }, 3.0));
    driver.runScene(Scene::create());
    driver.advance(0.1);
    ASSERT_EQ(mainScene, nullptr);

    letGo.now();
    // The log line shows that the client has taken in the reply. One more step then gives a late
    // callback the chance to run before the empty scene is checked.
    EXPECT_TRUE(pumpUntil([&] { return driver.logContains("RPC_RESULT"); }, 3.0));
    driver.advance(0.1);
    EXPECT_EQ(mainScene, nullptr);
    EXPECT_EQ(driver.runningScene()->getChildrenCount(), 0u);
}

TEST_F(MainSceneTest, AnInactiveServiceStopsAtTheMaintenanceNoticeWithNoHeaderAndNoShowReport)
{
    Reply r = twoEventsThreePromotions();
    // Only the flag is changed. The reply still carries events and promotions, so their absence
    // from the title is due to the flag and not to an empty list.
    r.active = 0;
    serve(r, usualPictures());
    MainScene* title = openTitle();
    ASSERT_NE(title, nullptr);
    auto* notice = childOf<CommonPopup>(title);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, POPUP_MAINTENANCE);
    EXPECT_EQ(notice->getLocalZOrder(), 180);
    EXPECT_EQ(title->titleMenu->getChildByTag(MainScene::kOptionsButtonTag), nullptr);
    EXPECT_EQ(eventPopup(title), nullptr);
    EXPECT_TRUE(title->isFirstBuild);
    driver.backKey();
    EXPECT_EQ(title->getChildByTag(MainScene::kQuitTag), nullptr);
    EXPECT_EQ(childOf<CommonPopup>(title), notice);
    // Leaves time for a stray report to arrive. Checked at once, the lists could be empty merely
    // because nothing had got through yet.
    settle(0.3);
    EXPECT_TRUE(bodiesAt(CommonRPC::kShowPath).empty());
    EXPECT_TRUE(bodiesAt(CommonRPC::kEventPath).empty());
}

TEST_F(MainSceneTest, AnOlderAppStopsAtTheUpdateDialogAndTheBackKeyIsIgnored)
{
    frontHost.versionCode = 5;
    Reply r = twoEventsThreePromotions();
    // The app has 5 and the server asks for 6, so one step behind is enough to stop it. The reply
    // also carries events, so the null event popup at the end shows that the dialog halts the
    // chain.
    r.versionCode = 6;
    serve(r, usualPictures());
    MainScene* title = openTitle();
    auto* dialog = dynamic_cast<ToastBox*>(title->getChildByTag(MainScene::kUpdateTag));
    ASSERT_NE(dialog, nullptr);
    auto* message = dynamic_cast<Label*>(
        dialog->getChildByTag(ToastBox::kPanelTag)->getChildByTag(ToastBox::kMessageTag));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "최신 버전으로 업데이트가 필요해요.");
    EXPECT_TRUE(title->isUpdateRequired);
    driver.backKey();
    driver.backKey();
    EXPECT_EQ(title->getChildByTag(MainScene::kUpdateTag), dialog);
    EXPECT_EQ(title->getChildByTag(MainScene::kQuitTag), nullptr);
    EXPECT_EQ(eventPopup(title), nullptr);
}

TEST_F(MainSceneTest, TheHeaderFitsTheIconsReportsItsShowingAndItsButtonsReachTheHost)
{
    Reply r;
    r.youtubeIcon = "wide_icon.png";
    serve(r, {{"more_icon.png", {96, 96}}, {"wide_icon.png", {200, 80}}});
    MainScene* title = openTitle();
    Node* more = title->titleMenu->getChildByTag(MainScene::kMoreAppsTag);
    Node* video = title->titleMenu->getChildByTag(MainScene::kVideoChannelTag);
    Node* options = title->titleMenu->getChildByTag(MainScene::kOptionsButtonTag);
    ASSERT_TRUE(more && video && options);
    // The square icon of 96 is enlarged to 112. The one of 200 by 80 is scaled by 0.525 and
    // becomes 105 by 42, while the options button keeps its own size.
    EXPECT_FLOAT_EQ(more->getScale(), 112.0f / 96.0f);
    EXPECT_FLOAT_EQ(video->getScale(), 105.0f / 200.0f); // a wide icon ends 105 wide
    EXPECT_FLOAT_EQ(options->getScale(), 1.0f);
    EXPECT_EQ(more->getPosition(), Vec2(102, 720 - 19));
    EXPECT_EQ(options->getPosition(), Vec2(1198, 720 - 9));
    waitForReports(1, CommonRPC::kShowPath);
    ASSERT_EQ(bodiesAt(CommonRPC::kShowPath).size(), 1u);
    const std::string show = bodiesAt(CommonRPC::kShowPath)[0];
    EXPECT_TRUE(contains(show, "home=1")) << show;
    EXPECT_TRUE(contains(show, "popup=0")) << show;
    EXPECT_TRUE(contains(show, "popup_package=test.more")) << show;
    // No events, no promotion: nothing covers the header.
    EXPECT_EQ(title->stage(), MainScene::Stage::Ready);

    tapNode(more);
    tapNode(video);
    ASSERT_GE(frontHost.calls.size(), 2u);
    EXPECT_EQ(frontHost.calls[0], "moveAppStoreJNI test.more");
    EXPECT_EQ(frontHost.calls[1], "moveYoutubeJni http://video.test/channel");
    waitForReports(1, CommonRPC::kClickPath);
    ASSERT_EQ(bodiesAt(CommonRPC::kClickPath).size(), 1u);
    EXPECT_TRUE(contains(bodiesAt(CommonRPC::kClickPath)[0], "click_package=test.more"));
    EXPECT_EQ(effectsPlayed("ui_base_2"), 2);

    tapNode(options);
    auto* popup = dynamic_cast<OptionPopup*>(title->getChildByTag(MainScene::kOptionTag));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->category, CATEGORY_TWO);
    press(popup->buttonMenu, OptionPopup::kPrivacyPolicy);
    EXPECT_EQ(frontHost.calls.back(), "showWebViewJNI http://pages.test/privacy_ko");
    EXPECT_TRUE(driver.logContains("Button Index : 2"));
    EXPECT_NE(title->getChildByTag(MainScene::kOptionTag), nullptr); // stays over the page
    driver.backKey();
    EXPECT_EQ(title->getChildByTag(MainScene::kOptionTag), nullptr);
}

TEST_F(MainSceneTest, TwoEventsAreShownInTurnThenThePromotionAndEachCloseHidesItsEvent)
{
    serve(twoEventsThreePromotions(), usualPictures());
    MainScene* title = openTitle();
    EventAppPopup* first = eventPopup(title);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->eventName, "spring");
    EXPECT_EQ(title->getChildByTag(MainScene::kPromotionTag), nullptr);
    press(first->buttonMenu, EventAppPopup::kCloseTag);
    const float time = Util::getInstance()->serverTime;
    // The hide time counts from the server time: the key holds that time plus 3600000. The same
    // value serves for the second close below, so the server time must not move while the engine
    // advances.
    EXPECT_FLOAT_EQ(hiddenUntil(keyOf("1", reply.fixDate)), time + 3600000.0f);

    EventAppPopup* second = eventPopup(title);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->eventName, "story");
    // Both events use the same tag, so the first popup has to be off the title when the second is
    // added.
    EXPECT_EQ(countTagged(title, MainScene::kEventTag), 1);
    press(second->buttonMenu, EventAppPopup::kCloseTag);
    EXPECT_FLOAT_EQ(hiddenUntil(keyOf("2", reply.fixDate)), time + 3600000.0f);
    EXPECT_EQ(eventPopup(title), nullptr);
    AdAppPopup* promo = promotion(title);
    ASSERT_NE(promo, nullptr);
    EXPECT_EQ(promo->storePackage, "test.colors");

    // These waits are for the expected number of reports. The settle after them lets a surplus one
    // arrive, so that the exact counts below mean something.
    waitForReports(2, CommonRPC::kEventPath);
    waitForReports(2, CommonRPC::kShowPath);
    settle(0.1);
    // Reports travel side by side, so they may arrive in any order.
    const auto reported = [this](const std::string& path, const std::string& a, const std::string& b) {
        // One list is held so that begin and end belong to the same vector even while further
        // reports arrive. Both texts have to stand in the same body to count.
        const std::vector<std::string> bodies = bodiesAt(path);
        return std::count_if(bodies.begin(), bodies.end(),
                             [&](const std::string& body) { return contains(body, a) && contains(body, b); });
    };
    EXPECT_EQ(bodiesAt(CommonRPC::kEventPath).size(), 2u);
    EXPECT_EQ(reported(CommonRPC::kEventPath, "event_name=spring", "type=show"), 1);
    EXPECT_EQ(reported(CommonRPC::kEventPath, "event_name=story", "type=show"), 1);
    EXPECT_EQ(bodiesAt(CommonRPC::kShowPath).size(), 2u);
    EXPECT_EQ(reported(CommonRPC::kShowPath, "popup=1", "popup_package=test.colors"), 1);
    EXPECT_EQ(reported(CommonRPC::kShowPath, "home=1", "popup_package=test.more"), 1);
}

TEST_F(MainSceneTest, TheBackKeyClosesAnEventWithoutHidingItThenOpensAndClosesTheQuitDialog)
{
    serve(twoEventsThreePromotions(), usualPictures());
    Util::getInstance(); // the promotion's time has not come: shown a moment ago
    driver.settings()->setFloatForKey(SettingsKeys::kPopupSettingTime, reply.fixDate);
    driver.settings()->setIntegerForKey(SettingsKeys::kPopupIndex, 0);
    // Shown 1000 before the reply's time, the promotion is not due. Another test moves the server
    // time on by 7200000 and then it is, so the waiting span lies between the two.
    driver.settings()->setFloatForKey(SettingsKeys::kIntervalPopupTime, reply.time - 1000.0);
    MainScene* title = openTitle();
    ASSERT_NE(eventPopup(title), nullptr);
    driver.backKey();
    ASSERT_NE(eventPopup(title), nullptr);
    EXPECT_EQ(eventPopup(title)->eventName, "story");
    EXPECT_EQ(hiddenUntil(keyOf("1", reply.fixDate)), -1.0f);
    driver.backKey();
    EXPECT_EQ(eventPopup(title), nullptr);
    EXPECT_EQ(promotion(title), nullptr);

    driver.backKey();
    auto* quit = dynamic_cast<ToastBox*>(title->getChildByTag(MainScene::kQuitTag));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->getLocalZOrder(), 100);
    auto* message =
        dynamic_cast<Label*>(quit->getChildByTag(ToastBox::kPanelTag)->getChildByTag(ToastBox::kMessageTag));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "앱을 종료할까요?");
    driver.backKey();
    EXPECT_EQ(title->getChildByTag(MainScene::kQuitTag), nullptr);
    // "아니요" only closes the dialog.
    driver.backKey();
    // Looked up afresh, since the back key has removed the earlier dialog and the old pointer must
    // not be used.
    quit = dynamic_cast<ToastBox*>(title->getChildByTag(MainScene::kQuitTag));
    ASSERT_NE(quit, nullptr);
    driver.advance(0.5);
    tapNode(
        quit->getChildByTag(ToastBox::kPanelTag)->getChildByTag(ToastBox::kButtonMenuTag)->getChildByTag(0));
    EXPECT_EQ(title->getChildByTag(MainScene::kQuitTag), nullptr);
    EXPECT_EQ(mainScene, title);
}

TEST_F(MainSceneTest, OnResumeWithAnEventOpenLeavesTheListAndThePopupAloneAndTheCloseHidesTheShownEvent)
{
    Reply r = twoEventsThreePromotions();
    r.events.resize(1);
    serve(r, usualPictures());
    MainScene* title = openTitle();
    EventAppPopup* shown = eventPopup(title);
    ASSERT_NE(shown, nullptr);
    // The host reports a return while the popup still stands. If that moved the chain on, as it
    // does after an opened page, the title would hold two popups or the close would hide the wrong
    // event.
    nativeOnResumeCallback();
    driver.advance(0.5);
    EXPECT_EQ(countTagged(title, MainScene::kEventTag), 1);
    EXPECT_EQ(eventPopup(title), shown);
    EXPECT_EQ(Util::getInstance()->eventInfos.size(), 1u);
    press(shown->buttonMenu, EventAppPopup::kCloseTag);
    EXPECT_GT(hiddenUntil(keyOf("1", reply.fixDate)), 0.0f);
    // The entry leaves the list when its popup closes, not when it is shown: the size was still 1
    // before the tap.
    EXPECT_TRUE(Util::getInstance()->eventInfos.empty());
    // The promotion follows the last event.
    EXPECT_NE(promotion(title), nullptr);
    // The same return with the promotion open must not put a second one on top of it.
    nativeOnResumeCallback();
    driver.advance(0.5);
    EXPECT_EQ(countTagged(title, MainScene::kPromotionTag), 1);
}

TEST_F(MainSceneTest, TheActionButtonOpensThePageAndTheReturnFromItShowsTheNextPopup)
{
    serve(twoEventsThreePromotions(), usualPictures());
    MainScene* title = openTitle();
    // The action button hides the event as the close button does, but the chain stops there: the
    // next popup waits until the host reports the return from the page.
    press(eventPopup(title)->buttonMenu, EventAppPopup::kActionTag);
    EXPECT_EQ(eventPopup(title), nullptr);
    EXPECT_EQ(frontHost.calls.back(), "moveWebView http://event.test/1");
    EXPECT_GT(hiddenUntil(keyOf("1", reply.fixDate)), 0.0f);
    driver.advance(1.0);
    EXPECT_EQ(eventPopup(title), nullptr); // not before the host reports the return
    nativeOnResumeCallback();
    // The next popup comes somewhere between 0.2 and 0.4 after the return. The two steps check
    // that it is held back and that it does arrive.
    driver.advance(0.2);
    EXPECT_EQ(eventPopup(title), nullptr);
    driver.advance(0.2);
    ASSERT_NE(eventPopup(title), nullptr);
    EXPECT_EQ(eventPopup(title)->eventName, "story");
    waitForReports(3, CommonRPC::kEventPath);
    const std::vector<std::string> events = bodiesAt(CommonRPC::kEventPath);
    // The three are the showing of "spring", its click and the showing of "story".
    ASSERT_EQ(events.size(), 3u);
    // Reports travel side by side, so they may arrive in any order.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& body) {
                                return contains(body, "type=click") && contains(body, "event_name=spring");
                            }),
              1);
}

TEST_F(MainSceneTest, OnResumeWithNoEventsOffersThePromotionOnlyOnceItsTimeHasCome)
{
    Reply r = twoEventsThreePromotions();
    r.events.clear();
    serve(r, usualPictures());
    MainScene* title = openTitle();
    AdAppPopup* promo = promotion(title);
    ASSERT_NE(promo, nullptr);
    press(promo->buttonMenu, AdAppPopup::kCloseTag);
    EXPECT_EQ(promotion(title), nullptr);
    nativeOnResumeCallback(); // the promotion was shown at this server time: not again yet
    driver.advance(0.5);
    EXPECT_EQ(promotion(title), nullptr);
    // The wait is measured on the server's time, so that is moved directly by 7200000 instead of
    // advancing the engine.
    Util::getInstance()->serverTime += 2 * 3600000.0f;
    nativeOnResumeCallback();
    driver.advance(0.5);
    ASSERT_NE(promotion(title), nullptr);
    EXPECT_EQ(promotion(title)->storePackage, "test.numbers");
}

TEST_F(MainSceneTest, TheRotationTakesTheStoredEntryAndWrapsAround)
{
    struct Case {
        int promotions;
        int stored;
        std::string shown;
        int next;
    };
    // With three entries and 2 stored, entry 2 is shown and the next index, 3, wraps to 0. With
    // two entries and 5 stored, the index is past the end and falls back to entry 0, so 1 comes
    // next. A remainder would have given 5 % 2 = 1 and "test.numbers" instead.
    for (const Case& c : {Case{3, 2, "test.songs", 0}, Case{2, 5, "test.colors", 1}}) {
        SCOPED_TRACE(c.stored);
        Util* util = Util::getInstance();
        util->popupInfos.clear();
        const std::string packages[] = {"test.colors", "test.numbers", "test.songs"};
        for (int i = 0; i < c.promotions; ++i) {
            PopupInfo info;
            info.package = packages[i];
            info.img = "promo_" + std::to_string(i + 1) + ".png";
            util->popupInfos.push_back(info);
        }
        for (int i = 0; i < c.promotions; ++i) {
            // The picture has to lie in the writable folder before create is called, because a
            // popup whose picture cannot be read is not shown.
            const std::string bytes = demo::makePng(60, 36, {1, 2, 3}, {4, 5, 6});
            std::ofstream(driver.writablePath() + util->popupInfos[i].img, std::ios::binary) << bytes;
        }
        driver.settings()->setIntegerForKey(SettingsKeys::kPopupIndex, c.stored);
        // Creating the popup is enough to store the next index. It is not added to a scene here.
        AdAppPopup* popup = AdAppPopup::create();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->storePackage, c.shown);
        EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kPopupIndex, -1), c.next);
    }
}

TEST_F(MainSceneTest, ALongCaptionAndALongEventLabelAreScaledToTheirWidths)
{
    Reply r;
    r.events = {{"1", "long", "An event button label far too long for its button", "event_1.png"}};
    r.promotions = {
        {"test.long", "A caption that is much wider than six hundred and sixty-four units", "promo_1.png"}};
    serve(r, usualPictures());
    MainScene* title = openTitle();
    EventAppPopup* event = eventPopup(title);
    ASSERT_NE(event, nullptr);
    Node* label = event->buttonMenu->getChildByTag(EventAppPopup::kActionTag)
                      ->getChildByTag(EventAppPopup::kActionLabelTag);
    ASSERT_NE(label, nullptr);
    // Checks first that the text is too wide by itself. Otherwise a label that happened to be 124
    // wide would pass without any scaling.
    EXPECT_GT(label->getContentSize().width, 124.0f);
    // The content size leaves out the node's own scale, so the product is the width the label
    // takes up in its parent. A text 310 wide would need a scale of 0.4.
    EXPECT_FLOAT_EQ(label->getContentSize().width * label->getScale(), 124.0f);
    press(event->buttonMenu, EventAppPopup::kCloseTag);
    AdAppPopup* promo = promotion(title);
    ASSERT_NE(promo, nullptr);
    Node* caption =
        promo->dimLayer->getChildByTag(AdAppPopup::kPanelTag)->getChildByTag(AdAppPopup::kCaptionTag);
    ASSERT_NE(caption, nullptr);
    EXPECT_GT(caption->getContentSize().width, 664.0f);
    EXPECT_FLOAT_EQ(caption->getContentSize().width * caption->getScale(), 664.0f);
}

TEST_F(MainSceneTest, ZeroBytePicturesLeaveTheirPopupsUnshownAndTheirIconUnscaled)
{
    Reply r = twoEventsThreePromotions();
    r.promotions.resize(1);
    serve(r, usualPictures());
    // Cached empty by an earlier start: a cached picture is never fetched again.
    for (const char* name : {"more_icon.png", "event_1.png", "promo_1.png"}) {
        // Opening the stream creates the file, and with nothing written it stays at zero bytes.
        // This has to happen before the title opens, or the real pictures would be fetched.
        std::ofstream(driver.writablePath() + name, std::ios::binary).flush();
    }
    driver.setStrict(false);
    MainScene* title = openTitle();
    Node* more = title->titleMenu->getChildByTag(MainScene::kMoreAppsTag);
    ASSERT_NE(more, nullptr);
    // An empty picture has a width of 0, and fitting it to 112 would divide by that. The scale has
    // to stay at 1.
    EXPECT_EQ(more->getContentSize().width, 0.0f);
    EXPECT_FLOAT_EQ(more->getScale(), 1.0f);
    // The first event cannot be shown: the chain goes on to the second, and the first
    // stays due for the next start.
    ASSERT_NE(eventPopup(title), nullptr);
    EXPECT_EQ(eventPopup(title)->eventName, "story");
    EXPECT_EQ(hiddenUntil(keyOf("1", reply.fixDate)), -1.0f);
    press(eventPopup(title)->buttonMenu, EventAppPopup::kCloseTag);
    EXPECT_EQ(eventPopup(title), nullptr);
    EXPECT_EQ(promotion(title), nullptr);
    settle(0.2);
    EXPECT_EQ(bodiesAt(CommonRPC::kShowPath).size(), 1u); // the header's, not the promotion's
    for (const nettest::SeenRequest& request : server.requests()) {
        EXPECT_NE(request.path, "/img/event_1.png");
    }
}

TEST_F(MainSceneTest, TheCharacterReactsToOneTapAtATime)
{
    frontHost.online = false;
    driver.runScene(MainScene::createScene());
    MainScene* title = mainScene;
    // The notice would stand in the way of the taps, so it is taken off by hand. The title beneath
    // it works without a reply.
    title->removeChildByTag(MainScene::kNetworkErrorTag);
    driver.tap(Vec2(300, 300));
    EXPECT_TRUE(title->isCharacterBusy);
    EXPECT_EQ(title->titleCharacter->getCurrent(0)->getAnimationName(), "2");
    // The reaction is still running, so this tap and the next are dropped and the sound count
    // stays at 1.
    driver.tap(Vec2(300, 300));
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(effectsPlayed("main_touch"), 1);
    driver.advance(1.3);
    EXPECT_FALSE(title->isCharacterBusy);
    // Track 0 goes back to "1" by itself within 1.3, and after that a tap counts again.
    EXPECT_EQ(title->titleCharacter->getCurrent(0)->getAnimationName(), "1");
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(effectsPlayed("main_touch"), 2);
}

TEST_F(MainSceneTest, TheStartButtonFadesOnceToThePuzzleScene)
{
    frontHost.online = false;
    driver.runScene(MainScene::createScene());
    mainScene->removeChildByTag(MainScene::kNetworkErrorTag);
    const Vec2 start(1014, 720 - 498);
    driver.tap(start);
    driver.advance(0.5);
    // Falls within the fade, 0.5 after the first tap. Were the button still live, the sound would
    // play twice and the scene change could start again.
    driver.tap(start);
    EXPECT_EQ(effectsPlayed("ui_base_4"), 1);
    EXPECT_EQ(mainScene->stage(), MainScene::Stage::Leaving);
    driver.advance(1.1);
    ASSERT_FALSE(driver.runningScene()->getChildren().empty());
    EXPECT_NE(dynamic_cast<PuzzleGameLayer*>(driver.runningScene()->getChildren().front()), nullptr);
    EXPECT_EQ(mainScene, nullptr);
}

TEST_F(MainSceneTest, SoundOffSurvivesThePlayersBeingMadeAgain)
{
    frontHost.online = false;
    driver.settings()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    Util::getInstance()->soundOn = false;
    // A game scene leaving ends the players; the next ones start at full volume.
    SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.0f);
    // The volume of 0 set above goes with the old players, so the title has to apply the sound
    // choice itself when it starts its music.
    SimpleAudioEngine::end();
    driver.runScene(MainScene::createScene());
    const AudioLogEntry* music = nullptr;
    for (const AudioLogEntry& entry : driver.audioLog()) {
        // The loop runs on to the end, so music is left at the latest start of the music player.
        if (entry.op == AudioOp::Play && entry.player == AudioPlayer::Music) {
            music = &entry;
        }
    }
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->file, "back.mp3");
    EXPECT_TRUE(music->loop);
    EXPECT_EQ(music->volume, 0.0f);
    EXPECT_EQ(SimpleAudioEngine::getInstance()->getEffectsVolume(), 0.0f);
}

TEST_F(MainSceneTest, TheStoreButtonPausesTheEngineOnlyWhenTheHostOpensTheStore)
{
    for (bool hostHasStore : {true, false}) {
        SCOPED_TRACE(hostHasStore);
        frontHost.missing.clear();
        if (!hostHasStore) {
            frontHost.missing.push_back(HostBridge::Method::moveAppStoreJNI);
        }
        Util* util = Util::getInstance();
        PopupInfo info;
        info.package = "test.colors";
        info.img = "promo_1.png";
        // With a single entry the rotation offers the same promotion on both turns, whatever index
        // the first turn stored.
        util->popupInfos = {info};
        std::ofstream(driver.writablePath() + info.img, std::ios::binary)
            << demo::makePng(60, 36, {1, 2, 3}, {4, 5, 6});
        driver.runScene(Scene::create());
        AdAppPopup* popup = AdAppPopup::create();
        ASSERT_NE(popup, nullptr);
        // Closing takes the popup off the scene and drops the scene's reference. Without a
        // reference of its own the test could read a freed node at getParent. The release below
        // pairs with this.
        popup->retain(); // looked at after it has closed
        driver.runningScene()->addChild(popup);
        press(popup->buttonMenu, AdAppPopup::kStoreTag);
        EXPECT_EQ(Director::getInstance()->isPaused(), hostHasStore);
        EXPECT_EQ(popup->getParent(), nullptr);
        popup->release();
        // The Director is shared by the whole process. Left paused, it would hold up the second
        // turn and the tests that follow.
        Director::getInstance()->resume();
    }
    EXPECT_EQ(frontHost.calls, std::vector<std::string>{"moveAppStoreJNI test.colors"});
}

TEST_F(MainSceneTest, ServerLinksThatAreNotWebAddressesAndBadPackageNamesNeverReachTheHostYetTapsAreReported)
{
    // The samples miss a web address in different ways: a script, file, content or intent scheme,
    // an http address with a single slash, and text with no scheme.
    const std::string links[] = {
        "javascript:alert(document.cookie)",
        "file:///data/data/org.storygame/shared_prefs/settings.xml",
        "content://com.android.contacts/contacts",
        "intent://scan/#Intent;scheme=zxing;package=com.google.zxing;end",
        "http:/event.test/1",
        "not a link at all",
    };
    Reply r = twoEventsThreePromotions();
    // This name has an empty part between its two dots, and the promotion's below starts with a
    // digit. Neither is a valid package name.
    r.morePackage = "test..more";
    r.promotions[0].package = "9lives.colors";
    serve(r, usualPictures());
    MainScene* title = nullptr;
    int clicks = 0;
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        // A key of its own, so the event hidden by the last tap is listed again.
        reply.events = {{std::to_string(++clicks), "spring", "Look", "event_1.png", 3600000.0, link}};
        // reply is changed in place, and the running server answers the next init request from it,
        // so serve is not called again.
        reply.videoLink = link;
        title = openTitle();
        ASSERT_NE(title, nullptr);
        ASSERT_NE(eventPopup(title), nullptr);
        press(eventPopup(title)->buttonMenu, EventAppPopup::kActionTag);
        EXPECT_EQ(eventPopup(title), nullptr);
        tapNode(title->titleMenu->getChildByTag(MainScene::kVideoChannelTag));
        EXPECT_TRUE(driver.logContains("HostLink: dropped the event link \"" + link + "\""));
        EXPECT_TRUE(driver.logContains("HostLink: dropped the video-channel link \"" + link + "\""));
        // Reports add up over the turns and clicks is the number of the current one, so the third
        // link waits for three click bodies.
        EXPECT_TRUE(pumpUntil([&] {
            const std::vector<std::string> events = bodiesAt(CommonRPC::kEventPath);
            return std::count_if(events.begin(), events.end(), [](const std::string& body) {
                       return contains(body, "type=click");
                   }) == clicks;
        }));
    }
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(frontHost.calls.empty()) << frontHost.calls.front();

    // The return from the page that never opened brings the promotion.
    tapNode(title->titleMenu->getChildByTag(MainScene::kMoreAppsTag));
    nativeOnResumeCallback();
    driver.advance(0.4);
    ASSERT_NE(promotion(title), nullptr);
    press(promotion(title)->buttonMenu, AdAppPopup::kStoreTag);
    EXPECT_EQ(promotion(title), nullptr);
    // The engine pauses only when the store opens. With the package dropped there is nothing to
    // come back from, so it has to keep running.
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_TRUE(driver.logContains("HostLink: dropped the more-apps package \"test..more\""));
    EXPECT_TRUE(driver.logContains("HostLink: dropped the promotion package \"9lives.colors\""));
    EXPECT_TRUE(frontHost.calls.empty()) << frontHost.calls.front();
    waitForReports(2, CommonRPC::kClickPath);
    const std::vector<std::string> taps = bodiesAt(CommonRPC::kClickPath);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(std::count_if(taps.begin(), taps.end(),
                            [](const std::string& body) { return contains(body, "9lives.colors"); }),
              1);
}

TEST_F(MainSceneTest, PopupsOfEmptyListsAreNeverMade)
{
    Util::getInstance()->popupInfos.clear();
    Util::getInstance()->eventInfos.clear();
    EXPECT_EQ(AdAppPopup::create(), nullptr);
    EXPECT_EQ(EventAppPopup::create([] {}), nullptr);
    // Getting the default back shows that create gave up before it stored an index.
    EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kPopupIndex, -1), -1);
}

TEST_F(MainSceneTest, TheEventPictureNameIsTheAddressTailBeforeItsFirstPng)
{
    // The name begins after the last slash that stands before the first ".png" and runs to the
    // end. In the second case that is the slash before a.png, so b.png stays in the name. Without
    // ".png" the name is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"http://cdn.test/img/event_1.png", "event_1.png"},
        {"http://cdn.test/a.png/b.png", "a.png/b.png"},
        {"event.png", "event.png"},
        {".png", ".png"},
        {"/.png", ".png"},
        {"http://cdn.test/picture.jpg", ""},
        {"", ""},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(EventAppPopup::getImageName(url), name) << url;
        // Two functions work out the name. If they differed, a picture could be stored under one
        // name and looked for under another.
        EXPECT_EQ(EventAppPopup::getImageName(url), Util::getImageName(url)) << url;
    }
}

} // namespace
