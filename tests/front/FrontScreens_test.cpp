// The front end drawn offscreen: every popup and notice dims the title beneath it and
// draws its panel over the middle, in both languages. Each frame is also written as a
// PNG under the build folder (front-shots/), to be looked at.
#include "FrontFixture.h"
#include "render/RenderFixture.h"

#include "front/CommonPopup.h"
#include "front/OptionPopup.h"
#include "front/PrivacyPopupScene.h"

#include "engine/render/Renderer.h"

#include <filesystem>

using namespace engine;
using namespace fronttest;

namespace {

// Drives the title and consent scenes to a chosen state, draws them with an offscreen renderer and
// compares colours at a few fixed points between frames. A test first moves the game on through
// the inherited driver, because `shoot` draws whatever scene is running at that moment. Popups are
// judged against a frame of the bare title: a darker corner means the title is dimmed, a different
// colour at the centre means a panel covers it.
class FrontScreensTest : public FrontTest {
protected:
    void SetUp() override
    {
        FrontTest::SetUp();
        Director::getInstance()->setFrameSize(1280, 720);
        renderer = Renderer::create(Renderer::Settings{});
        // A fatal failure in SetUp keeps the test body from running, so `shoot` can use the
        // renderer without checking it.
        ASSERT_TRUE(renderer) << "no offscreen renderer";
        std::filesystem::create_directories(shots);
    }
    // Draws the running scene, writes it as `name`.png and reads it back.
    render_testing::Picture shoot(const std::string& name)
    {
        render_testing::Picture picture;
        picture.design = Director::getInstance()->getDesignResolutionSize();
        renderer->drawScene(driver.runningScene());
        EXPECT_TRUE(renderer->readPixels(&picture.rgba, &picture.width, &picture.height));
        EXPECT_TRUE(renderer->saveScreenshot(shots + name + ".png")) << name;
        return picture;
    }
    // Ranges from 0 to 765 and ignores alpha; (200, 120, 40) gives 360.
    static int brightness(const Color4B& c) { return c.r + c.g + c.b; }

    std::unique_ptr<Renderer> renderer;
    const std::string shots = std::string(STORY_BINARY_DIR) + "/front-shots/";
};

TEST_F(FrontScreensTest, EachPopupAndNoticeDimsTheTitleAndDrawsItsPanelInTheMiddle)
{
    serve(twoEventsThreePromotions(), usualPictures());
    MainScene* title = openTitle();
    ASSERT_NE(title, nullptr);
    driver.advance(0.5);
    const render_testing::Picture event = shoot("title-event");
    // The first event is already open once the title has settled. With it removed and the
    // remaining events cleared, showEventPopUp has no event left to show and goes on to the
    // promotion.
    title->removeChildByTag(MainScene::kEventTag);
    Util::getInstance()->eventInfos.clear();
    title->showEventPopUp();
    driver.advance(0.5);
    const render_testing::Picture promotion = shoot("title-promotion");
    title->removeChildByTag(MainScene::kPromotionTag);
    driver.step();
    const render_testing::Picture bare = shoot("title");

    // Near the bottom right edge and outside the panels, so that dimming alone changes it. The
    // strict comparisons below need this point to be brighter than black in the bare title.
    const Vec2 corner(1270, 10);
    // Inside every panel, over the character's body in the bare title.
    const Vec2 centre(450, 330);
    // The header's downloaded icons are drawn where they belong.
    EXPECT_FALSE(render_testing::colourNear(bare.at(102, 720 - 70), bare.at(640, 700), 30));
    EXPECT_LT(brightness(event.at(corner)), brightness(bare.at(corner)));
    EXPECT_LT(brightness(promotion.at(corner)), brightness(bare.at(corner)));
    EXPECT_FALSE(render_testing::colourNear(event.at(centre), bare.at(centre), 30));
    EXPECT_FALSE(render_testing::colourNear(promotion.at(centre), bare.at(centre), 30));

    struct Shot {
        const char* name;
        bool korean;
        // A function rather than a ready node, so that the popup is built after its row's language
        // has been set.
        std::function<Node*()> make;
    };
    const Shot popups[] = {
        {"options-ko", true, [] { return OptionPopup::create(CATEGORY_TWO, nullptr); }},
        {"options-en", false, [] { return OptionPopup::create(CATEGORY_FOUR, nullptr); }},
        {"notice-network-ko", true, [] { return CommonPopup::create(POPUP_NETWORK_ERROR, nullptr); }},
        {"notice-network-en", false, [] { return CommonPopup::create(POPUP_NETWORK_ERROR, nullptr); }},
        {"notice-maintenance-ko", true, [] { return CommonPopup::create(POPUP_MAINTENANCE, nullptr); }},
        {"notice-maintenance-en", false, [] { return CommonPopup::create(POPUP_MAINTENANCE, nullptr); }},
        {"notice-error-en", false, [] { return CommonPopup::create(POPUP_RPC_EXCEPTION, nullptr); }},
        {"quit-dialog", true,
         [title] {
             title->makeFinishPopup();
             return title->getChildByTag(MainScene::kQuitTag);
         }},
    };
    for (const Shot& shot : popups) {
        SCOPED_TRACE(shot.name);
        driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, shot.korean ? 1 : 0);
        Node* popup = shot.make();
        ASSERT_NE(popup, nullptr);
        // makeFinishPopup attaches the quit dialog to the title itself, so that one already has a
        // parent. The created popups come back detached and are added here.
        if (!popup->getParent()) {
            title->addChild(popup, 180);
        }
        driver.advance(0.5);
        const render_testing::Picture picture = shoot(shot.name);
        EXPECT_LT(brightness(picture.at(corner)), brightness(bare.at(corner)));
        EXPECT_FALSE(render_testing::colourNear(picture.at(centre), bare.at(centre), 30));
        // Leaves the title bare again, so the next row's frame shows one popup and not two on top
        // of each other.
        popup->removeFromParentAndCleanup(true);
        driver.step();
    }
}

