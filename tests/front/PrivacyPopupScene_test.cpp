// The consent scene: its rows, its accept button, its pages and the way to the title.
#include "app/AppConfig.h"
#include "app/HostBridge.h"
#include "app/SettingsKeys.h"
#include "front/MainScene.h"
#include "front/PrivacyPopupScene.h"
#include "support/game/FakeHost.h"
#include "support/game/GameDriver.h"

#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using testing_support::GameDriver;

namespace {

// Drives the consent scene by simulated touches and checks what it shows, stores and asks of the
// host. Each test opens the scene through open(), which fixes the language first, then taps menu
// items by tag and reads the result from the nodes, the settings or the calls recorded by the fake
// host. The nodes are looked up by tag at each use, so a check sees the state left by the last
// tap. The scene pointer serves only while that scene is running.
class PrivacyPopupSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.online = false; // the title reached at the end asks no server
        HostBridge::install(&host);
        // Dropping the instance first makes the four addresses below go into a newly made config,
        // whatever an earlier test left behind.
        AppConfig::destroyInstance();
        AppConfig* config = AppConfig::getInstance();
        config->set(AppConfig::kTermsPageKorean, "http://pages.test/terms_ko");
        config->set(AppConfig::kTermsPageEnglish, "http://pages.test/terms_en");
        config->set(AppConfig::kPrivacyPageKorean, "http://pages.test/privacy_ko");
        config->set(AppConfig::kPrivacyPageEnglish, "http://pages.test/privacy_en");
    }
    void TearDown() override { AppConfig::destroyInstance(); }

    // The language setting has to be written before createScene(), because the scene takes its
    // texts and pictures from it at creation. The result is the first child of the running scene,
    // or null if that child is of another class.
    PrivacyPopupScene* open(bool korean)
    {
        driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, korean ? 1 : 0);
        driver.runScene(PrivacyPopupScene::createScene());
        return dynamic_cast<PrivacyPopupScene*>(driver.runningScene()->getChildren().front());
    }
    Node* panel(PrivacyPopupScene* scene) { return scene->getChildByTag(PrivacyPopupScene::kPanelTag); }
    MenuItemSprite* accept(PrivacyPopupScene* scene)
    {
        return dynamic_cast<MenuItemSprite*>(
            scene->privacyMenu->getChildByTag(PrivacyPopupScene::kAcceptTag));
    }
    // Taps the middle of the item in world coordinates, so the touch passes through the menu and a
    // disabled item can refuse it. A missing tag ends only this helper: the failure is recorded,
    // but the calling test runs on.
    void press(PrivacyPopupScene* scene, int tag)
    {
        Node* item = scene->privacyMenu->getChildByTag(tag);
        ASSERT_NE(item, nullptr);
        const Size size = item->getContentSize();
        driver.tap(item->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }
    // The tag must belong to a direct child of the panel, since the result of the lookup is used
    // unchecked.
    bool visible(PrivacyPopupScene* scene, int tag) { return panel(scene)->getChildByTag(tag)->isVisible(); }
    // Gives an empty string for a null node, a node that is no sprite or a sprite without a
    // texture, so a comparison with a file name fails instead of crashing.
    static std::string pictureOf(Node* image)
    {
        auto* sprite = dynamic_cast<Sprite*>(image);
        return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : "";
    }
    static bool endsWith(const std::string& text, const std::string& end)
    {
        // The length is compared first because the sizes are unsigned: a text shorter than the
        // ending would make the subtraction wrap round.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    // In drawing order, whatever it is: sorted.
    static std::vector<std::string> texts(Node* root)
    {
        std::vector<std::string> out = textsUnder(root);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Takes its list by value so that a test can pass a braced list. Sorting keeps duplicates, so
    // two "View" buttons must be matched by two entries.
    static std::vector<std::string> sorted(std::vector<std::string> texts)
    {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Walks the tree depth first, a node's own text before those of its children. Visibility is
    // not looked at, so hidden labels are collected too.
    static std::vector<std::string> textsUnder(Node* root)
    {
        std::vector<std::string> out;
        if (auto* label = dynamic_cast<Label*>(root)) {
            out.push_back(label->getString());
        }
        for (Node* child : root->getChildren()) {
            for (const std::string& text : textsUnder(child)) {
                out.push_back(text);
            }
        }
        return out;
    }

    // Declared before the driver, so the host is built first and outlives it.
    testing_support::FakeHost host;
    GameDriver driver;
};

TEST_F(PrivacyPopupSceneTest, BothRowsEnableTheAcceptButtonAndEitherUncheckedDisablesItAgain)
{
    PrivacyPopupScene* scene = open(true);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(accept(scene)->isEnabled());
    for (int tag : {PrivacyPopupScene::kRow1HighlightTag, PrivacyPopupScene::kRow2HighlightTag,
                    PrivacyPopupScene::kRow1CheckTag, PrivacyPopupScene::kRow2CheckTag}) {
        EXPECT_FALSE(visible(scene, tag)) << tag;
    }
    press(scene, PrivacyPopupScene::kRow1ButtonTag);
    EXPECT_TRUE(visible(scene, PrivacyPopupScene::kRow1HighlightTag));
    EXPECT_TRUE(visible(scene, PrivacyPopupScene::kRow1CheckTag));
    EXPECT_FALSE(accept(scene)->isEnabled());
    press(scene, PrivacyPopupScene::kRow2ButtonTag);
    EXPECT_TRUE(accept(scene)->isEnabled());
    // The two pictures trade places with the state: enabled, the normal image is the "on" one;
    // disabled, it is the "off" one, as checked further down.
    EXPECT_TRUE(endsWith(pictureOf(accept(scene)->getNormalImage()), "button_on.png"));
    EXPECT_TRUE(endsWith(pictureOf(accept(scene)->getSelectedImage()), "button_off.png"));
    press(scene, PrivacyPopupScene::kRow1ButtonTag);
    EXPECT_FALSE(accept(scene)->isEnabled());
    EXPECT_FALSE(visible(scene, PrivacyPopupScene::kRow1CheckTag));
    EXPECT_TRUE(endsWith(pictureOf(accept(scene)->getNormalImage()), "button_off.png"));
    EXPECT_TRUE(endsWith(pictureOf(accept(scene)->getSelectedImage()), "button_on.png"));
    // A disabled accept button does nothing.
    press(scene, PrivacyPopupScene::kAcceptTag);
    EXPECT_FALSE(driver.settings()->getBoolForKey(SettingsKeys::kIsCheckPrivacy, false));
}

TEST_F(PrivacyPopupSceneTest, TheReadButtonsOpenThePagesOfTheLanguageAndLeaveTheChecks)
{
    for (bool korean : {true, false}) {
        // Both languages share one host, so without this the second pass would also find the two
        // calls of the first.
        host.calls.clear();
        PrivacyPopupScene* scene = open(korean);
        // One row is checked and the other left alone, so the checks at the end would notice a
        // read button that sets a row as well as one that clears it.
        press(scene, PrivacyPopupScene::kRow2ButtonTag);
        press(scene, PrivacyPopupScene::kTermsButtonTag);
        press(scene, PrivacyPopupScene::kPrivacyButtonTag);
        const std::string tail = korean ? "_ko" : "_en";
        EXPECT_EQ(
            host.argumentsOf(HostBridge::Method::showWebViewJNI),
            (std::vector<std::string>{"http://pages.test/terms" + tail, "http://pages.test/privacy" + tail}));
        EXPECT_FALSE(visible(scene, PrivacyPopupScene::kRow1CheckTag));
        EXPECT_TRUE(visible(scene, PrivacyPopupScene::kRow2CheckTag));
    }
}

TEST_F(PrivacyPopupSceneTest, TheTextsAndPicturesFollowTheLanguageChosenAtCreation)
{
    PrivacyPopupScene* korean = open(true);
    EXPECT_EQ(texts(panel(korean)),
              sorted({"서비스 약관 / 개인정보 보호 정책", "서비스 이용 약관 동의 (필수)",
                      "개인정보 수집 및 이용 동의 (필수)", "읽기", "읽기", "확인"}));
    EXPECT_TRUE(endsWith(pictureOf(panel(korean)), "privacy/popup.png"));
    EXPECT_EQ(korean->privacyMenu->getChildByTag(PrivacyPopupScene::kTermsButtonTag)->getPosition().x,
              664.0f);

    PrivacyPopupScene* english = open(false);
    EXPECT_EQ(
        texts(panel(english)),
        sorted({"Term of Service / Privacy Policy", "I've read and accept the terms of Service (Rquired)",
                "I've read and Accept the Privacy Policy (Required)", "View", "View", "Accept"}));
    EXPECT_TRUE(endsWith(pictureOf(panel(english)), "privacy/popup_en.png"));
    EXPECT_TRUE(endsWith(pictureOf(panel(english)->getChildByTag(PrivacyPopupScene::kRow1HighlightTag)),
                         "form_select_en.png"));
    EXPECT_EQ(english->privacyMenu->getChildByTag(PrivacyPopupScene::kPrivacyButtonTag)->getPosition().x,
              720.0f);
    // The setting changed later does not change the scene.
    driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, 1);
    driver.step();
    // Still six texts: the title, two rows, two read buttons and the accept button.
    EXPECT_EQ(textsUnder(panel(english)).size(), 6u);
    // In byte order "Accept" comes before the texts starting with "I", "T" and "V", so it stands
    // first as long as the English texts remain.
    EXPECT_EQ(texts(panel(english)).front(), "Accept");
}

TEST_F(PrivacyPopupSceneTest, AcceptStoresTheConsentAtOnceThenFadesToTheTitleAndLaterTapsChangeNothing)
{
    PrivacyPopupScene* scene = open(true);
    press(scene, PrivacyPopupScene::kRow1ButtonTag);
    press(scene, PrivacyPopupScene::kRow2ButtonTag);
    press(scene, PrivacyPopupScene::kAcceptTag);
    // Read before any time is advanced by the test, so the consent cannot depend on the fade
    // having finished.
    EXPECT_TRUE(driver.settings()->getBoolForKey(SettingsKeys::kIsCheckPrivacy, false));
    EXPECT_TRUE(scene->isAccepted());
    EXPECT_FALSE(accept(scene)->isEnabled());
    // Unchecking and checking a row again no longer enables the button.
    scene->clickTermBox(PrivacyPopupScene::kRow1HighlightTag);
    scene->clickTermBox(PrivacyPopupScene::kRow1HighlightTag);
    EXPECT_FALSE(accept(scene)->isEnabled());
    // Called directly, because the disabled button would swallow a tap.
    scene->clickAcceptButton(); // a second accept during the fade
    driver.advance(1.4);
    // At 1.4 seconds the consent scene is still the running one; 0.2 seconds later, at 1.6, the
    // title must have replaced it.
    EXPECT_EQ(driver.runningScene()->getChildren().front(), scene);
    driver.advance(0.2);
    EXPECT_NE(dynamic_cast<MainScene*>(driver.runningScene()->getChildren().front()), nullptr);
    driver.reopenSettings();
    EXPECT_TRUE(driver.settings()->getBoolForKey(SettingsKeys::kIsCheckPrivacy, false));
}

TEST_F(PrivacyPopupSceneTest, TheBackKeyDoesNothingHere)
{
    PrivacyPopupScene* scene = open(true);
    driver.backKey();
    // Longer than the 1.6 seconds within which accepting reaches the title, so a back key that
    // started the same change would show.
    driver.advance(2.0);
    EXPECT_EQ(driver.runningScene()->getChildren().front(), scene);
}

} // namespace
