#include "app/HostBridge.h"
#include "app/NativeEntries.h"
#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/MainScene.h"
#include "support/game/FakeHost.h"
#include "support/game/GameDriver.h"

#include "engine/scene/Scene.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using testing_support::GameDriver;

namespace {

// A host with every method, whose answers differ from the defaults the game falls back on.
testing_support::FakeHost answeringHost()
{
    testing_support::FakeHost host;
    host.online = false;
    host.wifi = true;
    host.versionCode = 42;
    host.packageId = "com.example.story";
    return host;
}

class UtilTest : public ::testing::Test {
protected:
    Util* util() { return Util::getInstance(); }
    // Asked of the driver at each use, so no test keeps a store pointer across reopenSettings().
    UserDefault* store() { return driver.settings(); }

    // The folder does not exist, so the tests here cannot depend on a picture or sound being
    // found.
    GameDriver driver{GameDriver::Options{"/nonexistent/", true, 1}};
};

TEST_F(UtilTest, AnEmptyStoreGivesKoreanSoundOnAndNoPopupIndex)
{
    EXPECT_EQ(util()->getLanguage(), "korean");
    EXPECT_TRUE(util()->soundOn);
    EXPECT_EQ(util()->characterNumber, 0);
    EXPECT_EQ(util()->currentGameScene, nullptr);
    // -1 stands for no stored index, which savePopupInfo() treats as a reason to reset.
    EXPECT_EQ(util()->getPopupIndex(), -1);
    EXPECT_EQ(util()->fixDate, 0.0f);
    EXPECT_EQ(util()->getOS(), "android");
    EXPECT_EQ(Util::s_player, util());
}

TEST_F(UtilTest, StoredSettingsChooseLanguageAndSound)
{
    // The language setting is a number, and 0 chooses English; with the key absent the answer is
    // Korean, as the test above shows. Both settings are in the store before this test first calls
    // util().
    store()->setIntegerForKey(SettingsKeys::kIsKorean, 0);
    store()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    store()->flush();
    EXPECT_EQ(util()->getLanguage(), "english");
    EXPECT_FALSE(util()->soundOn);
}

TEST_F(UtilTest, GetImageNameKeepsWhatFollowsTheLastSlashBeforeTheFirstPng)
{
    // The first ".png" only fixes which slash counts; the name then runs to the end of the text.
    // In "a/b.png/c.png" the first ".png" starts at 3 and the last slash before it is at 1, so
    // "b.png/c.png" remains. For the same reason "?v=3" is kept, and a text without ".png" gives
    // an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"http://cdn.example/img/banner_01.png", "banner_01.png"},
        {"a/b/c.png", "c.png"},
        {"a/b.png/c.png", "b.png/c.png"},
        {"http://cdn.example/x/pic.png?v=3", "pic.png?v=3"},
        {"pic.png", "pic.png"},
        {"http://cdn.example/photo.jpg", ""},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(Util::getImageName(url), name) << url;
    }
}

TEST_F(UtilTest, APromotionPopupIsDueWhenTheLastShowingPlusThePeriodIsBeforeServerTime)
{
    struct Case {
        float lastShown; // absent when negative
        int periodHours;
        float serverTime;
        bool due;
    };
    // Times are in milliseconds, so one hour adds 3600000. Floats near 1.6e12 lie 131072 apart,
    // which is why the 24-hour cases keep 200000 away from the limit: a smaller margin could
    // vanish in rounding.
    const Case cases[] = {
        {-1, 1, 3600001.0f, true},  // never shown: due once the period has passed since 0
        {-1, 1, 3600000.0f, false}, // equal is not less
        {1.6e12f, 24, 1.6e12f + 8.64e7f + 2e5f, true},
        {1.6e12f, 24, 1.6e12f + 8.64e7f - 2e5f, false},
        // In single precision 1.6e12 + 3.6e6 cannot tell these apart: the float rule decides.
        {1.6e12f, 1, 1.6e12f + 3.6e6f, false},
        {0.0f, 0, 1.0f, true},
    };
    for (const Case& c : cases) {
        if (c.lastShown >= 0) {
            store()->setFloatForKey(SettingsKeys::kIntervalPopupTime, c.lastShown);
        } else {
            // The store is shared by all the cases, so the time written by an earlier one has to
            // be removed to test a popup that was never shown.
            store()->deleteValueForKey(SettingsKeys::kIntervalPopupTime);
        }
        store()->flush();
        util()->popupPeriod = c.periodHours;
        util()->serverTime = c.serverTime;
        EXPECT_EQ(util()->isTimeToShowPopup(), c.due)
            << "last " << c.lastShown << " period " << c.periodHours << " server " << c.serverTime;
    }
}