TEST_F(FrontScreensTest, TheUpdateDialogAndTheLoadingOverlay)
{
    // The app's 5 is below the 6 in the reply, which is what brings up the update dialog.
    frontHost.versionCode = 5;
    Reply r;
    r.versionCode = 6;
    serve(r, usualPictures());
    // This first title is run just to catch the loading overlay early, and its frame is saved
    // without being compared. openTitle then runs a second title and waits for its overlay to go.
    driver.runScene(MainScene::createScene());
    driver.advance(0.05);
    shoot("title-loading");
    MainScene* title = openTitle();
    ASSERT_NE(title->getChildByTag(MainScene::kUpdateTag), nullptr);
    driver.advance(0.5);
    const render_testing::Picture update = shoot("update-dialog");
    // Both points come from the same frame: the middle of the dialog must differ from a spot 240
    // units above it.
    EXPECT_FALSE(render_testing::colourNear(update.at(640, 360), update.at(640, 600), 30));
}

TEST_F(FrontScreensTest, TheConsentSceneInBothLanguages)
{
    for (bool korean : {true, false}) {
        driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, korean ? 1 : 0);
        driver.runScene(PrivacyPopupScene::createScene());
        auto* scene = dynamic_cast<PrivacyPopupScene*>(driver.runningScene()->getChildren().front());
        ASSERT_NE(scene, nullptr);
        const render_testing::Picture before = shoot(korean ? "consent-ko" : "consent-en");
        // Ticks the rows by calling the handler directly with their tags, so no touch position is
        // involved here.
        scene->clickTermBox(PrivacyPopupScene::kRow1HighlightTag);
        scene->clickTermBox(PrivacyPopupScene::kRow2HighlightTag);
        driver.step();
        const render_testing::Picture checked = shoot(korean ? "consent-ko-checked" : "consent-en-checked");
        // The check mark appears in the first row's box (x 98 on the panel: 230 + 98).
        EXPECT_FALSE(render_testing::colourNear(before.at(328, 415), checked.at(328, 415), 20));
    }
}

} // namespace
