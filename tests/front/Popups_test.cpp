// The options popup and the notices on their own, in both languages.
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/CommonPopup.h"
#include "front/OptionPopup.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioLog.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::GameDriver;

namespace {

// Tests the options popup and the notices without a title or a server, each added to an empty
// running scene or examined as soon as it is made. The language setting is chosen first where
// texts or icons matter, then the popup is built, read through its labels, tags and sprites, and
// tapped. Whether it closed shows in its parent, which is why a popup that will be tapped shut is
// first handed to keep, whose extra reference TearDown gives back.
class PopupsTest : public ::testing::Test {
protected:
    void SetUp() override { driver.runScene(Scene::create()); }
    void TearDown() override
    {
        for (Node* node : kept) {
            node->release();
        }
    }
    // Keeps a popup alive after it has closed, to be looked at.
    void keep(Node* node)
    {
        node->retain();
        kept.push_back(node);
    }
    std::vector<Node*> kept;
    // Call this before making a popup: the texts are chosen while it is built, and the tests read
    // them straight after create.
    void korean(bool shown) { driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, shown ? 1 : 0); }
    void tapNode(Node* node)
    {
        ASSERT_NE(node, nullptr);
        const Size size = node->getContentSize();
        // Aims at the node's centre in world coordinates: a button 100 by 40 is tapped at its
        // local point (50, 20).
        driver.tap(node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }
    // The texts of every label under `root`, depth first.
    static std::vector<std::string> texts(Node* root)
    {
        std::vector<std::string> out;
        if (auto* label = dynamic_cast<Label*>(root)) {
            out.push_back(label->getString());
        }
        for (Node* child : root->getChildren()) {
            for (const std::string& text : texts(child)) {
                out.push_back(text);
            }
        }
        return out;
    }
    // Tags come in child order, so a comparison checks the order of the buttons as well as which
    // ones exist.
    static std::vector<int> buttonTags(Menu* menu)
    {
        std::vector<int> tags;
        for (Node* child : menu->getChildren()) {
            tags.push_back(child->getTag());
        }
        return tags;
    }
    // Looks at direct children only and matches part of the texture's path, so the folder does not
    // matter. Sprites without a texture are passed over.
    bool shows(Node* root, const std::string& file)
    {
        for (Node* child : root->getChildren()) {
            if (auto* sprite = dynamic_cast<Sprite*>(child);
                sprite && sprite->getTexture() &&
                sprite->getTexture()->getPath().find(file) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    GameDriver driver;
};

TEST_F(PopupsTest, TheTitlesOptionsHoldOnlyThePrivacyPolicyWhichCallsBackAndStays)
{
    korean(true);
    std::vector<int> heard;
    OptionPopup* popup = OptionPopup::create(CATEGORY_TWO, [&heard](int option) { heard.push_back(option); });
    keep(popup);
    driver.runningScene()->addChild(popup);
    // The close button is the menu's first child and the policy the only option.
    EXPECT_EQ(buttonTags(popup->buttonMenu),
              (std::vector<int>{OptionPopup::kCloseTag, OptionPopup::kPrivacyPolicy}));
    EXPECT_NE(popup->panelImage.find("popup_back_4.png"), std::string::npos);
    EXPECT_EQ(texts(popup), std::vector<std::string>{"개인정보방침"});
    tapNode(popup->buttonMenu->getChildByTag(OptionPopup::kPrivacyPolicy));
    // 2 is the value of kPrivacyPolicy; the callback receives the option's own number, not its
    // place in the menu.
    EXPECT_EQ(heard, std::vector<int>{2});
    // Still attached to the scene, so the same popup can take the tap on its close button next.
    EXPECT_EQ(popup->getParent(), driver.runningScene());
    tapNode(popup->buttonMenu->getChildByTag(OptionPopup::kCloseTag));
    EXPECT_EQ(heard, std::vector<int>{2}); // the close button never calls back
    EXPECT_TRUE(driver.runningScene()->getChildren().empty());
}

TEST_F(PopupsTest, TheFourKindsLanguageAndReviewCallBackAndClose)
{
    korean(false);
    // Choosing either option closes the popup, so each round builds a new one with its own record
    // of calls.
    for (int option : {OptionPopup::kLanguage, OptionPopup::kReview}) {
        std::vector<int> heard;
        OptionPopup* popup = OptionPopup::create(CATEGORY_FOUR, [&heard](int o) { heard.push_back(o); });
        keep(popup);
        driver.runningScene()->addChild(popup);
        EXPECT_EQ(texts(popup), (std::vector<std::string>{"Language", "Privacy Policy", "Rate us"}));
        // Shown in English, the language icon offers Korean.
        EXPECT_TRUE(
            shows(popup->dimLayer->getChildByTag(OptionPopup::kPanelTag), "icon_setup_language_kr.png"));
        tapNode(popup->buttonMenu->getChildByTag(option));
        EXPECT_EQ(heard, std::vector<int>{option});
        // Detached but still readable, because keep holds a reference.
        EXPECT_EQ(popup->getParent(), nullptr);
    }
}

TEST_F(PopupsTest, InKoreanTheLanguageOptionShowsTheEnglishIconAndAPopupWithoutCallbackStillCloses)
{
    korean(true);
    OptionPopup* popup = OptionPopup::create(CATEGORY_THREE, nullptr);
    keep(popup);
    driver.runningScene()->addChild(popup);
    EXPECT_TRUE(shows(popup->dimLayer->getChildByTag(OptionPopup::kPanelTag), "icon_setup_language_en.png"));
    EXPECT_EQ(texts(popup), (std::vector<std::string>{"언어", "개인정보방침"}));
    tapNode(popup->buttonMenu->getChildByTag(OptionPopup::kPrivacyPolicy));
    // The policy leaves the popup open even without a callback, so the language button can still
    // be tapped on the same popup.
    EXPECT_EQ(popup->getParent(), driver.runningScene());
    tapNode(popup->buttonMenu->getChildByTag(OptionPopup::kLanguage));
    EXPECT_EQ(popup->getParent(), nullptr);

    // A value outside the known categories still yields a popup, but one with no children, so
    // callers get an object and not null.
    OptionPopup* none = OptionPopup::create(static_cast<E_CATEGORY>(7), [](int) {});
    EXPECT_TRUE(none->getChildren().empty());
}

TEST_F(PopupsTest, NoticesCarryTheirTextsInBothLanguages)
{
    struct Case {
        E_POPUP kind;
        bool korean;
        // In the order texts collects them, depth first: the message lines come before the
        // button's caption.
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {POPUP_NETWORK_ERROR, false, {"Something went wrong.\nPlease try again.", "확인"}},
        {POPUP_NETWORK_ERROR, true, {"네트워크 연결이 불안정해요.\n앱을 재실행해 주세요.", "확인"}},
        {POPUP_MAINTENANCE,
         false,
         {"The app is current under\nmaintenance.", "(점검 일시 : 2021/02/03))", "OK"}},
        {POPUP_MAINTENANCE, true, {"서비스 점검 중이에요.", "(점검 일시 : 2021/02/03))", "확인"}},
        {POPUP_RPC_EXCEPTION, false, {"Something went wrong.\nPlease try again.", "OK"}},
        {POPUP_RPC_EXCEPTION, true, {"에러가 발생했어요.\n앱을 재실행해 주세요.", "확인"}},
    };
    // The notices are never added to the scene; their labels exist as soon as create returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.korean ? " korean" : " english"));
        korean(c.korean);
        CommonPopup* notice = CommonPopup::create(c.kind, nullptr);
        EXPECT_EQ(texts(notice), c.texts);
        Node* panel = notice->dimLayer->getChildByTag(CommonPopup::kPanelTag);
        ASSERT_NE(panel, nullptr);
        // The height depends on the kind alone and not on the language: 173 for the network error,
        // 187 for maintenance and 116 for the exception.
        EXPECT_EQ(panel->getChildByTag(CommonPopup::kMessageTag)->getPosition().y,
                  c.kind == POPUP_NETWORK_ERROR ? 173.0f
                  : c.kind == POPUP_MAINTENANCE ? 187.0f
                                                : 116.0f);
    }
}

TEST_F(PopupsTest, TheNoticeButtonCallsBackOnceAndCloses)
{
    int heard = 0;
    CommonPopup* notice = CommonPopup::create(POPUP_NETWORK_ERROR, [&heard](int index) {
        // The notice has one button, and its index is 0.
        EXPECT_EQ(index, 0);
        ++heard;
    });
    keep(notice);
    driver.runningScene()->addChild(notice);
    Node* button = notice->buttonMenu->getChildByTag(CommonPopup::kButtonTag);
    tapNode(button);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(notice->getParent(), nullptr);
    // Taps the middle of the screen after the close, to show that the detached notice no longer
    // listens.
    driver.tap(Vec2(640, 360));
    EXPECT_EQ(heard, 1);

    CommonPopup* silent = CommonPopup::create(POPUP_MAINTENANCE, nullptr);
    keep(silent);
    driver.runningScene()->addChild(silent);
    // A null callback must not keep the button from closing the notice.
    tapNode(silent->buttonMenu->getChildByTag(CommonPopup::kButtonTag));
    EXPECT_EQ(silent->getParent(), nullptr);
    int clicks = 0;
    for (const AudioLogEntry& entry : driver.audioLog()) {
        clicks += entry.op == AudioOp::Play && entry.file.find("ui_base_2") != std::string::npos ? 1 : 0;
    }
    // One click sound for each notice's button, with or without a callback; the tap in between
    // adds none.
    EXPECT_EQ(clicks, 2);
}

TEST_F(PopupsTest, ANoticeKeepsEveryTouchFromTheSceneBeneath)
{
    int reached = 0;
    auto* below = EventListenerTouchOneByOne::create();
    // Returns true to claim the touch, so any tap that got past the notice would be counted here.
    below->onTouchBegan = [&reached](Touch*, Event*) {
        ++reached;
        return true;
    };
    Node* under = Node::create();
    driver.runningScene()->addChild(under, -1);
    // With scene graph priority the nodes drawn on top hear a touch first. This one sits at order
    // -1 under the notice, so it is reached only if the notice lets the touch through.
    under->getEventDispatcher()->addEventListenerWithSceneGraphPriority(below, under);
    driver.runningScene()->addChild(CommonPopup::create(POPUP_NETWORK_ERROR, nullptr));
    // Two opposite corners, well away from the middle, show that the notice blocks more than its
    // own panel.
    driver.tap(Vec2(10, 10));
    driver.tap(Vec2(1270, 710));
    EXPECT_EQ(reached, 0);
}

} // namespace