TEST_F(UtilTest, SavePopupInfoResetsOnlyForANewPopupList)
{
    struct Case {
        const char* what;
        float settingTime; // absent when NAN
        int index;         // absent when -100
        float fixDate;
        int expectedIndex;
        float expectedSettingTime; // NAN: still absent
    };
    // A reset happens when no usable index is stored, or when a stored setting time differs from
    // fixDate. With an index but no setting time, as in the first row, everything is left alone
    // and the setting time stays absent.
    const Case cases[] = {
        {"never saved, index 3 kept", NAN, 3, 6.0f, 3, NAN},
        {"never saved, no index: reset", NAN, -100, 6.0f, 0, 6.0f},
        {"never saved, index -1: reset", NAN, -1, 6.0f, 0, 6.0f},
        {"same list: kept", 6.0f, 2, 6.0f, 2, 6.0f},
        {"new list: reset", 5.0f, 2, 6.0f, 0, 6.0f},
    };
    for (const Case& c : cases) {
        for (const char* key :
             {SettingsKeys::kPopupSettingTime, SettingsKeys::kPopupIndex, SettingsKeys::kIntervalPopupTime}) {
            store()->deleteValueForKey(key);
        }
        if (!std::isnan(c.settingTime)) {
            store()->setFloatForKey(SettingsKeys::kPopupSettingTime, c.settingTime);
        }
        if (c.index != -100) {
            store()->setIntegerForKey(SettingsKeys::kPopupIndex, c.index);
        }
        // A recognisable value: if it is still 77 after the call the interval time was kept, and 0
        // means that it was reset.
        store()->setFloatForKey(SettingsKeys::kIntervalPopupTime, 77.0f);
        store()->flush();
        util()->fixDate = c.fixDate;
        util()->savePopupInfo();

        // No case starts from index 0, so an expected index of 0 can only come from a reset.
        const bool reset = c.expectedIndex == 0 && c.index != 0;
        // The default of -100 makes a missing index fail the comparison instead of passing for a
        // stored one.
        EXPECT_EQ(store()->getIntegerForKey(SettingsKeys::kPopupIndex, -100), c.expectedIndex) << c.what;
        EXPECT_EQ(store()->getFloatForKey(SettingsKeys::kIntervalPopupTime, -1.0f), reset ? 0.0f : 77.0f)
            << c.what;
        if (std::isnan(c.expectedSettingTime)) {
            EXPECT_FALSE(store()->hasKey(SettingsKeys::kPopupSettingTime)) << c.what;
        } else {
            EXPECT_EQ(store()->getFloatForKey(SettingsKeys::kPopupSettingTime, -1.0f), c.expectedSettingTime)
                << c.what;
        }
    }
}

