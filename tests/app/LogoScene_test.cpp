/*
 * Launches the app through its delegate and follows the logo scene until another scene replaces
 * it. The tests count frames: one frame for the logo scene to enter, then 60 more, one second,
 * until the next scene shows. Settings written before the launch choose that scene, and the layer
 * on screen is recognised by its type.
 */
#include "app/AppDelegate.h"
#include "app/LogoScene.h"
#include "app/SettingsKeys.h"
#include "front/MainScene.h"
#include "front/PrivacyPopupScene.h"
#include "support/game/GameDriver.h"

#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::GameDriver;

namespace {

// The layer the running scene shows, as a T, or null.
template <typename T> T* shownLayer(GameDriver& driver)
{
    Scene* scene = driver.runningScene();
    if (!scene || scene->getChildren().empty()) {
        return nullptr;
    }
    // Gives null when the first child is of another type, which is how the tests tell one scene
    // from another.
    return dynamic_cast<T*>(scene->getChildren().front());
}

class LogoSceneTest : public ::testing::Test {
protected:
    // A failed assertion here ends only this function; the test that called it goes on.
    void launch()
    {
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        driver.step(); // the logo scene enters in the first frame
        ASSERT_NE(shownLayer<LogoScene>(driver), nullptr);
    }

    // Declared before the app, so the driver exists when the delegate is built and is destroyed
    // after it.
    GameDriver driver;
    AppDelegate app;
};

TEST_F(LogoSceneTest, FirstStartWaitsOneSecondThenAsksForPrivacyConsent)
{
    launch();
    // Frame 59 must still show the logo and frame 60 the next scene, which fixes the wait to the
    // frame.
    driver.step(59);
    EXPECT_NE(shownLayer<LogoScene>(driver), nullptr);
    driver.step(1);
    EXPECT_NE(shownLayer<PrivacyPopupScene>(driver), nullptr);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1280, 720));
}

TEST_F(LogoSceneTest, ALaterStartGoesStraightToTheTitleScene)
{
    driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    driver.settings()->flush();
    launch();
    driver.advance(1.0);
    EXPECT_NE(shownLayer<MainScene>(driver), nullptr);
}

TEST_F(LogoSceneTest, KoreanIsMarkedAtEveryStartWhateverTheStoreHeld)
{
    driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, 0);
    driver.settings()->flush();
    launch();
    driver.reopenSettings();
    // Reopening reads what was really stored. The default of -5 differs from both 0 and 1, so a
    // missing key cannot pass for a written one.
    EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kIsKorean, -5), 1);
}

TEST_F(LogoSceneTest, TheBackKeyNeitherLeavesNorShortensTheWait)
{
    launch();
    driver.step(20);
    driver.backKey(); // two frames
    // 20 + 2 + 37 makes 59 frames, so the two spent on the back key count towards the wait like
    // any others.
    driver.step(37);
    EXPECT_NE(shownLayer<LogoScene>(driver), nullptr);
    driver.step(1);
    EXPECT_NE(shownLayer<PrivacyPopupScene>(driver), nullptr);
}

TEST_F(LogoSceneTest, TheWaitResumesAfterTheAppComesBackFromTheBackground)
{
    launch();
    driver.step(20);
    app.applicationDidEnterBackground();
    // Five seconds would end the wait many times over. The 20 frames before and the 40 after still
    // add up to 60, so time in the background is not counted.
    driver.advance(5.0);
    EXPECT_NE(shownLayer<LogoScene>(driver), nullptr);
    app.applicationWillEnterForeground();
    driver.step(39);
    EXPECT_NE(shownLayer<LogoScene>(driver), nullptr);
    driver.step(1);
    EXPECT_NE(shownLayer<PrivacyPopupScene>(driver), nullptr);
}

TEST_F(LogoSceneTest, LaunchAsksForTheGameViewAndContext)
{
    launch();
    Director* director = Director::getInstance();
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getViewName(), "My Game");
    EXPECT_EQ(director->getFrameSize(), Size(1280, 720));
    EXPECT_EQ(GLView::getGLContextAttrs().depthBits, 0) << "nothing is drawn with a depth test";
    EXPECT_EQ(GLView::getGLContextAttrs().stencilBits, 8);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_FALSE(director->isDisplayStats());
}

} // namespace