TEST_F(UtilTest, SetPopupIndexStoresAnIndexInTheListOrZero)
{
    // With three entries the valid indexes are 0 to 2, so -1, 3 and 100 are all stored as 0.
    util()->popupInfos.resize(3);
    util()->serverTime = 1.5e12f;
    util()->fixDate = 9.0f;
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 0}, {100, 0}};
    for (const auto& [given, stored] : cases) {
        util()->setPopupIndex(given);
        EXPECT_EQ(util()->getPopupIndex(), stored) << given;
    }
    // The store is opened again so that the values come from what was saved. setPopupIndex()
    // records the server time and fixDate along with the index.
    driver.reopenSettings();
    EXPECT_EQ(store()->getFloatForKey(SettingsKeys::kIntervalPopupTime, 0.0f), 1.5e12f);
    EXPECT_EQ(store()->getFloatForKey(SettingsKeys::kPopupSettingTime, 0.0f), 9.0f);
}

TEST_F(UtilTest, WithoutAHostEveryServiceFallsBack)
{
    EXPECT_EQ(util()->getPackageID(), "");
    EXPECT_FALSE(util()->isWifiConnected());
    // The two fallbacks differ: without a host the network counts as connected, but wifi does not.
    EXPECT_TRUE(util()->isNetWorkConnected());
    EXPECT_EQ(util()->getVersionCode(), Util::kUnknownVersionCode);
    // Nothing to reach: these must simply return.
    util()->move_app("com.example");
    util()->openNativeWebView("http://127.0.0.1/");
    util()->moveEventWebView("http://127.0.0.1/");
    util()->initBanner();
    util()->initInterstitial();
}

TEST_F(UtilTest, EachServiceReachesItsHostMethodWithItsArgument)
{
    testing_support::FakeHost host = answeringHost();
    HostBridge::install(&host);
    // The two numbers differ so that the journal would show it if the banner and the interstitial
    // call swapped their arguments.
    util()->useBanner = 1;
    util()->useInterstitial = 2;
    EXPECT_EQ(util()->getPackageID(), "com.example.story");
    EXPECT_TRUE(util()->isWifiConnected());
    EXPECT_FALSE(util()->isNetWorkConnected());
    EXPECT_EQ(util()->getVersionCode(), 42);
    util()->move_app("com.example.other");
    util()->openNativeWebView("http://127.0.0.1/terms");
    util()->moveEventWebView("http://127.0.0.1/event");
    util()->initBanner();
    util()->initInterstitial();
    // The whole journal is compared, so a missing, extra or reordered call fails as well as a
    // wrong argument.
    EXPECT_EQ(host.journal,
              (std::vector<std::string>{
                  "getPackageID", "isWifiConnectedJNI", "isNetWorkConnectedJNI", "getVersionCodeJni",
                  "moveAppStoreJNI com.example.other", "showWebViewJNI http://127.0.0.1/terms",
                  "moveWebView http://127.0.0.1/event", "initBannerJNI 1", "initInterstitialJNI 2"}));
}

TEST_F(UtilTest, UpdateAppEndsTheProcessEvenWithoutAHost)
{
    // In this style the child process starts the test program afresh instead of carrying on from a
    // bare fork, so threads already running in the parent do not disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Util::getInstance()->updateApp(), ::testing::ExitedWithCode(0), "");
    testing_support::FakeHost host;
    HostBridge::install(&host);
    // The call runs in the child process, so what it writes into host never reaches this one; the
    // exit code is the result that can be checked.
    EXPECT_EXIT({ Util::getInstance()->updateApp(); }, ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilTest, OnResumeReachesOnlyALiveTitleScene)
{
    nativeOnResumeCallback(); // no title scene: nothing happens
    EXPECT_FALSE(driver.logContains("resumed"));
    driver.setStrict(false); // this folder has none of the title's pictures; only the call matters
    driver.runScene(MainScene::createScene());
    ASSERT_NE(mainScene, nullptr);
    nativeOnResumeCallback();
    EXPECT_TRUE(driver.logContains("resumed"));
    // Replacing the running scene lets the title scene go, and the global pointer must not outlive
    // it.
    driver.runScene(Scene::create());
    EXPECT_EQ(mainScene, nullptr); // cleared when the title scene went
}

} // namespace
